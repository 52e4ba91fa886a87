#pragma once
// The eight types of the language, as the scanner reads them, the parser and
// the symbol tables store them, and the emitter and the dumps name them.
#include <cstdint>

namespace brelt {

/// Type codes, as the scanner sets them in `data`.
enum typecode : int32_t {
  VOIDCODE = 0, BOOLEANCODE = 1, CHARCODE = 2, STRINGCODE = 3,
  BYTECODE = 4, INTEGERCODE = 5, WORDCODE = 6, LONGINTCODE = 7,
};
/// The target word for each type code; typeword() guards the index.
extern const char* const typenames[8];
/// The target word of a type code: typenames[code], or "?" for a code
/// outside 0..7 (never produced by the parser).
const char* typeword(int32_t code);

}  // namespace brelt
