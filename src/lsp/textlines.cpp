#include "lsp/textlines.hpp"

#include <algorithm>
#include <cstring>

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

std::size_t textwalker::breakat(std::size_t i) const {
  if (text_[i] == '\n') return 1;
  if (text_[i] != '\r') return 0;
  return i + 1 < text_.size() && text_[i + 1] == '\n' ? 2 : 1;
}

position textwalker::positionof(std::size_t offset) {
  offset = std::min(offset, text_.size());
  std::size_t upto = offset;
  while (at_ < offset) {
    const std::size_t length = breakat(at_);
    if (length == 0) {
      ++at_;
    } else if (at_ + length > offset) {
      upto = at_;  // inside a CRLF: the place is the end of its line
      break;
    } else {
      at_ += length;
      linestart_ = at_;
      ++line_;
    }
  }
  return {line_, static_cast<int64_t>(utf16length(text_.substr(linestart_, upto - linestart_)))};
}

std::size_t textwalker::offsetat(position at) {
  while (line_ < at.line && at_ < text_.size()) {
    const std::size_t length = breakat(at_);
    if (length == 0) {
      ++at_;
    } else {
      at_ += length;
      linestart_ = at_;
      ++line_;
    }
  }
  if (line_ < at.line) return text_.size();
  // Along the line, a UTF-16 unit at a time.
  const std::size_t end = lineend(linestart_);
  std::size_t offset = linestart_;
  for (int64_t units = 0; offset < end && units < at.character;) {
    const auto byte = static_cast<unsigned char>(text_[offset]);
    std::size_t length = byte >= 0xf0 ? 4 : byte >= 0xe0 ? 3 : byte >= 0xc0 ? 2 : 1;
    length = std::min(length, end - offset);
    units += byte >= 0xf0 ? 2 : 1;
    offset += length;
  }
  at_ = std::max(at_, offset);
  return offset;
}

std::size_t textwalker::translatorline(int64_t line) {
  while (lfline_ < line) {
    const void* newline = std::memchr(text_.data() + lfat_, '\n', text_.size() - lfat_);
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

int64_t translatorlineof(std::string_view text, std::size_t offset) {
  const std::string_view before = text.substr(0, std::min(offset, text.size()));
  return 1 + std::count(before.begin(), before.end(), '\n');
}

}  // namespace brelt::lsp
