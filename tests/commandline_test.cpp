// Which form each argument list is: the old forms keep their meaning, the
// output option and standard input join them, and every other list is a
// usage error.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "driver/commandline.hpp"

namespace brelt {
namespace {

request read(const std::vector<const char*>& args) { return readcommandline(args); }

TEST(readcommandline, Forms) {
  const struct {
    std::vector<const char*> args;
    const char* source;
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
    const std::string shown = c.args.empty() ? "" : std::string(c.args[0]) + " ...";
    ASSERT_EQ(got.what, request::translate) << shown;
    EXPECT_EQ(got.source, c.source) << shown;
    EXPECT_EQ(got.outname, c.outname) << shown;
    EXPECT_EQ(got.fromstdin(), std::string(c.source) == "-") << shown;
  }
}

TEST(readcommandline, HelpAndVersionOnlyAlone) {
  EXPECT_EQ(read({"--help"}).what, request::help);
  EXPECT_EQ(read({"-h"}).what, request::help);
  EXPECT_EQ(read({"--version"}).what, request::version);
  EXPECT_EQ(read({"--help", "prog.c"}).what, request::usage);
  EXPECT_EQ(read({"prog.c", "--version"}).what, request::usage);
  EXPECT_EQ(read({"-o", "out.qsc", "-h"}).what, request::usage);
}

TEST(readcommandline, UsageErrors) {
  const std::vector<std::vector<const char*>> cases = {
      {},
      {"a.c", "b.c"},
      {"-o"},
      {"prog.c", "-o"},
      {"-o", "out.qsc"},
      {"-o", "a.qsc", "-o", "b.qsc", "prog.c"},
      {"-o", "a.qsc", "prog.c", "-o", "a.qsc"},
      {"-o", "out.qsc", "a.c", "b.c"},
      {"-o", "out.qsc", "-", "prog.c"},
      {"-"},
      {"--", "-"},
      {"-o", "-", "-o", "-", "prog.c"},
      {"-o", "-"},
      {"-x"},
      {"-x", "prog.c"},
      {"-oout.qsc", "prog.c"},
      {"--output", "out.qsc", "prog.c"},
      {"--"},
      {"-o", "out.qsc", "--"},
      {"--", "a.c", "b.c"},
  };
  for (const auto& args : cases) {
    std::string shown;
    for (const char* arg : args) shown += std::string(arg) + " ";
    EXPECT_EQ(read(args).what, request::usage) << shown;
  }
}

}  // namespace
}  // namespace brelt
