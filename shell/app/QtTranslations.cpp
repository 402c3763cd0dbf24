/*
 * Loads Qt's own translations for a locale and installs them through a translator that leaves key
 * names untranslated.
 */
#include "QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace {

class QtTexts : public QTranslator {
public:
    using QTranslator::QTranslator;
    // A null string counts as no match, so Qt goes on to earlier translators and at last to the
    // source text.
    QString translate(const char* context, const char* sourceText, const char* disambiguation,
                      int n) const override
    {
        // Key names are translated in this context only.
        if (qstrcmp(context, "QShortcut") == 0)
            return {};
        return QTranslator::translate(context, sourceText, disambiguation, n);
    }
};

} // namespace

namespace QtTranslations {

bool install(const QLocale& locale)
{
    // Owned by the application, since installing a translator does not pass ownership.
    auto* texts = new QtTexts(QCoreApplication::instance());
    if (!texts->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete texts;
        return false;
    }
    return QCoreApplication::installTranslator(texts);
}

} // namespace QtTranslations
