/*
 * Converts places in UTF-8 text between byte offsets, protocol positions and the translator's
 * lines. A textwalker keeps two independent cursors, one over protocol lines with their UTF-16
 * count and one over LF lines; both keep their place between calls, so requests must come in
 * increasing order. The batch functions free their callers from that order: they visit the places
 * through sorted indexes and store each result under its original index.
 */
#include "lsp/textlines.hpp"

#include <algorithm>
#include <cstring>
#include <numeric>

namespace brelt::lsp {

std::size_t utf16length(std::string_view text) {
  std::size_t units = 0;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte & 0xc0) != 0x80) ++units;  // a sequence begins
    if (byte >= 0xf0) ++units;           // four bytes: two units
  }
  return units;
}

// Needs i below the text's size. Asked at the LF of a CRLF it answers 1, so a caller must step
// over the whole length or count that break twice.
std::size_t textwalker::breakat(std::size_t i) const {
  if (text_[i] == '\n') return 1;
  if (text_[i] != '\r') return 0;
  return i + 1 < text_.size() && text_[i + 1] == '\n' ? 2 : 1;
}

// Moves at_ forward to offset, or to the line break that holds it.
void textwalker::advance(std::size_t offset) {
  while (at_ < offset) {
    const std::size_t length = breakat(at_);
    if (length == 0) {
      const auto byte = static_cast<unsigned char>(text_[at_++]);
      if ((byte & 0xc0) != 0x80) ++units_;  // a sequence begins
      if (byte >= 0xf0) ++units_;           // four bytes: two units
    } else if (at_ + length > offset) {
      return;  // inside a CRLF: the place is the end of its line
    } else {
      at_ += length;
      linestart_ = at_;
      ++line_;
      units_ = 0;
    }
  }
}

position textwalker::positionof(std::size_t offset) {
  advance(std::min(offset, text_.size()));
  return {line_, units_};
}

std::size_t textwalker::offsetat(position at) {
  while (line_ < at.line) {
    const std::size_t end = lineend(at_);
    if (end >= text_.size()) {
      // The last line has no break to step over, so line_ stays below at.line and the check after
      // the loop answers with the text's end.
      advance(end);
      break;
    }
    advance(end + breakat(end));
  }
  if (line_ < at.line) return text_.size();
  // A request inside a two-unit character walks past it: character 1 of a line starting with one
  // leaves units_ at 2, so asking for 1 again must restart the line.
  if (units_ > at.character) {  // back to the line's start
    at_ = linestart_;
    units_ = 0;
  }
  // Along the line, a character (one or two UTF-16 units) at a time.
  while (at_ < text_.size() && breakat(at_) == 0 && units_ < at.character) {
    const auto byte = static_cast<unsigned char>(text_[at_]);
    // The lead byte gives the length, cut where the text ends: a final 0xe2 promises 3 bytes but
    // steps 1.
    std::size_t length = byte >= 0xf0 ? 4 : byte >= 0xe0 ? 3 : byte >= 0xc0 ? 2 : 1;
    while (length > 1 && (at_ + length > text_.size() || breakat(at_ + length - 1) != 0)) --length;
    units_ += byte >= 0xf0 ? 2 : 1;
    at_ += length;
  }
  return at_;
}

std::size_t textwalker::translatorline(int64_t line) {
  while (lfline_ < line) {
    const void* newline = std::memchr(text_.data() + lfat_, '\n', text_.size() - lfat_);
    // The cursor stays on the last line, so later requests beyond it get the same answer.
    if (newline == nullptr) return text_.size();
    lfat_ = static_cast<std::size_t>(static_cast<const char*>(newline) - text_.data()) + 1;
    ++lfline_;
  }
  return lfat_;
}

std::size_t textwalker::lineend(std::size_t offset) const {
  while (offset < text_.size() && breakat(offset) == 0) ++offset;
  return offset;
}

namespace {

// The indexes of items in the order key gives them.
template <class Key>
std::vector<std::size_t> orderby(std::size_t count, Key key) {
  std::vector<std::size_t> order(count);
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return key(a) < key(b); });
  return order;
}

}  // namespace

std::vector<std::size_t> offsetsof(std::string_view text, const std::vector<translatorplace>& places) {
  std::vector<std::size_t> offsets(places.size());
  textwalker walk(text);
  std::size_t start = std::string_view::npos;
  std::size_t end = 0;  // where the translator's line that begins at start ends
  for (const std::size_t i : orderby(places.size(), [&](std::size_t k) { return places[k].line; })) {
    // Raising lines below 1 to 1 keeps the sorted order the walker needs.
    const std::size_t at = walk.translatorline(std::max<int64_t>(places[i].line, 1));
    if (at != start) {
      start = at;
      const std::size_t newline = text.find('\n', start);
      end = newline == std::string_view::npos ? text.size() : newline;
    }
    const auto column = static_cast<std::size_t>(std::max<int64_t>(places[i].column, 1));
    // For a line from offset 10 to 15, column 3 gives 12, column 0 gives 10 and column 40 gives
    // 15.
    offsets[i] = std::min(start + column - 1, end);
  }
  return offsets;
}

std::vector<position> positionsof(std::string_view text, const std::vector<std::size_t>& offsets) {
  std::vector<position> positions(offsets.size());
  textwalker walk(text);
  for (const std::size_t i : orderby(offsets.size(), [&](std::size_t k) { return offsets[k]; }))
    positions[i] = walk.positionof(offsets[i]);
  return positions;
}

int64_t translatorlineof(std::string_view text, std::size_t offset) {
  const std::string_view before = text.substr(0, std::min(offset, text.size()));
  return 1 + std::count(before.begin(), before.end(), '\n');
}

}  // namespace brelt::lsp
