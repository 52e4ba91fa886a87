#pragma once
// A memory stream standing in for one of the message streams of a fuzzed run.
#include <cstdio>
#include <cstdlib>
#include <string>

namespace brelt::fuzzing {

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

}  // namespace brelt::fuzzing
