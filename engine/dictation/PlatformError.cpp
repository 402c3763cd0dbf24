/*
 * Builds the error's log text once, in the constructor, so that what() can return a stable pointer
 * without allocating. That works because m_what is declared after the four fields that
 * fullDescription() reads.
 */
#include "PlatformError.h"

PlatformError::PlatformError(QString domain, qint64 code, QString localizedDescription,
                             QString details)
    : m_domain(std::move(domain)), m_code(code),
      m_localizedDescription(std::move(localizedDescription)), m_details(std::move(details)),
      m_what(fullDescription().toStdString())
{}

QString PlatformError::fullDescription() const
{
    QString text = QStringLiteral("Error Domain=%1 Code=%2 \"%3\"")
                       .arg(m_domain)
                       .arg(m_code)
                       .arg(m_localizedDescription);
    if (!m_details.isEmpty())
        text += QStringLiteral(" (%1)").arg(m_details);
    return text;
}
