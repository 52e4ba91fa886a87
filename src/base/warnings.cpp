/*
 * Changes the per-message bits and keeps checking_ in step with them, so all() and set() both end
 * in recount().
 */
#include "base/warnings.hpp"

namespace brelt {

constinit warningsettings warnings;

void warningsettings::all() {
  for (std::size_t i = 0; i < messagecount; ++i)
    if (messages[i].check) put(i, true);
  recount();
}

bool warningsettings::set(std::string_view code, bool on) {
  for (std::size_t i = 0; i < messagecount; ++i) {
    if (messages[i].code != code) continue;
    if (!messages[i].check && messages[i].level != severity::warning) return false;
    put(i, on);
    recount();
    return true;
  }
  return false;
}

// Derived anew from all the bits, since switching one check off says nothing about the others.
void warningsettings::recount() {
  checking_ = false;
  for (std::size_t i = 0; i < messagecount; ++i) checking_ = checking_ || (messages[i].check && get(i));
}

}  // namespace brelt
