// Which form each argument list is: the old forms keep their meaning, the
// output option and standard input join them, and every other list is a
// usage error.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "driver/commandline.hpp"

namespace brelt {
namespace {

// Turns a braced list such as {"-o", "out.qsc", "prog.c"} into the vector that readcommandline
// takes. The lists hold the arguments alone, without a program name in front. The vector is a
// temporary, but the strings are literals and outlive the request.
request read(const std::vector<const char*>& args) { return readcommandline(args); }

// Each row must be read as a translation. Options may stand before or after the source, and after
// "--" a word that begins with a dash is a source: {"-o", "out.qsc", "--", "-o"} has the source
// "-o" and the output name "out.qsc".
TEST(readcommandline, Forms) {
  const struct {
    std::vector<const char*> args;
    const char* source;
    // No value means that -o was not given. That differs from an empty name, which {"-o", "",
    // "prog.c"} must hand on as "" and not drop.
    std::optional<std::string> outname;
  } cases[] = {
      {{"prog.c"}, "prog.c", std::nullopt},
      {{""}, "", std::nullopt},
      {{"-o", "out.qsc", "prog.c"}, "prog.c", "out.qsc"},
      {{"prog.c", "-o", "out.qsc"}, "prog.c", "out.qsc"},
      {{"-o", "out.qsc", "-"}, "-", "out.qsc"},
      {{"-", "-o", "out.qsc"}, "-", "out.qsc"},
      {{"-o", "", "prog.c"}, "prog.c", ""},
      // "-" after -o is standard output, also for a source from standard input.
      {{"-o", "-", "prog.c"}, "prog.c", "-"},
      {{"-", "-o", "-"}, "-", "-"},
      // The name after -o is taken as it is, even when it looks like an option.
      {{"-o", "-h", "prog.c"}, "prog.c", "-h"},
      {{"-o", "--", "prog.c"}, "prog.c", "--"},
      {{"--", "-weird.c"}, "-weird.c", std::nullopt},
      {{"-o", "out.qsc", "--", "-o"}, "-o", "out.qsc"},
      {{"--", "--help"}, "--help", std::nullopt},
  };
  for (const auto& c : cases) {
    const request got = read(c.args);
    // Only the first argument labels a failure, so the rows that begin with -o share the label "-o
    // ..."; the compared values tell them apart.
    const std::string shown = c.args.empty() ? "" : std::string(c.args[0]) + " ...";
    // An assertion, as the fields below are worth comparing only for a translation. It ends the
    // whole test at the first row read as something else.
    ASSERT_EQ(got.what, request::translate) << shown;
    EXPECT_EQ(got.source, c.source) << shown;
    EXPECT_EQ(got.outname, c.outname) << shown;
    // The std::string makes this a comparison of characters; two plain pointers would be compared
    // by address. Only the source counts: {"-o", "-", "prog.c"} writes to standard output but does
    // not read standard input.
    EXPECT_EQ(got.fromstdin(), std::string(c.source) == "-") << shown;
  }
}

// These options answer only as the single argument. With a second argument the list becomes a
// usage error, whether the option comes first, as in {"--help", "prog.c"}, or last, as in
// {"prog.c", "--version"}.
TEST(readcommandline, HelpAndVersionOnlyAlone) {
  EXPECT_EQ(read({"--help"}).what, request::help);
  EXPECT_EQ(read({"-h"}).what, request::help);
  EXPECT_EQ(read({"--version"}).what, request::version);
  EXPECT_EQ(read({"--help", "prog.c"}).what, request::usage);
  EXPECT_EQ(read({"prog.c", "--version"}).what, request::usage);
  EXPECT_EQ(read({"-o", "out.qsc", "-h"}).what, request::usage);
}

// Each usage error, with what it says before the usage text: which option
// and why, or nothing for the forms whose answer is the usage text alone.
TEST(readcommandline, UsageErrors) {
  // Repeating -o is refused even when both names are equal, as the rows with a.qsc twice and "-"
  // twice show.
  const std::string twice = "option '-o' given twice";
  const std::string noname = "option '-o' needs a file name";
  // "--" does not turn "-" into an ordinary file name: {"--", "-"} gets this same message.
  const std::string nostdin = "standard input ('-') needs -o or --check";
  const struct {
    std::vector<const char*> args;
    std::string refused;
  } cases[] = {
      {{}, ""},
      {{"a.c", "b.c"}, ""},
      {{"-o", "out.qsc", "a.c", "b.c"}, ""},
      {{"-o", "out.qsc", "-", "prog.c"}, ""},
      {{"--", "a.c", "b.c"}, ""},
      {{"--"}, ""},
      {{"-o", "out.qsc"}, ""},
      {{"-o", "out.qsc", "--"}, ""},
      {{"-o"}, noname},
      {{"prog.c", "-o"}, noname},
      {{"-o", "a.qsc", "-o", "b.qsc", "prog.c"}, twice},
      {{"-o", "a.qsc", "prog.c", "-o", "a.qsc"}, twice},
      {{"-o", "-", "-o", "-", "prog.c"}, twice},
      {{"-"}, nostdin},
      {{"--", "-"}, nostdin},
      {{"-x"}, "unknown option '-x'"},
      {{"--bogus", "prog.c"}, "unknown option '--bogus'"},
      {{"-oout.qsc", "prog.c"}, "unknown option '-oout.qsc'"},
      {{"--output", "out.qsc", "prog.c"}, "unknown option '--output'"},
      {{"--check=yes", "prog.c"}, "unknown option '--check=yes'"},
      {{"--help", "prog.c"}, "option '--help' must be the only argument"},
      {{"prog.c", "--version"}, "option '--version' must be the only argument"},
      {{"-o", "out.qsc", "-h"}, "option '-h' must be the only argument"},
      {{"--lsp", "prog.c"}, "option '--lsp' must be the only argument"},
      {{"prog.c", "--line-map"}, "option '--line-map' needs a file name"},
      {{"--line-map=", "prog.c"}, "option '--line-map' needs a file name"},
      {{"--line-map=-", "prog.c"}, "option '--line-map' cannot write to standard output"},
      {{"--line-map=a", "--line-map=b", "prog.c"}, "option '--line-map' given twice"},
      {{"--diagnostics-format=xml", "prog.c"}, "unknown diagnostics format 'xml' (brelt, gnu or json)"},
      {{"--diagnostics-format=", "prog.c"}, "option '--diagnostics-format' needs a format (brelt, gnu or json)"},
      {{"prog.c", "--diagnostics-format"}, "option '--diagnostics-format' needs a format (brelt, gnu or json)"},
  };
  for (const auto& c : cases) {
    // Here the label is the whole argument list, since many rows share their first argument. The
    // row without arguments has an empty label.
    std::string shown;
    for (const char* arg : c.args) shown += std::string(arg) + " ";
    const request got = read(c.args);
    // Neither check stops the loop, so a row read as the wrong kind still shows its message, and
    // the later rows still run.
    EXPECT_EQ(got.what, request::usage) << shown;
    EXPECT_EQ(got.refused, c.refused) << shown;
  }
}

// Ties the help text to the options' spelling: renaming an option or changing the indentation of
// the list must be matched here.
TEST(optionlist, OneLinePerOptionUnderAHeading) {
  const std::string_view list = optionlist();
  // The list brings its own leading newline and heading. An assertion, because the searches below
  // would say little about a list of another shape.
  ASSERT_TRUE(list.starts_with("\noptions:\n")) << list;
  for (const char* option : {"-o OUTFILE", "--check", "--lsp", "--line-map=MAP", "--diagnostics-format=FORMAT",
                             "--help, -h", "--version"}) {
    // The newline and two spaces in front, and the two spaces behind, make the option start a line
    // of its own. "--check" is found only as "\n  --check  ", so a mention inside another option's
    // description does not pass for its entry.
    EXPECT_NE(list.find(std::string("\n  ") + option + "  "), std::string_view::npos) << option;
  }
}

// Inside this test brelt, gnu and json are enumerators of diagnosticsformat, so brelt in a row is
// the default format and not the namespace. When the format is named twice the last one counts,
// unlike -o, where a second one is refused.
TEST(readcommandline, DiagnosticsFormatAndCheck) {
  using enum diagnosticsformat;
  const struct {
    std::vector<const char*> args;
    request::kind what;
    diagnosticsformat format;
    bool check;
  } cases[] = {
      {{"prog.c"}, request::translate, brelt, false},
      {{"--diagnostics-format=gnu", "prog.c"}, request::translate, gnu, false},
      {{"prog.c", "--diagnostics-format", "json"}, request::translate, json, false},
      {{"--diagnostics-format=json", "--diagnostics-format=brelt", "prog.c"}, request::translate, brelt, false},
      {{"--check", "prog.c"}, request::translate, brelt, true},
      {{"--check", "-"}, request::translate, brelt, true},  // no output, so no name needed
      {{"-", "--check", "--diagnostics-format=gnu"}, request::translate, gnu, true},
      // A usage error is said in the format asked for, wherever it is named.
      {{"a.c", "b.c", "--diagnostics-format=gnu"}, request::usage, gnu, false},
      {{"--diagnostics-format=json", "-x"}, request::usage, json, false},
      {{"--diagnostics-format=json"}, request::usage, json, false},
      // An unknown or missing format, and the option's other spellings.
      {{"--diagnostics-format=xml", "prog.c"}, request::usage, brelt, false},
      {{"--diagnostics-format=", "prog.c"}, request::usage, brelt, false},
      {{"--diagnostics-format=GNU", "prog.c"}, request::usage, brelt, false},
      {{"prog.c", "--diagnostics-format"}, request::usage, brelt, false},
      {{"--diagnostics-formatgnu", "prog.c"}, request::usage, brelt, false},
      {{"--diagnostics-format", "--", "prog.c"}, request::usage, brelt, false},
      {{"--", "--diagnostics-format=gnu"}, request::translate, brelt, false},  // a source
      {{"--", "--check"}, request::translate, brelt, false},
      {{"--check=yes", "prog.c"}, request::usage, brelt, false},
  };
  for (const auto& c : cases) {
    std::string shown;
    for (const char* arg : c.args) shown += std::string(arg) + " ";
    const request got = read(c.args);
    EXPECT_EQ(got.what, c.what) << shown;
    // Compared for usage errors too, since the format decides how the error itself is said. A list
    // whose format is unknown or missing is expected to fall back to brelt.
    EXPECT_EQ(got.format, c.format) << shown;
    // A usage error translates nothing, so the check column of those rows is filled in but not
    // compared.
    if (got.what == request::translate) {
      EXPECT_EQ(got.check, c.check) << shown;
    }
  }
}

// The value must be plain digits joined to the option by "=": a sign, a suffix, an empty value or
// a separate argument is a usage error. The largest value accepted is 999999999999999999. The next
// number, 1000000000000000000, is refused although int64_t could hold it, so the bound is the
// option's own and not that of the type.
TEST(readcommandline, MaxWarnings) {
  const struct {
    std::vector<const char*> args;
    std::optional<int64_t> count;  // none: a usage error
  } cases[] = {
      {{"prog.c"}, defaultmaxwarnings},
      {{"-fmax-warnings=0", "prog.c"}, 0},
      {{"prog.c", "-fmax-warnings=25"}, 25},
      {{"-fmax-warnings=7", "-fmax-warnings=9", "prog.c"}, 9},  // the last one counts
      {{"-fmax-warnings=000000000000000012", "prog.c"}, 12},
      {{"-fmax-warnings=999999999999999999", "prog.c"}, 999999999999999999},
      {{"-fmax-warnings=1000000000000000000", "prog.c"}, std::nullopt},
      {{"-fmax-warnings=", "prog.c"}, std::nullopt},
      {{"-fmax-warnings=-1", "prog.c"}, std::nullopt},
      {{"-fmax-warnings=+1", "prog.c"}, std::nullopt},
      {{"-fmax-warnings=1k", "prog.c"}, std::nullopt},
      {{"-fmax-warnings", "5", "prog.c"}, std::nullopt},
      {{"--", "-fmax-warnings=5"}, defaultmaxwarnings},  // a source
  };
  for (const auto& c : cases) {
    std::string shown;
    for (const char* arg : c.args) shown += std::string(arg) + " ";
    const request got = read(c.args);
    // The expected kind follows from the count: a row with a number must be a translation, a row
    // without one a usage error. The assertion keeps the count of a misread list from being
    // compared.
    ASSERT_EQ(got.what, c.count ? request::translate : request::usage) << shown;
    // Also guards the dereference of c.count below, which is undefined for an empty optional.
    if (c.count) {
      EXPECT_EQ(got.maxwarnings, *c.count) << shown;
    }
  }
}

}  // namespace
}  // namespace brelt
