// The driver's pieces that the golden cases cannot isolate: the output name,
// the temporary output file, and repeated in-process translations.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "driver/outfile.hpp"
#include "driver/translate.hpp"
#include "testing.hpp"

namespace brelt {
namespace {

namespace fs = std::filesystem;

// The search covers the last path component only and is case-sensitive, and everything from the
// match on is replaced: prog.cpp gives prog.qsc and x.c.c gives x.qsc. Without a match the ending
// is appended, as for prog.C.
TEST(getoutfilename, ReplacesTheFirstDotCOfTheFileName) {
  const struct {
    const char* source;
    const char* output;
  } cases[] = {
      {"prog.c", "prog.qsc"},         {"prog", "prog.qsc"},
      {"prog.cpp", "prog.qsc"},       {"a.b.c", "a.b.qsc"},
      {"prog.C", "prog.C.qsc"},       {"dir/prog.c", "dir/prog.qsc"},
      {"my.code/prog.c", "my.code/prog.qsc"}, {"my.code/prog", "my.code/prog.qsc"},
      {"/abs/x.c.c", "/abs/x.qsc"},   {".c", ".qsc"},
      {"", ".qsc"},
  };
  for (const auto& c : cases) EXPECT_EQ(getoutfilename(c.source), c.output) << c.source;
}

// Gives each test a new, empty folder and removes it afterwards, so that counting the entries
// shows whether a stray file was left.
class tempfolder : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char name[] = "/tmp/brelt-driver-XXXXXX";
    folder = mkdtemp(name);
  }
  void TearDown() override { fs::remove_all(folder); }
  std::string path(const char* name) const { return (folder / name).string(); }
  // A file that cannot be opened reads as an empty string, so a missing file and an empty one look
  // the same here.
  static std::string contents(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // The temporary stream closes at the end of the statement, so the text is in the file on return.
  // Inside the fixture this name hides the system call, which the tests therefore write as
  // ::write.
  static void write(const std::string& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
  }
  std::size_t entries() const {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), {}));
  }
  fs::path folder;
};

TEST_F(tempfolder, CommitReplacesTheOutputAndKeepsItsPermissions) {
  const std::string out = path("prog.qsc");
  write(out, "earlier");
  // Set explicitly, because the mode of a newly created file depends on the umask of the process.
  chmod(out.c_str(), 0640);
  {
    // The block ends the life of file before the checks below, so they see the folder as both
    // commit and the destructor leave it.
    outfile file;
    ASSERT_TRUE(file.open(out));
    EXPECT_EQ(entries(), 1u);  // the script's file has no name until the commit
    EXPECT_EQ(contents(out), "earlier");
    ASSERT_EQ(::write(file.fd(), "new\n", 4), 4);
    ASSERT_TRUE(file.commit());
  }
  EXPECT_EQ(contents(out), "new\n");
  EXPECT_EQ(entries(), 1u);
  struct stat info;
  ASSERT_EQ(stat(out.c_str(), &info), 0);
  // The mask keeps the permission bits and drops the file type, which st_mode also holds.
  EXPECT_EQ(info.st_mode & 07777, 0640u);
}

// Covers both ways to give up an output: destroying the object without a commit, and calling
// discard. The earlier script must survive the first, and the second must not create its file.
TEST_F(tempfolder, ADiscardedOutputLeavesNothingBehind) {
  const std::string out = path("prog.qsc");
  write(out, "earlier");
  {
    outfile file;
    ASSERT_TRUE(file.open(out));
    ASSERT_EQ(::write(file.fd(), "half", 4), 4);
  }  // destroyed without commit: a failed run
  EXPECT_EQ(contents(out), "earlier");
  EXPECT_EQ(entries(), 1u);
  outfile again;
  ASSERT_TRUE(again.open(path("fresh.qsc")));
  again.discard();
  EXPECT_FALSE(fs::exists(path("fresh.qsc")));
  EXPECT_EQ(entries(), 1u);
}

// A folder already has the first name, and the second lies in a folder that does not exist. The
// one entry counted at the end is dir.qsc itself.
TEST_F(tempfolder, NoOutputWhereItCannotBeCreated) {
  fs::create_directory(path("dir.qsc"));
  outfile file;
  EXPECT_FALSE(file.open(path("dir.qsc")));
  EXPECT_FALSE(file.open(path("missing/prog.qsc")));
  EXPECT_EQ(entries(), 1u);
}

TEST_F(tempfolder, AnOutputNameNearTheLengthLimitStillWorks) {
  // Common Linux file systems allow 255 bytes per name, so a temporary name made by adding a
  // suffix of two or more characters to this one would fail.
  const std::string name = std::string(250, 'p') + ".qsc";  // 254 characters: no room for a suffix
  outfile file;
  ASSERT_TRUE(file.open(path(name.c_str())));
  ASSERT_TRUE(file.commit());
  EXPECT_TRUE(fs::exists(path(name.c_str())));
  EXPECT_EQ(entries(), 1u);
}

// The translator keeps state in globals such as the line count, so a run that left some behind
// would change the next. Run 0 records script and messages; runs 1 and 2 must repeat them.
TEST(translate, ASecondRunStartsLikeTheFirst) {
  const std::string source =
      "bool done;\nvoid f() { int i; }\nvoid main()\n{\n  int i;\n  if (!done) i++;\n}\n";
  std::string first, firstmessages;
  for (int run = 0; run < 3; ++run) {
    testing::capture streams;
    scriptwriter script;
    ASSERT_EQ(translate(source, script), 0);
    if (run == 0) {
      first = script.buffered();
      firstmessages = streams.out();
    }
    EXPECT_EQ(script.buffered(), first);
    EXPECT_EQ(streams.out(), firstmessages);
  }
  // Makes sure that the equal scripts are real output and not three empty ones.
  EXPECT_NE(first.find("if not done"), std::string::npos);
}

// Functions written to spools as soon as they are complete give the script,
// the messages and the status of a translation that keeps them all.
TEST(translate, SpooledFunctionsChangeNothing) {
  const char* const sources[] = {
      "void main() { }",
      "int f(int a) { return a; }\nvoid main() { int m; m = f(1); }\nvoid g() { while (x) x--; }\n",
      "void main() { m = 1; }\nint m;\nvoid g() { int m; }\nchar h() { bool b; b = !m; return b; }\n",
      "void f() { int i; }\nif (q) ;\nint i;\nvoid main() { i = 1; }\nvoid k() { int i; }\n",
      "void f() { x = 1; }\nvoid g() { }\n",                           // no main
      "void f() { x = 1; }\nvoid main() { }\nvoid g() { x = ; \n",    // the parse fails late
      "void f() { if (c) { int g() { x = 1; } } }\nvoid main() { }\n",  // a function inside one
      "void f() { int i; }\nvoid g() { int i; }\nvoid g() { }\n",    // defined twice
      // finished functions with parameters only, variables only, neither and
      // both, in the dump of a late error
      "int f(int a) { }\nvoid g() { x = 1; }\nvoid h() { int v; v = 2; }\n"
      "int k(int p, char q) { int r; }\nvoid main() { int r; int r; }\n",
  };
  for (const char* source : sources) {
    SCOPED_TRACE(source);
    // Index 0 holds the run without a spool and index 1 the run with one.
    std::string messages[2], errors[2], scripts[2];
    int statuses[2];
    for (int spooled = 0; spooled < 2; ++spooled) {
      testing::capture streams;
      scriptwriter script;
      // Created anew for each run, so no function spooled for one source can reach the next.
      spool early;
      statuses[spooled] = translate(source, script, false, spooled ? &early : nullptr);
      messages[spooled] = streams.out();
      errors[spooled] = streams.err();
      scripts[spooled] = script.buffered();
    }
    EXPECT_EQ(statuses[1], statuses[0]);
    EXPECT_EQ(messages[1], messages[0]);
    EXPECT_EQ(errors[1], errors[0]);
    EXPECT_EQ(scripts[1], scripts[0]);
  }
}

TEST(translate, Statuses) {
  const struct {
    const char* source;
    int status;
  } cases[] = {
      {"void main() { }", 0},
      {"", 1},                       // no main
      {"void main() { x = 1;", 1},   // the parse fails
      {"x = 1;", 1},                 // a parse-error exit
      {"int x; int x;", 1},          // declared twice in one table
  };
  for (const auto& c : cases) {
    testing::capture streams;
    scriptwriter script;
    EXPECT_EQ(translate(c.source, script), c.status) << c.source;
  }
  // A fatal condition must come back as status 2 instead of ending the process, or the checks
  // below would not run. The error stream is compared whole, so nothing else may be printed there.
  std::string huge = "void main() { x = " + std::string(8192, 'a') + "; }";
  testing::capture streams;
  scriptwriter script;
  EXPECT_EQ(translate(huge, script), 2);
  EXPECT_EQ(streams.err(), "token too large, exceeds YYLMAX\n");
}

}  // namespace
}  // namespace brelt
