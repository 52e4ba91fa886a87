// Fuzz target: a whole translation in-process, from the fuzzer's bytes as the
// source text to the script, with both message streams captured in memory.
// Beyond the sanitizers it checks what every run must hold: a status of 0, 1
// or 2, a message for every failure, a complete script for every success, the
// same result when the same source is translated again (so no state leaks
// from one run into the next), and the same script when the source moves
// down a line.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "diagnostics/messages.hpp"
#include "driver/translate.hpp"
#include "emitter/emitter.hpp"

namespace {

struct outcome {
  int status = 0;
  std::string messages;
  std::string errors;
  std::string script;
  bool operator==(const outcome&) const = default;
};

// A memory stream standing in for one of the message streams.
class memstream {
 public:
  memstream() : stream_(open_memstream(&buffer_, &length_)) {
    if (stream_ == nullptr) std::abort();
  }
  ~memstream() {
    std::fclose(stream_);
    std::free(buffer_);
  }
  memstream(const memstream&) = delete;
  memstream& operator=(const memstream&) = delete;
  std::FILE* get() { return stream_; }
  std::string text() {
    std::fflush(stream_);
    return std::string(buffer_, length_);
  }

 private:
  char* buffer_ = nullptr;
  std::size_t length_ = 0;
  std::FILE* stream_;
};

outcome translateonce(std::string_view source) {
  memstream messages;
  memstream errors;
  brelt::msgout = messages.get();
  brelt::errout = errors.get();
  brelt::scriptwriter script;
  outcome result;
  result.status = brelt::translate(source, script);
  result.messages = messages.text();
  result.errors = errors.text();
  result.script = script.buffered();
  brelt::msgout = stdout;
  brelt::errout = stderr;
  return result;
}

bool endswith(const std::string& text, std::string_view tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// A broken promise is reported the way the sanitizers report theirs.
void check(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "broken: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, std::size_t size) {
  const std::string_view source(reinterpret_cast<const char*>(bytes), size);
  const outcome first = translateonce(source);
  check(first.status >= 0 && first.status <= 2, "status is 0, 1 or 2");
  if (first.status == 0) {
    check(first.errors.empty(), "a successful run writes nothing on standard error");
    check(endswith(first.script, "end\n"), "a written script ends with the main block");
  } else {
    check(!first.messages.empty() || !first.errors.empty(), "a failed run says why");
  }
  if (first.status == 2) {
    check(first.errors == "token too large, exceeds YYLMAX\n", "status 2 is the token limit");
    check(size >= 8192, "only a source of 8192 bytes or more has a token that long");
  }
  check(translateonce(source) == first, "the same source translates the same way twice");
  // Line numbers show only in messages: a blank line in front changes
  // neither the status nor a single byte of the script.
  const outcome shifted = translateonce("\n" + std::string(source));
  check(shifted.status == first.status && shifted.script == first.script,
        "a blank first line changes nothing but line numbers");
  return 0;
}
