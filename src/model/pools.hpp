#pragma once
// The model's two pools of bytes: the texts of the command nodes, and the
// names of scopes and declarations. A text or a name is a handle of eight
// bytes whatever its length; the bytes lie in the model's memory until
// killtree (a function written out early gives its texts back sooner).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/shortcopy.hpp"

namespace brelt {

/// A node's text: a handle on a text of the model's text pool, or no text,
/// which is not the same as an empty text. Valid until killtree.
class nodetext {
 public:
  constexpr nodetext() = default;                      ///< no text
  constexpr nodetext(std::nullopt_t) noexcept {}       ///< no text
  bool present() const { return chunk_ != none; }
  explicit operator bool() const { return present(); }
  /// The text; empty for no text.
  std::string_view view() const;

 private:
  friend nodetext storetext(std::string_view text);
  friend class textwriter;
  static constexpr uint32_t none = UINT32_MAX;
  constexpr nodetext(uint32_t chunk, uint32_t offset) : chunk_(chunk), offset_(offset) {}
  uint32_t chunk_ = none;  // where the text lies in the pool
  uint32_t offset_ = 0;
};

/// Copies text into the text pool; throws std::bad_alloc.
nodetext storetext(std::string_view text);

/// A text written straight into the text pool piece by piece, so that a
/// clause is joined where it is kept, with no copy in between. Only one
/// text is open at a time, and nothing else goes into the pool while it is.
class textwriter {
 public:
  /// Starts a text; throws std::bad_alloc.
  void open();
  /// Appends piece, after a blank unless blank is false; throws
  /// std::bad_alloc. Inline: a clause is made of a few short pieces.
  void add(std::string_view piece, bool blank) {
    if (static_cast<std::size_t>(limit_ - next_) <= piece.size()) grow(piece.size() + 1);
    *next_ = ' ';
    next_ += blank ? 1 : 0;
    copyshort(next_, piece.data(), piece.size());
    next_ += piece.size();
  }
  /// Ends the text and stores it; the room it did not use goes back.
  nodetext close();
  /// Ends the text and gives all of it back.
  void drop();

 private:
  void grow(std::size_t more);
  char* start_ = nullptr;  // where the text's length goes, its bytes after it
  char* next_ = nullptr;
  char* limit_ = nullptr;
  uint32_t chunk_ = 0;  // where start_ lies in the pool
  uint32_t offset_ = 0;
};

/// A name the model keeps for the whole run, a scope's or a declaration's:
/// four bytes whatever its length, the bytes in the model's name pool. Or
/// no name, which is not the same as an empty name. Valid until killtree.
class storedname {
 public:
  constexpr storedname() = default;                 ///< no name
  constexpr storedname(std::nullopt_t) noexcept {}  ///< no name
  /// Copies name into the pool; throws std::bad_alloc.
  storedname(std::string_view name);
  storedname(const std::string& name) : storedname(std::string_view(name)) {}
  storedname(const char* name) : storedname(std::string_view(name)) {}

  bool has_value() const { return place_ != none; }
  explicit operator bool() const { return has_value(); }
  void reset() { *this = storedname(); }
  /// The name; empty for no name.
  std::string_view view() const;
  operator std::string_view() const { return view(); }
  std::string_view operator*() const { return view(); }
  bool empty() const { return view().empty(); }
  std::string_view value_or(std::string_view other) const { return has_value() ? view() : other; }
  /// False for no name, as for a std::optional<std::string>.
  friend bool operator==(const storedname& name, std::string_view text) {
    return name.has_value() && name.view() == text;
  }

 private:
  static constexpr uint32_t none = UINT32_MAX;
  // Where the name lies in the pool: the chunk in the top eight bits, the
  // offset in it below (see storedname's constructor).
  uint32_t place_ = none;
};

}  // namespace brelt
