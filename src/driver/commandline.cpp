#include "driver/commandline.hpp"

#include <algorithm>
#include <string_view>

namespace brelt {
namespace {

// What --help lists after the usage text, one row per option, in the order
// a reader meets them. An option the command line reads has its row here.
struct optionrow {
  std::string_view spelling;
  std::string_view what;
};
constexpr optionrow optionrows[] = {
    {"-o OUTFILE", "write the script to OUTFILE, not beside the source (-: standard output)"},
    {"- (as the source)", "read the source from standard input (needs -o or --check)"},
    {"--line-map=MAP", "also write the source line of every script line to MAP"},
    {"--check", "translate and print every message, but write nothing"},
    {"--diagnostics-format=FORMAT", "print the messages as brelt (the default), gnu or json"},
    {"-frename-uses", "a name renamed for a clash gets a short new name, and its uses follow it"},
    {"-fmax-warnings=N", "print at most N warnings, then their count (default 10000; 0: all)"},
    {"-Wall", "also the porting checks: C that the language does not have, and notes on errors"},
    {"-W<code>, -Wno-<code>", "turn one warning on or off by its code (a later option wins)"},
    {"-w", "print no warnings"},
    {"-Werror", "fail the run on any warning (status 1, nothing written)"},
    {"--lsp", "run the language server on standard input and output (alone)"},
    {"--", "end of the options: the next argument is the source"},
    {"--help, -h", "print this text (alone)"},
    {"--version", "print the version line (alone)"},
};

// A form that stands alone: nothing but its kind.
request alone(request::kind what) {
  request only;
  only.what = what;
  return only;
}

// "option '-o' given twice" and the like.
std::string optionproblem(std::string_view option, std::string_view why) {
  return "option '" + std::string(option) + "' " + std::string(why);
}

constexpr std::string_view formatoption = "--diagnostics-format";

// The value of a format option at args[i] (both spellings), moving i past a
// separate one; none when it is missing.
std::optional<std::string_view> formatvalue(std::span<const char* const> args, std::size_t& i) {
  const std::string_view arg = args[i];
  if (arg.size() > formatoption.size()) return arg.substr(formatoption.size() + 1);
  if (i + 1 == args.size()) return std::nullopt;
  return args[++i];
}

bool isformatoption(std::string_view arg) {
  return arg == formatoption || (arg.starts_with(formatoption) && arg[formatoption.size()] == '=');
}

// The last format the options name, so that even a usage error is said in it.
diagnosticsformat formatasked(std::span<const char* const> args) {
  diagnosticsformat asked = diagnosticsformat::brelt;
  for (std::size_t i = 0; i < args.size() && std::string_view(args[i]) != "--"; ++i) {
    if (!isformatoption(args[i])) continue;
    const auto value = formatvalue(args, i);
    if (const auto format = value ? diagnosticsformatnamed(*value) : std::nullopt) asked = *format;
  }
  return asked;
}

}  // namespace

namespace {
constexpr std::string_view linemapoption = "--line-map";
constexpr std::string_view linemapequals = "--line-map=";
constexpr std::string_view maxwarningsequals = "-fmax-warnings=";

// A count of warnings: decimal digits only, at most 18 of them (a bound no
// run reaches). None for anything else.
std::optional<int64_t> warningcount(std::string_view digits) {
  if (digits.empty() || digits.size() > 18) return std::nullopt;
  int64_t count = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    count = count * 10 + (c - '0');
  }
  return count;
}

// -Wall, -Werror, -w, -W<code>, -Wno-<code>: false for a code that is no
// warning or porting check.
bool warningoption(std::string_view arg, warningsettings& warnings) {
  if (arg == "-w") {
    warnings.none();
  } else if (arg == "-Wall") {
    warnings.all();
  } else if (arg == "-Werror") {
    warnings.aserrors();
  } else if (arg.starts_with("-Wno-")) {
    return warnings.set(arg.substr(5), false);
  } else {
    return warnings.set(arg.substr(2), true);
  }
  return true;
}
}  // namespace

request readcommandline(std::span<const char* const> args) {
  request usage;
  usage.format = formatasked(args);
  // A usage error an option caused, with its reason.
  const auto refuse = [&usage](std::string why) {
    usage.refused = std::move(why);
    return usage;
  };
  if (args.size() == 1) {
    const std::string_view only = args[0];
    if (only == "--help" || only == "-h") return alone(request::help);
    if (only == "--version") return alone(request::version);
    if (only == "--lsp") return alone(request::lsp);
  }
  request wanted;
  wanted.what = request::translate;
  wanted.format = usage.format;
  bool havesource = false;
  bool options = true;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (options && arg == "--") {
      options = false;
    } else if (options && arg == "-o") {
      // The name that follows is taken as it is; "-" is standard output.
      if (wanted.outname) return refuse(optionproblem(arg, "given twice"));
      if (i + 1 == args.size()) return refuse(optionproblem(arg, "needs a file name"));
      wanted.outname = args[++i];
    } else if (options && (arg == linemapoption || arg.starts_with(linemapequals))) {
      // Like -o: one name, never "-" (standard output carries the messages).
      std::string_view name;
      if (arg != linemapoption) {
        name = arg.substr(linemapequals.size());
      } else if (i + 1 < args.size()) {
        name = args[++i];
      }
      if (wanted.linemap) return refuse(optionproblem(linemapoption, "given twice"));
      if (name.empty()) return refuse(optionproblem(linemapoption, "needs a file name"));
      if (name == "-") return refuse(optionproblem(linemapoption, "cannot write to standard output"));
      wanted.linemap = std::string(name);
    } else if (options && arg == "--check") {
      wanted.check = true;
    } else if (options && arg == "-frename-uses") {
      wanted.renameuses = true;
    } else if (options && arg.starts_with(maxwarningsequals)) {
      const auto count = warningcount(arg.substr(maxwarningsequals.size()));
      if (!count) return refuse(optionproblem("-fmax-warnings", "needs a decimal count (0: every warning)"));
      wanted.maxwarnings = *count;
    } else if (options && (arg == "-w" || (arg.starts_with("-W") && arg.size() > 2))) {
      if (!warningoption(arg, wanted.warnings)) {
        return refuse("unknown warning '" + std::string(arg) + "' (-W takes a warning's code, as json names it)");
      }
    } else if (options && isformatoption(arg)) {
      const auto value = formatvalue(args, i);
      if (!value || value->empty()) return refuse(optionproblem(formatoption, "needs a format (brelt, gnu or json)"));
      if (!diagnosticsformatnamed(*value)) {
        return refuse("unknown diagnostics format '" + std::string(*value) + "' (brelt, gnu or json)");
      }
    } else if (options && (arg == "--help" || arg == "-h" || arg == "--version" || arg == "--lsp")) {
      return refuse(optionproblem(arg, "must be the only argument"));
    } else if (options && arg.size() > 1 && arg[0] == '-') {
      return refuse("unknown option '" + std::string(arg) + "'");
    } else if (havesource) {
      return usage;  // two sources: the usage text alone
    } else {
      wanted.source = arg;
      havesource = true;
    }
  }
  // Standard input has no name to derive the output's from.
  if (havesource && wanted.fromstdin() && !wanted.outname && !wanted.check) {
    return refuse("standard input ('-') needs -o or --check");
  }
  if (!havesource) return usage;
  return wanted;
}

std::string_view optionlist() {
  static const std::string list = [] {
    std::size_t width = 0;
    for (const optionrow& row : optionrows) width = std::max(width, row.spelling.size());
    std::string text = "\noptions:\n";
    for (const optionrow& row : optionrows) {
      text.append("  ").append(row.spelling).append(width + 2 - row.spelling.size(), ' ');
      text.append(row.what).append("\n");
    }
    return text;
  }();
  return list;
}

}  // namespace brelt
