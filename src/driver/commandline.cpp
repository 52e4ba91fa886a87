#include "driver/commandline.hpp"

#include <string_view>

namespace brelt {
namespace {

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
}  // namespace

request readcommandline(std::span<const char* const> args) {
  request usage;
  usage.format = formatasked(args);
  if (args.size() == 1) {
    const std::string_view only = args[0];
    if (only == "--help" || only == "-h") return {request::help, {}, {}, {}};
    if (only == "--version") return {request::version, {}, {}, {}};
    if (only == "--lsp") return {request::lsp, {}, {}, {}};
  }
  request wanted{request::translate, {}, {}, {}, usage.format};
  bool havesource = false;
  bool options = true;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (options && arg == "--") {
      options = false;
    } else if (options && arg == "-o") {
      // The name that follows is taken as it is; "-" is standard output.
      if (wanted.outname || i + 1 == args.size()) return usage;
      wanted.outname = args[++i];
    } else if (options && (arg == linemapoption || arg.starts_with(linemapequals))) {
      // Like -o: one name, never "-" (standard output carries the messages).
      std::string_view name;
      if (arg != linemapoption) {
        name = arg.substr(linemapequals.size());
      } else if (i + 1 < args.size()) {
        name = args[++i];
      }
      if (wanted.linemap || name.empty() || name == "-") return usage;
      wanted.linemap = std::string(name);
    } else if (options && arg == "--check") {
      wanted.check = true;
    } else if (options && isformatoption(arg)) {
      const auto value = formatvalue(args, i);
      if (!value || !diagnosticsformatnamed(*value)) return usage;
    } else if (options && arg.size() > 1 && arg[0] == '-') {
      return usage;  // an option brelt does not know
    } else if (havesource) {
      return usage;
    } else {
      wanted.source = arg;
      havesource = true;
    }
  }
  // Standard input has no name to derive the output's from.
  if (!havesource || (wanted.fromstdin() && !wanted.outname && !wanted.check)) return usage;
  return wanted;
}

}  // namespace brelt
