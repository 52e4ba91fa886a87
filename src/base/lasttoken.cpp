/*
 * Keeps the last token's text as a view or an owned copy, pointed_ telling which is current.
 */
#include "base/lasttoken.hpp"

namespace brelt {

tokenbuffer stackbuffer;
int32_t stackline = 1;

const std::optional<std::string>& tokenbuffer::get() const {
  if (pointed_) {
    if (text_) {
      text_->assign(pointer_);  // keeps the string's room
    } else {
      text_.emplace(pointer_);
    }
    // Cleared last, so a failed allocation leaves the view for another get().
    pointed_ = false;
  }
  return text_;
}

tokenbuffer& tokenbuffer::operator=(std::string_view text) {
  pointed_ = false;
  if (text_) {
    text_->assign(text);
  } else {
    text_.emplace(text);
  }
  return *this;
}

void tokenbuffer::take(std::string&& text) {
  pointed_ = false;
  text_ = std::move(text);
}

void tokenbuffer::reset() {
  pointed_ = false;
  text_.reset();
}

std::string_view shown(const std::optional<std::string>& text) {
  // A present but empty text gives an empty view.
  return text ? std::string_view(*text) : std::string_view("(null)");
}

}  // namespace brelt
