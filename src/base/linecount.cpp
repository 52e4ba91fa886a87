#include "base/linecount.hpp"

namespace brelt {

int32_t linecount = 1;
int32_t tokenline = 1;

}  // namespace brelt
