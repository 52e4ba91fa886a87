/*
 * Maps type codes to target words; the array's order must follow typecode's values.
 */
#include "base/types.hpp"

namespace brelt {

const char* const typenames[8] = {
    "void", "boolean", "char", "string", "byte", "integer", "word", "longint",
};

const char* typeword(int32_t code) {
  return code >= 0 && code < 8 ? typenames[code] : "?";
}

}  // namespace brelt
