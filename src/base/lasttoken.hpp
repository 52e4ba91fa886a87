#pragma once
// stackbuffer, the text of the token the parser took last, which the
// messages of every layer quote. The token stream sets it for nearly every
// token and a message reads it seldom, so the stream may leave a view of
// where the text lies instead of a copy; the copy is made when something
// reads it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace brelt {

class tokenbuffer {
 public:
  /// The text; none until the first real token was taken.
  const std::optional<std::string>& get() const;
  operator const std::optional<std::string>&() const { return get(); }
  const std::string& operator*() const { return *get(); }
  const std::string* operator->() const { return &*get(); }
  bool has_value() const { return pointed_ || text_.has_value(); }
  explicit operator bool() const { return has_value(); }
  /// The text without making the copy; empty for none. Valid until the
  /// buffer is set again.
  std::string_view view() const { return pointed_ ? pointer_ : text_ ? std::string_view(*text_) : std::string_view(); }

  /// True while the buffer points to its text instead of holding a copy.
  bool pointed() const { return pointed_; }

  /// Sets a copy of text.
  tokenbuffer& operator=(std::string_view text);
  /// Sets text itself, which stays where it is and unchanged for as long as
  /// anything may read the buffer: the source being translated, a fixed
  /// rewrite. Nothing is copied.
  void point(std::string_view text) {
    pointer_ = text;
    pointed_ = true;
  }
  /// Sets text, taking over its bytes.
  void take(std::string&& text);
  /// Back to no text.
  void reset();

 private:
  mutable std::optional<std::string> text_;
  mutable std::string_view pointer_;  // the text while pointed_
  mutable bool pointed_ = false;
};

/// The text of the token taken last. The token stream keeps it.
extern tokenbuffer stackbuffer;
/// The line that token begins on (the scanner's tokenline when it was
/// scanned). The token stream keeps it too.
extern int32_t stackline;

/// The text, or "(null)" (what a C library prints for a missing string).
/// The view ends where a NUL byte follows it, so data() may go to printf's
/// %s, which then stops at a NUL byte inside the text, as a C string would.
std::string_view shown(const std::optional<std::string>& text);
/// shown(stackbuffer).
inline std::string_view lasttokentext() { return shown(stackbuffer); }

}  // namespace brelt
