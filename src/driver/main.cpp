// brelt: translates one source file in a small subset of C into the target
// script language, written beside it (prog.c gives prog.qsc) or to the file
// named by -o.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <new>

#include "base/fatal.hpp"
#include "base/messages.hpp"
#include "base/warnings.hpp"
#include "driver/commandline.hpp"
#include "driver/diagnosticsformats.hpp"
#include "driver/descriptors.hpp"
#include "driver/outfile.hpp"
#include "driver/run.hpp"
#include "driver/signals.hpp"
#include "driver/stack.hpp"
#include "lsp/server.hpp"

namespace brelt {
namespace {

void usage() { say(msg::usage); }

// The run on a stack with room for the deepest nesting; a memory failure
// outside the translation's own handling is reported here. Unless a JSON
// log waits for its status, the process ends as the output changes.
struct translaterun {
  const request& asked;
  formattedsink* sink;
};

int translateonstack(void* context) {
  const auto& [asked, sink] = *static_cast<const translaterun*>(context);
  try {
    return translatefile(asked, asked.format != diagnosticsformat::json, sink);
  } catch (const std::bad_alloc&) {
    return memfailure();
  }
}

// The language server, on the same stack as a translation: it translates
// every document it is given.
int serveonstack(void*) { return lsp::serve(STDIN_FILENO, STDOUT_FILENO); }

}  // namespace
}  // namespace brelt

int main(int argc, char** argv) {
  using namespace brelt;
  fillstandarddescriptors();
  // A process may be started with no arguments at all, not even its name.
  const std::size_t given = argc > 1 ? static_cast<std::size_t>(argc - 1) : 0;
  const request command = readcommandline({argc > 0 ? argv + 1 : argv, given});
  warnings = command.warnings;
  // With the script on standard output, the messages meant for it go to
  // standard error, in the same order.
  if (command.outname == outfile::standardoutput) msgout = stderr;
  // Messages can be many (a stray-character report per byte of a binary
  // file); a terminal still sees them line by line.
  static char outbuffer[1 << 16];
  if (!isatty(fileno(msgout))) std::setvbuf(msgout, outbuffer, _IOFBF, sizeof outbuffer);
  switch (command.what) {
    case request::help:
      usage();
      std::fwrite(optionlist().data(), 1, optionlist().size(), msgout);
      std::fflush(msgout);
      return 0;
    case request::version:
      say(msg::version);
      return 0;
    case request::lsp:
      return withstack(serveonstack, nullptr);
    case request::usage:
    case request::translate:
      break;
  }
  // brelt's own format is the default sink's: a default run sets up nothing
  // more (each run of the 20 KB row took 2 % longer when it did).
  std::optional<formattedsink> formatted;
  std::optional<messagesinkscope> use;
  if (command.format != diagnosticsformat::brelt) {
    // Their every message goes to standard error, buffered as standard
    // output is (one write per message made gnu 3 times and json 7 times a
    // default run on a source of many warnings); written out before the
    // output changes, before a fault's own message, and at exit.
    static char errbuffer[1 << 16];
    if (errout != msgout && !isatty(fileno(errout)))
      std::setvbuf(errout, errbuffer, _IOFBF, sizeof errbuffer);
    formatted.emplace(command.format, command.fromstdin() ? "<stdin>" : command.source, errout);
    use.emplace(*formatted);
  }
  int status = 1;
  if (command.what == request::usage) {
    if (!command.refused.empty()) say(msg::badargument, command.refused);
    usage();
  } else {
    cleanuponsignals();
    catchstackoverflow();
    translaterun run{command, formatted ? &*formatted : nullptr};
    status = withstack(translateonstack, &run);
  }
  if (formatted) formatted->finish(status);
  // --check asks for the messages alone: a run that could not write them
  // all fails. (A run in the gnu or json format fails so before its output
  // changes, driver/run.cpp.)
  if (status == 0 && command.what == request::translate && command.check && messageslost()) status = 1;
  // The model of a large source has millions of parts; the kernel takes the
  // whole address space back at once, so global destructors are skipped.
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(status);
}
