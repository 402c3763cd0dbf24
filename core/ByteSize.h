#pragma once

#include <QString>

// How a size in bytes is written for the user, in one way everywhere: below a megabyte in
// whole kilobytes, below a gigabyte in megabytes with one decimal, above in gigabytes with
// one decimal; decimal units (1 MB = 1 000 000 bytes), as download sizes are published.
namespace ByteSize {
QString text(qint64 bytes);
}
