#pragma once
// Places in a document's text as the language server protocol counts them:
// a line ends at LF, at CRLF and at a lone CR, and a character is a UTF-16
// code unit. The translator counts lines by LF alone (its line 1 is the
// text up to the first LF), so its lines are found here too.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace brelt::lsp {

/// A place as the protocol gives it: line and character from 0.
struct position {
  int64_t line = 0;
  int64_t character = 0;
  friend bool operator==(const position&, const position&) = default;
};

/// The length in UTF-16 code units of UTF-8 text (a byte that is no part of
/// a sequence counts as one).
std::size_t utf16length(std::string_view text);

/// Walks a text forward, from its start, to the places asked for in
/// increasing order: a document's places found in one pass, however long
/// its lines.
class textwalker {
 public:
  explicit textwalker(std::string_view text) : text_(text) {}
  /// The position of a byte offset (at most the text's size), not before
  /// the last one asked for.
  position positionof(std::size_t offset);
  /// The offset of a position: a character beyond its line is the line's
  /// end, a line beyond the last is the text's end. Not before the last
  /// place asked for.
  std::size_t offsetat(position at);
  /// Where the translator's line (from 1) begins; the text's size for one
  /// beyond its last. Not before the last one asked for.
  std::size_t translatorline(int64_t line);
  /// The offset where the protocol line holding offset ends (before its line
  /// break).
  std::size_t lineend(std::size_t offset) const;

 private:
  // The line break at i, or 0: 1 for LF or a lone CR, 2 for CRLF.
  std::size_t breakat(std::size_t i) const;
  void advance(std::size_t offset);

  std::string_view text_;
  std::size_t at_ = 0;         // the offset walked to
  std::size_t linestart_ = 0;  // where the protocol line holding at_ begins
  int64_t line_ = 0;           // that line's number
  int64_t units_ = 0;          // the UTF-16 units from linestart_ to at_
  std::size_t lfat_ = 0;       // where the translator's line lfline_ begins
  int64_t lfline_ = 1;
};

/// A place as the translator gives it: a line from 1 and a column in bytes
/// from 1 (0: the line's start).
struct translatorplace {
  int64_t line = 1;
  int64_t column = 0;
};

/// The byte offset of each place, kept inside its line (a line beyond the
/// last is the text's end), found in one pass whatever their order.
std::vector<std::size_t> offsetsof(std::string_view text, const std::vector<translatorplace>& places);
/// The protocol's position of each offset, found in one pass whatever their
/// order.
std::vector<position> positionsof(std::string_view text, const std::vector<std::size_t>& offsets);

/// The translator's line (from 1) that holds offset.
int64_t translatorlineof(std::string_view text, std::size_t offset);

}  // namespace brelt::lsp
