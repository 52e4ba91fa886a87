// The browser build's entry points: a whole translation from source text to
// its exit status, both message streams, the messages as records and the
// script, and the output name for a file name. No file is read or written; the page hands the source over
// in the module's memory and reads the results back from it.
#include <cstdio>
#include <new>
#include <string>

#include "base/fatal.hpp"
#include "base/messages.hpp"
#include "base/options.hpp"
#include "base/records.hpp"
#include "base/warnings.hpp"
#include "driver/diagnosticsformats.hpp"
#include "driver/linemap.hpp"
#include "driver/outfile.hpp"
#include "emitter/scriptwriter.hpp"
#include "translation/inmemory.hpp"

namespace brelt::web {
namespace {

/// What the last call produced, by part number (see brelt_text).
enum part { standardoutput, standarderror, script, outname, merged, origins, linemap, records, starts, partcount };

std::string input;
std::string results[partcount];

/// One message stream of a run. What it is given goes to its own part and to
/// the merged part, whose origins part says for each byte which stream wrote
/// it ('1' or '2'). Standard output is buffered and the translator flushes it
/// before it writes to standard error, which is not: the merged part holds
/// the messages in the order a pipe taking both streams of the binary shows.
class capture {
 public:
  capture(part own, bool buffered) : own_(own) {
    stream_ = fopencookie(this, "w", {nullptr, take, nullptr, nullptr});
    if (stream_ != nullptr && !buffered) std::setvbuf(stream_, nullptr, _IONBF, 0);
  }
  ~capture() {
    if (stream_ != nullptr) std::fclose(stream_);
  }
  capture(const capture&) = delete;
  capture& operator=(const capture&) = delete;
  std::FILE* get() const { return stream_; }

 private:
  static ssize_t take(void* cookie, const char* bytes, std::size_t size) {
    const part own = static_cast<capture*>(cookie)->own_;
    try {
      results[own].append(bytes, size);
      results[merged].append(bytes, size);
      results[origins].append(size, own == standarderror ? '2' : '1');
    } catch (const std::bad_alloc&) {
      return -1;
    }
    return static_cast<ssize_t>(size);
  }
  part own_;
  std::FILE* stream_;
};

// The records part: the JSON Lines of --diagnostics-format=json, with no file.
void writerecords(const translation& done) {
  std::string& lines = results[records];
  for (const storedmessage& message : done.messages) lines.append(jsonline(message, {})).append("\n");
  lines.append(jsonstatus(done.status)).append("\n");
}

// Both message streams: each record printed as brelt prints it, in the order
// it was said (a message, then its notes), into the captured streams. The
// starts part holds where each record's text begins in the merged part, so
// that the page knows which printed lines are whose.
bool printrecords(const translation& done) {
  capture out(standardoutput, true);
  capture err(standarderror, false);
  if (out.get() == nullptr || err.get() == nullptr) return false;
  msgout = out.get();
  errout = err.get();
  std::string& offsets = results[starts];
  const auto print = [&](const storedmessage& record) {
    std::fflush(msgout);  // what was said before is in the merged part now
    offsets.append(offsets.empty() ? "[" : ",").append(std::to_string(results[merged].size()));
    printmessage(record.record());
  };
  for (const storedmessage& message : done.messages) {
    print(message);
    for (const storedmessage& note : message.notes) print(note);
  }
  offsets.append(offsets.empty() ? "[]" : "]");
  std::fflush(msgout);
  msgout = stdout;
  errout = stderr;
  return true;
}

int run() {
  const translation done = inmemory(input);
  if (!printrecords(done)) return memfailure();
  writerecords(done);
  results[script] = done.script;
  if (done.status == 0) {
    scriptwriter lines;
    writelinearray(lines, done.lines);
    results[linemap].assign(lines.buffered());
  }
  return done.status;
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

/// The options of the translations to come, as bits: 1 -Wall (every porting
/// check), 2 -frename-uses; 0 gives brelt's default translation.
__attribute__((used)) void brelt_options(int flags) {
  brelt::warnings = brelt::warningsettings();
  if ((flags & 1) != 0) brelt::warnings.all();
  brelt::renameuses = (flags & 2) != 0;
}

/// The name brelt gives the script of a source named like the input.
__attribute__((used)) void brelt_outname() {
  results[outname] = brelt::getoutfilename(input);
}

/// The bytes of a part of the last result: 0 standard output, 1 standard
/// error, 2 the script, 3 the output name, 4 both streams merged, 5 the
/// stream of each merged byte, 6 the line map: a JSON array with the source
/// line (from 1) of each script line, in order ("[1,2,2,5]"; empty, like
/// the script, unless the status is 0), 7 the messages as records: JSON
/// Lines, one object per message as `brelt --diagnostics-format=json`
/// prints them but with "file" null, then {"status":N}. Each line parses
/// with JSON.parse and is valid UTF-8 whatever the source holds (see
/// jsonline in driver/diagnosticsformats.hpp):
///   {"file":null,"line":3,"severity":"error","code":"declarationpointless",
///    "message":"variable declaration pointless!","notes":[{...}]}
/// line is the source line (from 1) the scanner had reached, which can be
/// one after the fault; severity is "error", "warning" or "note"; notes hold
/// the notes of the message (the symbol dump after an error) as objects of
/// the same fields without notes; 8 where each record's printed text
/// begins in part 4, a JSON array of byte offsets, one for each message and
/// each of its notes in the order of part 7 ("[0,58,91]").
__attribute__((used)) const char* brelt_text(int which) { return results[which].data(); }
/// The length in bytes of a part of the last result.
__attribute__((used)) std::size_t brelt_size(int which) { return results[which].size(); }

}  // extern "C"
