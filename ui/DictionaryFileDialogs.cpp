/*
 * Builds the requests that FileChooser::choose() takes for importing and exporting the dictionary;
 * nothing is opened or read here.
 */
#include "DictionaryFileDialogs.h"

namespace DictionaryFileDialogs {

FileChooser::Request importRequest()
{
    FileChooser::Request r;
    r.title = QStringLiteral("단어 사전 가져오기");
    r.nameFilters = {QStringLiteral("CSV·TSV 파일 (*.csv *.tsv *.txt)"),
                     QStringLiteral("모든 파일 (*)")};
    return r;
}

FileChooser::Request exportRequest()
{
    FileChooser::Request r;
    r.kind = FileChooser::Request::Kind::Save;
    r.title = QStringLiteral("단어 사전 내보내기");
    r.nameFilters = {QStringLiteral("CSV 파일 (*.csv)")};
    r.suggestedName = QStringLiteral("wordlark-사전.csv");
    // Written without a dot, unlike the pattern in the name filter.
    r.defaultSuffix = QStringLiteral("csv");
    return r;
}

} // namespace DictionaryFileDialogs
