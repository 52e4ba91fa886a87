#pragma once
// Captures what the translator writes to msgout and errout during a test.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/messages.hpp"

namespace brelt::testing {

/// While alive, msgout and errout write into memory; out() and err() read it.
class capture {
 public:
  capture() {
    out_ = open_memstream(&outbuf_, &outlen_);
    err_ = open_memstream(&errbuf_, &errlen_);
    savedout_ = msgout;
    savederr_ = errout;
    msgout = out_;
    errout = err_;
  }
  ~capture() {
    msgout = savedout_;
    errout = savederr_;
    std::fclose(out_);
    std::fclose(err_);
    std::free(outbuf_);
    std::free(errbuf_);
  }
  capture(const capture&) = delete;
  capture& operator=(const capture&) = delete;

  std::string out() {
    std::fflush(out_);
    return std::string(outbuf_, outlen_);
  }
  std::string err() {
    std::fflush(err_);
    return std::string(errbuf_, errlen_);
  }

 private:
  std::FILE* out_;
  std::FILE* err_;
  std::FILE* savedout_;
  std::FILE* savederr_;
  char* outbuf_ = nullptr;
  char* errbuf_ = nullptr;
  std::size_t outlen_ = 0;
  std::size_t errlen_ = 0;
};

}  // namespace brelt::testing
