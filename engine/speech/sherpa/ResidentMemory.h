#pragma once

#include <QStringList>

// Giving memory back to the system once the recognizers are released: what the allocator keeps
// of freed weights, and the recognizer runtime's code, which stays resident long after its last
// use although the system could read it again from the file at any time.
namespace ResidentMemory {

// Hands the allocator's free pages back.
void trimHeap();

// Asks the system to drop the resident pages of the read-only mappings of the libraries whose
// file names are given (e.g. "libonnxruntime.so"): their code and constants, never their
// written data. They come back from the file (normally from the page cache) when next used.
// Returns the bytes of the mappings it asked for; 0 when the system does not take the advice.
qint64 dropLibraryPages(const QStringList& fileNames);

} // namespace ResidentMemory
