#pragma once
// The command line: which of brelt's forms an argument list asks for.
//
//   brelt SOURCE                 the script beside the source (prog.c: prog.qsc)
//   brelt -o OUT SOURCE          the script to OUT; -o OUT may also follow SOURCE
//   brelt -o OUT -               the source read from standard input
//   brelt -o - SOURCE            the script to standard output (also with -)
//   brelt --line-map=MAP ...     also the line map of the script, to MAP
//                                (--line-map MAP too), with any form above
//   brelt --lsp                  the language server on standard input/output
//   brelt --help | -h | --version
//
// and with any of the forms that translate:
//
//   --diagnostics-format=FORMAT  (or --diagnostics-format FORMAT) the messages
//                                as brelt, gnu or json (driver/diagnosticsformats.hpp)
//   --check                      the whole translation and its messages, no
//                                output (then "-" needs no -o)
//   -fmax-warnings=N             at most N warnings printed (0: all), then
//                                a line with the count of the rest
//   -frename-uses                a renamed declaration's uses take its new name
//   -Wall, -W<code>, -Wno-<code>, -w, -Werror
//                                the porting checks and the warnings
//                                (base/warnings.hpp), in order: a later
//                                option wins over an earlier one
//
// "--" ends the options, so that a source whose name begins with "-" can be
// named. Every other list (no source, two sources, -o without a name or twice,
// an unknown option or diagnostics format, a -fmax-warnings that is not a
// decimal count, a -W whose code is no warning, "-" without -o, --line-map without a name, twice or as "-")
// is a usage error. A usage error that an option caused also says which
// option and why; no source and two sources are refused with the usage text
// alone.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/messages.hpp"
#include "base/warnings.hpp"
#include "driver/diagnosticsformats.hpp"

namespace brelt {

/// What one command line asks for.
struct request {
  enum kind { translate, help, version, usage, lsp };
  kind what = usage;
  /// The source path as given; "-" is standard input. Set for translate only.
  std::string source;
  /// The output named by -o ("-": standard output); none when the name is
  /// derived from the source.
  std::optional<std::string> outname;
  /// The file named by --line-map; none when no map is wanted.
  std::optional<std::string> linemap;
  /// The format of the messages; a usage error keeps the one asked for.
  diagnosticsformat format = diagnosticsformat::brelt;
  /// Translate, say every message and write nothing.
  bool check = false;
  /// The warnings and porting checks the options chose.
  warningsettings warnings = {};
  /// For a usage error an option caused: which option and why, in a few
  /// words ("unknown option '--bogus'"); empty otherwise.
  std::string refused;
  /// The most warnings printed (0: every one).
  int64_t maxwarnings = defaultmaxwarnings;
  /// A declaration renamed for a clash takes a short name of its own, and
  /// the statements that use it follow it (base/options.hpp).
  bool renameuses = false;

  /// The source is standard input.
  bool fromstdin() const { return source == "-"; }
};

/// Reads the arguments that follow the program name. Never fails: a list
/// that is none of the forms gives a request of kind usage.
request readcommandline(std::span<const char* const> args);

/// What --help prints after the usage text: every option, one line each.
std::string_view optionlist();

}  // namespace brelt
