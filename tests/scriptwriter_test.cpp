// The buffered writer the script goes through: flushes, failures, and the
// spools appended to an output of every kind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "emitter/filecopy.hpp"
#include "emitter/scriptwriter.hpp"

namespace brelt {
namespace {

// A temporary file, read back whole.
class tempfile {
 public:
  tempfile() : fd_(mkstemp(path_)) {}
  ~tempfile() {
    if (fd_ >= 0) close(fd_);
    unlink(path_);
  }
  int fd() const { return fd_; }
  const char* path() const { return path_; }
  std::string content() const {
    std::string all;
    char block[65536];
    for (off_t at = 0;;) {
      const ssize_t got = pread(fd_, block, sizeof block, at);
      if (got <= 0) return all;
      all.append(block, static_cast<std::size_t>(got));
      at += got;
    }
  }

 private:
  char path_[32] = "/tmp/emitter_testXXXXXX";
  int fd_;
};

TEST(scriptwriter, WritesEverythingWhateverTheFlushPoint) {
  std::vector<std::string> pieces = {"var x integer\n", "", "begin\n", std::string(3u << 20, 'z'), "end\n"};
  std::string expected;
  for (const std::string& piece : pieces) expected += piece;
  expected += '!';
  for (const std::size_t flushat : {std::size_t{1}, std::size_t{7}, std::size_t{1} << 20,
                                    std::size_t{8} << 20}) {
    SCOPED_TRACE(flushat);
    tempfile file;
    ASSERT_GE(file.fd(), 0);
    scriptwriter out(file.fd(), flushat);
    for (const std::string& piece : pieces) {
      out.put(piece);
      EXPECT_LT(out.buffered().size(), flushat);
    }
    out.put('!');
    EXPECT_TRUE(out.flush());
    EXPECT_FALSE(out.failed());
    EXPECT_TRUE(out.buffered().empty());
    EXPECT_EQ(file.content(), expected);
  }
}

TEST(scriptwriter, WritesIntoAPipe) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  {
    scriptwriter out(ends[1], 4);
    out.put("repeat\n");
    out.put('x');
    EXPECT_LT(out.buffered().size(), 4u);  // never up to the flush point
    EXPECT_TRUE(out.flush());
  }
  close(ends[1]);
  std::string got;
  char block[64];
  for (ssize_t n; (n = read(ends[0], block, sizeof block)) > 0;) got.append(block, n);
  close(ends[0]);
  EXPECT_EQ(got, "repeat\nx");
}

TEST(scriptwriter, InMemoryKeepsEverything) {
  scriptwriter out;
  out.put(std::string(3u << 20, 'a'));
  out.put('b');
  EXPECT_EQ(out.buffered().size(), (3u << 20) + 1);
  EXPECT_TRUE(out.flush());
  EXPECT_EQ(out.buffered().size(), (3u << 20) + 1);
}

// --check's writer: never more than one buffer held, never a failure, and a
// spool of the same kind appends nothing.
TEST(scriptwriter, NowhereHoldsOneBufferAtMost) {
  scriptwriter out(scriptwriter::nowhere, 1 << 10);
  for (const std::size_t size : {std::size_t{10}, std::size_t{3} << 10, std::size_t{1} << 20}) {
    out.put(std::string(size, 'a'));
    EXPECT_LT(out.buffered().size(), std::size_t{1} << 10);
  }
  scriptwriter spooled(scriptwriter::nowhere, 1 << 10);
  spooled.put(std::string(5000, 'f'));
  appendwritten(out, spooled);
  EXPECT_LT(out.buffered().size(), std::size_t{1} << 10);
  EXPECT_TRUE(out.flush());
  EXPECT_TRUE(out.buffered().empty());
  EXPECT_FALSE(out.failed());
}

// A twin of /dev/full made in a scratch folder (every write fails with
// ENOSPC), open for writing; -1 where device nodes cannot be made (not root).
class fulldevice {
 public:
  fulldevice() {
    if (mkdtemp(folder_) == nullptr) return;
    node_ = std::string(folder_) + "/full";
    if (mknod(node_.c_str(), S_IFCHR | 0600, makedev(1, 7)) == 0) fd_ = open(node_.c_str(), O_WRONLY);
  }
  ~fulldevice() {
    if (fd_ >= 0) close(fd_);
    unlink(node_.c_str());
    rmdir(folder_);
  }
  fulldevice(const fulldevice&) = delete;
  fulldevice& operator=(const fulldevice&) = delete;
  int fd() const { return fd_; }

 private:
  char folder_[32] = "/tmp/scriptwriter_testXXXXXX";
  std::string node_;
  int fd_ = -1;
};

TEST(scriptwriter, AFailedWriteIsRemembered) {
  const fulldevice device;
  const int full = device.fd();
  if (full < 0) GTEST_SKIP() << "no device node can be made here (not root)";
  {
    scriptwriter out(full, 1 << 20);
    out.put("small");
    EXPECT_FALSE(out.failed());  // not written out yet
    EXPECT_FALSE(out.flush());
    EXPECT_TRUE(out.failed());
  }
  {
    scriptwriter out(full, 4);
    out.put("begin\n");  // reaches the flush point
    EXPECT_TRUE(out.failed());
    out.put("end\n");
    out.put('x');
    EXPECT_EQ(out.buffered(), "");  // dropped
    EXPECT_FALSE(out.flush());
  }
}

// An output a spool is appended to, of one of the kinds the writer meets,
// and what reached it in the end.
enum class outkind { memory, file, appending, pipe };

class appendtarget {
 public:
  explicit appendtarget(outkind kind) : kind_(kind) {
    if (kind == outkind::file) fd_ = file_.fd();
    if (kind == outkind::appending) fd_ = open(file_.path(), O_WRONLY | O_APPEND);
    if (kind == outkind::pipe && pipe(ends_) == 0) {
      fd_ = ends_[1];
      reader_ = std::thread([this] {
        char block[65536];
        for (ssize_t n; (n = read(ends_[0], block, sizeof block)) > 0;) piped_.append(block, n);
      });
    }
  }
  appendtarget(const appendtarget&) = delete;
  appendtarget& operator=(const appendtarget&) = delete;
  int fd() const { return fd_; }
  /// Everything written, once out is done with it.
  std::string written(const scriptwriter& out) {
    switch (kind_) {
      case outkind::memory: return std::string(out.buffered());
      case outkind::appending: close(fd_); [[fallthrough]];
      case outkind::file: return file_.content();
      case outkind::pipe:
        close(ends_[1]);
        reader_.join();
        close(ends_[0]);
        return piped_;
    }
    return {};
  }

 private:
  outkind kind_;
  tempfile file_;
  int fd_ = -1;
  int ends_[2] = {-1, -1};
  std::thread reader_;
  std::string piped_;
};

// A spool appended to an output, with a part before and after: copied by
// the kernel between two files, else read through the output's buffer (an
// output in memory, one opened for appending, a pipe), or taken from the
// spool's memory; a flush point below the spool's size makes both writers
// flush on the way.
TEST(scriptwriter, AppendsASpool) {
  std::string spooled;
  for (int i = 0; spooled.size() < (600u << 10); ++i) spooled += "line " + std::to_string(i) + "\n";
  constexpr std::size_t small = 4096, large = std::size_t{1} << 20;
  const struct {
    bool spoolinfile;
    outkind into;
    std::size_t flushat;
  } cases[] = {
      {false, outkind::memory, small},    {false, outkind::memory, large},
      {false, outkind::file, small},      {false, outkind::file, large},
      {false, outkind::appending, small}, {false, outkind::appending, large},
      {false, outkind::pipe, small},      {false, outkind::pipe, large},
      {true, outkind::memory, small},     {true, outkind::memory, large},
      {true, outkind::file, small},       {true, outkind::file, large},  // copy_file_range
      {true, outkind::appending, small},  {true, outkind::appending, large},
      {true, outkind::pipe, small},       {true, outkind::pipe, large},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "spool in a file " << c.spoolinfile << ", into "
                                    << static_cast<int>(c.into) << ", flush at " << c.flushat);
    tempfile spoolfile;
    scriptwriter spool(c.spoolinfile ? spoolfile.fd() : -1, c.flushat);
    spool.put(spooled);
    appendtarget target(c.into);
    scriptwriter out(target.fd(), c.flushat);
    out.put("before\n");
    appendwritten(out, spool);
    out.put("after\n");
    EXPECT_TRUE(out.flush());
    const std::string got = target.written(out);
    EXPECT_TRUE(got == "before\n" + spooled + "after\n") << got.size() << " bytes";
  }
}

TEST(scriptwriter, TakenOriginsFollowTheOnesBefore) {
  // Fewer lines taken than held, and more (a spool's, kept where they lie).
  for (const int taken : {1, 5000}) {
    scriptwriter out, from;
    out.keeporigins();
    from.keeporigins();
    std::vector<int32_t> expected;
    for (int32_t line = 1; line <= 100; ++line) {
      out.origin(line);
      expected.push_back(line);
    }
    for (int32_t line = 0; line < taken; ++line) {
      from.origin(1000 + line);
      expected.push_back(1000 + line);
    }
    out.takeorigins(from);
    EXPECT_EQ(out.origins(), expected) << taken << " taken";
    EXPECT_TRUE(from.origins().empty());
  }
}

TEST(scriptwriter, AFailedSpoolFailsTheOutput) {
  const fulldevice device;
  const int full = device.fd();
  if (full < 0) GTEST_SKIP() << "no device node can be made here (not root)";
  scriptwriter spool(full, 4);
  spool.put("begin\n");
  scriptwriter out;
  appendwritten(out, spool);
  EXPECT_TRUE(out.failed());
}

TEST(scriptwriter, AClosedDescriptorFails) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  close(ends[0]);
  close(ends[1]);
  scriptwriter out(ends[1], 1 << 20);
  out.put("x");
  EXPECT_FALSE(out.flush());
}

}  // namespace
}  // namespace brelt
