#include "base/records.hpp"

#include <charconv>

namespace brelt {

std::string_view nameof(severity level) {
  switch (level) {
    case severity::error:
      return "error";
    case severity::warning:
      return "warning";
    case severity::note:
      break;
  }
  return "note";
}

namespace {

bool dropprefix(std::string_view& text, std::string_view prefix) {
  if (!text.starts_with(prefix)) return false;
  text.remove_prefix(prefix.size());
  return true;
}

}  // namespace

std::string oneline(const messagerecord& record) {
  std::string_view text = record.text;
  while (!text.empty() && text.front() == '\n') text.remove_prefix(1);
  while (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  if (record.line > 0) {
    char digits[32];
    auto end = std::to_chars(digits, digits + 12, record.line).ptr;
    if (record.column > 0) {
      *end = ':';
      end = std::to_chars(end + 1, digits + sizeof digits, record.column).ptr;
    }
    std::string_view number(digits, static_cast<std::size_t>(end - digits));
    if (text.starts_with(number) && text.substr(number.size()).starts_with(": ")) {
      text.remove_prefix(number.size() + 2);
    } else if (const auto colon = number.find(':'); colon != std::string_view::npos) {
      number = number.substr(0, colon);
      if (text.starts_with(number) && text.substr(number.size()).starts_with(": ")) text.remove_prefix(number.size() + 2);
    }
  }
  // A message of the command line names the program itself, as the
  // formats do for a message with no line.
  if (record.line <= 0) dropprefix(text, "brelt: ");
  // The row's severity word goes, also from a warning said as an error
  // (-Werror), which keeps its text.
  const messageformat& row = formatof(record.code);
  if (record.level == severity::error) dropprefix(text, "error: ");
  if ((record.level == severity::warning || row.level == severity::warning) && !dropprefix(text, "WARNING: ")) {
    dropprefix(text, "warning: ");
  }
  if (row.level == severity::note && row.check) dropprefix(text, "note: ");
  std::string line;
  line.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\n') {
      line += text[i];
    } else if (text[i - 1] != '\n') {
      line += ' ';
    }
  }
  return line;
}

storedmessage storedmessage::of(const messagerecord& record) {
  storedmessage stored{record.code, record.level, record.line, std::string(record.text), record.toerr, {},
                       record.column, record.endcolumn, std::nullopt};
  if (record.fix != nullptr) {
    const sourcefix& fix = *record.fix;
    storedfix& kept = stored.fix.emplace();
    static_cast<fixrange&>(kept) = fix;
    kept.text = fix.text;
  }
  return stored;
}

messagerecord storedmessage::record() const {
  return {code, level, line, text, toerr, column, endcolumn, fix ? &fix->view() : nullptr};
}

void messagelist::take(const messagerecord& record) {
  // A note follows the message before it; one with none before it (or only
  // a note) stands as a message of its own.
  const bool follows = record.level == severity::note && afteramessage_;
  if (follows && dropping_) return;
  if (!follows) {
    afteramessage_ = record.level != severity::note;
    // The bound's own count of the warnings left unsaid stays, past any
    // keep: it says what the list cannot.
    dropping_ = messages_.size() >= keep_ && record.code != msg::warningsnotprinted;
    if (dropping_) {
      ++dropped_;
      return;
    }
  }
  storedmessage stored = storedmessage::of(record);
  if (follows) {
    messages_.back().notes.push_back(std::move(stored));
  } else {
    messages_.push_back(std::move(stored));
  }
}

storedmessage messagelist::takefirst() {
  storedmessage first = std::move(messages_.front());
  messages_.erase(messages_.begin());
  return first;
}

}  // namespace brelt
