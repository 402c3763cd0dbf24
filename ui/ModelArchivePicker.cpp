/*
 * Lets the user pick a model archive in a file dialog that opens in the home directory.
 */
#include "ModelArchivePicker.h"

#include <QDir>
#include <QFileDialog>

QString ModelArchivePicker::openArchive() const
{
    return QFileDialog::getOpenFileName(
        nullptr, QStringLiteral("음성 인식 모델 압축 파일"), QDir::homePath(),
        QStringLiteral("모델 압축 파일 (*.tar.bz2 *.tar.gz *.tar.xz "
                       "*.tar);;모든 파일 (*)"));
}
