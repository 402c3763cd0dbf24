#pragma once

#include "FileChooser.h"

// The dialogs that choose the file to import the dictionary from (CSV or TSV) and the one to
// export it to (CSV).
namespace DictionaryFileDialogs {

FileChooser::Request importRequest();
FileChooser::Request exportRequest();

} // namespace DictionaryFileDialogs
