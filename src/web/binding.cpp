// The browser build's entry points: a whole translation from source text to
// its exit status, both message streams and the script, and the output name
// for a file name. No file is read or written; the page hands the source over
// in the module's memory and reads the results back from it.
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "base/fatal.hpp"
#include "base/messages.hpp"
#include "driver/outfile.hpp"
#include "driver/translate.hpp"
#include "emitter/emitter.hpp"

namespace brelt::web {
namespace {

/// What the last call produced, by part number (see brelt_text).
enum part { standardoutput, standarderror, script, outname, partcount };

std::string input;
std::string results[partcount];

/// One message stream of a run, kept in memory.
class capture {
 public:
  capture() : stream_(open_memstream(&buffer_, &length_)) {}
  ~capture() {
    if (stream_ != nullptr) std::fclose(stream_);
    std::free(buffer_);
  }
  capture(const capture&) = delete;
  capture& operator=(const capture&) = delete;
  std::FILE* get() const { return stream_; }
  std::string text() {
    if (stream_ == nullptr) return {};
    std::fflush(stream_);
    return std::string(buffer_, length_);
  }

 private:
  char* buffer_ = nullptr;
  std::size_t length_ = 0;
  std::FILE* stream_;
};

int run() {
  capture out;
  capture err;
  if (out.get() == nullptr || err.get() == nullptr) return memfailure();
  msgout = out.get();
  errout = err.get();
  scriptwriter written;
  const int status = translate(input, written);
  results[script].assign(status == 0 ? written.buffered() : std::string_view());
  msgout = stdout;
  errout = stderr;
  results[standardoutput] = out.text();
  results[standarderror] = err.text();
  return status;
}

}  // namespace
}  // namespace brelt::web

using namespace brelt::web;

extern "C" {

/// Room for a source (or file name) of size bytes, to be filled by the caller
/// before brelt_translate or brelt_outname; null when memory is exhausted.
__attribute__((used)) char* brelt_input(std::size_t size) {
  try {
    input.resize(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  return input.data();
}

/// Translates the input and returns the exit status (0, 1 or 2). The script
/// part is empty unless the status is 0.
__attribute__((used)) int brelt_translate() {
  for (std::string& result : results) result.clear();
  try {
    return run();
  } catch (const std::bad_alloc&) {
    for (std::string& result : results) std::string().swap(result);
    return 1;
  }
}

/// The name brelt gives the script of a source named like the input.
__attribute__((used)) void brelt_outname() {
  results[outname] = brelt::getoutfilename(input);
}

/// The bytes of a part of the last result: 0 standard output, 1 standard
/// error, 2 the script, 3 the output name.
__attribute__((used)) const char* brelt_text(int which) { return results[which].data(); }
/// The length in bytes of a part of the last result.
__attribute__((used)) std::size_t brelt_size(int which) { return results[which].size(); }

}  // extern "C"
