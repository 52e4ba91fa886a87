#pragma once
// The source line the scan has reached: the scanner counts it, and the
// messages of every layer and the commands of the model carry it.
#include <cstdint>

namespace brelt {

/// Number of the source line the scanner has reached (starts at 1).
extern int32_t linecount;

}  // namespace brelt
