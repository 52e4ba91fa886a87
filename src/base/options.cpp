#include "base/options.hpp"

namespace brelt {

bool renameuses = false;

}  // namespace brelt
