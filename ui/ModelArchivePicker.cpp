/*
 * Asks for a model archive through FileChooser, offering tar archives first and all files second;
 * request() builds the question apart from showing it.
 */
#include "ModelArchivePicker.h"

#include "FileChooser.h"

QString ModelArchivePicker::openArchive() const
{
    return FileChooser::choose(request());
}

FileChooser::Request ModelArchivePicker::request()
{
    FileChooser::Request r;
    r.title = QStringLiteral("음성 인식 모델 압축 파일");
    r.nameFilters = {QStringLiteral("모델 압축 파일 (*.tar.bz2 *.tar.gz *.tar.xz *.tar)"),
                     QStringLiteral("모든 파일 (*)")};
    return r;
}
