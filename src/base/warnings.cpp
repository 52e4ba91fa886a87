#include "base/warnings.hpp"

namespace brelt {

warningsettings warnings;

warningsettings::warningsettings() {
  for (std::size_t i = 0; i < messagecount; ++i) on_[i] = !messages[i].check;
}

void warningsettings::all() {
  for (std::size_t i = 0; i < messagecount; ++i)
    if (messages[i].check) on_[i] = true;
  recount();
}

bool warningsettings::set(std::string_view code, bool on) {
  for (std::size_t i = 0; i < messagecount; ++i) {
    if (messages[i].code != code) continue;
    if (!messages[i].check && messages[i].level != severity::warning) return false;
    on_[i] = on;
    recount();
    return true;
  }
  return false;
}

void warningsettings::recount() {
  checking_ = false;
  for (std::size_t i = 0; i < messagecount; ++i) checking_ = checking_ || (messages[i].check && on_[i]);
}

}  // namespace brelt
