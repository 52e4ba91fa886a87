#include "lsp/framing.hpp"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <new>

namespace brelt::lsp {

namespace {

constexpr std::string_view lengthfield = "content-length:";

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 'a' - 'A') : c; }

// Where "Content-Length:" (any letter case) begins in line, or npos. It is
// looked for anywhere, so that the header after a body without its announced
// length (the last byte of a message cut short, say) is still found.
std::size_t findlength(std::string_view line) {
  if (line.size() < lengthfield.size()) return std::string_view::npos;
  for (std::size_t i = 0; i + lengthfield.size() <= line.size(); ++i) {
    std::size_t k = 0;
    while (k < lengthfield.size() && lower(line[i + k]) == lengthfield[k]) ++k;
    if (k == lengthfield.size()) return i;
  }
  return std::string_view::npos;
}

// The number after the field name: digits between optional blanks, else
// false.
bool parselength(std::string_view value, std::size_t& length) {
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t' || value.back() == '\r'))
    value.remove_suffix(1);
  if (value.empty()) return false;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), length);
  return error == std::errc() && end == value.data() + value.size();
}

}  // namespace

bool messagereader::fill() {
  if (at_ > 0 && at_ == buffer_.size()) {
    buffer_.clear();
    at_ = 0;
  }
  // Read straight into the buffer's end: the server's stack may be small.
  constexpr std::size_t chunk = 1 << 16;
  const std::size_t had = buffer_.size();
  buffer_.resize(had + chunk);
  for (;;) {
    const ssize_t got = ::read(fd_, buffer_.data() + had, chunk);
    if (got < 0 && errno == EINTR) continue;
    buffer_.resize(had + static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
    return got > 0;
  }
}

// One header line without its line end. A line longer than the limit is
// read to its end and flagged.
bool messagereader::readline(std::string& line, bool& toolong) {
  line.clear();
  toolong = false;
  for (;;) {
    const std::size_t newline = buffer_.find('\n', at_);
    const std::size_t end = newline == std::string::npos ? buffer_.size() : newline;
    if (!toolong) {
      line.append(buffer_, at_, end - at_);
      if (line.size() > longestheader) {
        toolong = true;
        line.clear();
      }
    }
    at_ = newline == std::string::npos ? buffer_.size() : newline + 1;
    if (newline != std::string::npos) break;
    if (!fill()) return false;
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

// The next length bytes, into body, or skipped when body is null. Should
// the memory run out, length is what is still to be read.
bool messagereader::readbody(std::size_t& length, std::string* body) {
  if (body != nullptr) {
    body->clear();
    body->reserve(std::min(length, std::size_t{64} << 20));  // a length is only a claim
  }
  while (length > 0) {
    if (at_ == buffer_.size() && !fill()) return false;
    const std::size_t take = std::min(length, buffer_.size() - at_);
    if (body != nullptr) body->append(buffer_, at_, take);
    at_ += take;
    length -= take;
  }
  // What is left in the buffer moves to its front, so that it stays small.
  buffer_.erase(0, at_);
  at_ = 0;
  return true;
}

messagereader::outcome messagereader::next(std::string& body, std::string& problem) {
  if (skipping_ > 0 && !readbody(skipping_, nullptr)) return outcome::end;
  skipping_ = 0;
  std::string line;
  bool toolong = false;
  bool havelength = false;
  bool badlength = false;
  bool anyline = false;
  std::size_t length = 0;
  for (;;) {
    if (!readline(line, toolong)) return outcome::end;
    if (toolong) {
      anyline = true;
      badlength = true;
      problem = "a header line longer than " + std::to_string(longestheader) + " bytes";
      continue;
    }
    if (line.empty()) {
      if (anyline) break;
      continue;  // blank lines between messages
    }
    anyline = true;
    const std::size_t field = findlength(line);
    if (field == std::string::npos) continue;  // Content-Type and the like
    std::size_t value = 0;
    if (!parselength(std::string_view(line).substr(field + lengthfield.size()), value)) {
      badlength = true;
      problem = "a Content-Length that is not a number";
    } else if (havelength && value != length) {
      badlength = true;
      problem = "two different Content-Length fields";
    } else {
      havelength = true;
      length = value;
    }
  }
  if (badlength) return outcome::broken;
  if (!havelength) {
    problem = "a header without Content-Length";
    return outcome::broken;
  }
  if (length > largest) {
    // Refused at once; its bytes are passed over before the next message.
    problem = "a message of " + std::to_string(length) + " bytes, more than the " +
              std::to_string(largest) + " taken";
    skipping_ = length;
    return outcome::broken;
  }
  const std::size_t announced = length;
  try {
    return readbody(length, &body) ? outcome::message : outcome::end;
  } catch (const std::bad_alloc&) {
    std::string().swap(body);
    problem = "a message of " + std::to_string(announced) + " bytes, more than the memory at hand";
    return readbody(length, nullptr) ? outcome::broken : outcome::end;
  }
}

bool messagereader::waiting() const {
  if (at_ < buffer_.size()) return true;
  pollfd ready{fd_, POLLIN, 0};
  return poll(&ready, 1, 0) > 0 && (ready.revents & POLLIN) != 0;
}

bool writemessage(int fd, std::string_view body) {
  const std::string header = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  for (std::string_view part : {std::string_view(header), body}) {
    while (!part.empty()) {
      const ssize_t written = ::write(fd, part.data(), part.size());
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) return false;
      part.remove_prefix(static_cast<std::size_t>(written));
    }
  }
  return true;
}

}  // namespace brelt::lsp
