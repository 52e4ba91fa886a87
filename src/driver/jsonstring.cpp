#include "driver/jsonstring.hpp"

#include <nlohmann/json.hpp>

namespace brelt {

std::string jsonstring(std::string_view text) {
  // The replacing error handler is the library's: the records are dumped
  // whole with it (driver/diagnosticsformats.cpp), so both agree byte for byte.
  return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace brelt
