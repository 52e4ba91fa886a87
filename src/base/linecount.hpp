#pragma once
// The source line the scan has reached: the scanner counts it, and the
// messages of every layer and the commands of the model carry it.
#include <cstdint>

namespace brelt {

/// Number of the source line the scanner has reached (starts at 1).
extern int32_t linecount;
/// The line the token the scanner gave last begins on: linecount, unless
/// the token itself runs over lines (a name and the "++" a line after it).
extern int32_t tokenline;

}  // namespace brelt
