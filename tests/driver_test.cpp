// The driver's pieces that the golden cases cannot isolate: the output name
// and the temporary output file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "driver/outfile.hpp"
#include "testing.hpp"

namespace brelt {
namespace {

namespace fs = std::filesystem;

// Everything from the first ".c" on is replaced, so "prog.cpp" and "/abs/x.c.c" lose their whole
// ending. Only the last path component is searched: "my.code/prog" keeps its folder. Case counts,
// so "prog.C" just gets ".qsc" added.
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

class tempfolder : public ::testing::Test {
 protected:
  void SetUp() override {
    // A writable array, because mkdtemp puts the folder's real name in place of the X's.
    char name[] = "/tmp/brelt-driver-XXXXXX";
    folder = mkdtemp(name);
  }
  void TearDown() override { fs::remove_all(folder); }
  std::string path(const char* name) const { return (folder / name).string(); }
  static std::string contents(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static void write(const std::string& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
  }
  // Counts names in the folder, so an open file without a name does not show.
  std::size_t entries() const {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), {}));
  }
  fs::path folder;
};

TEST_F(tempfolder, CommitReplacesTheOutputAndKeepsItsPermissions) {
  const std::string out = path("prog.qsc");
  write(out, "earlier");
  // Set with chmod, which the umask does not alter, so the mode compared at the end is exactly
  // this one.
  chmod(out.c_str(), 0640);
  {
    outfile file;
    ASSERT_TRUE(file.open(out));
    EXPECT_EQ(entries(), 1u);  // the script's file has no name until the commit
    EXPECT_EQ(contents(out), "earlier");
    // The :: picks the system call; a plain write here would be the fixture's own helper.
    ASSERT_EQ(::write(file.fd(), "new\n", 4), 4);
    ASSERT_TRUE(file.commit());
  }
  EXPECT_EQ(contents(out), "new\n");
  EXPECT_EQ(entries(), 1u);
  struct stat info;
  ASSERT_EQ(stat(out.c_str(), &info), 0);
  // The mask removes the file type, which st_mode holds together with the permission bits.
  EXPECT_EQ(info.st_mode & 07777, 0640u);
}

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
  // This object is still alive at the checks below, so it is discard and not the destructor that
  // must have cleaned up.
  outfile again;
  ASSERT_TRUE(again.open(path("fresh.qsc")));
  again.discard();
  EXPECT_FALSE(fs::exists(path("fresh.qsc")));
  EXPECT_EQ(entries(), 1u);
}

TEST_F(tempfolder, NoOutputWhereItCannotBeCreated) {
  fs::create_directory(path("dir.qsc"));
  outfile file;
  // The name is taken by a folder here; in the next call the parent folder does not exist. The one
  // entry counted afterwards is dir.qsc itself.
  EXPECT_FALSE(file.open(path("dir.qsc")));
  EXPECT_FALSE(file.open(path("missing/prog.qsc")));
  EXPECT_EQ(entries(), 1u);
}

TEST_F(tempfolder, AnOutputNameNearTheLengthLimitStillWorks) {
  // Linux file systems commonly allow 255 bytes in a name, so a temporary name made by adding a
  // suffix of two or more characters would fail here.
  const std::string name = std::string(250, 'p') + ".qsc";  // 254 characters: no room for a suffix
  outfile file;
  ASSERT_TRUE(file.open(path(name.c_str())));
  ASSERT_TRUE(file.commit());
  EXPECT_TRUE(fs::exists(path(name.c_str())));
  EXPECT_EQ(entries(), 1u);
}

}  // namespace
}  // namespace brelt
