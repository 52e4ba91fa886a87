// Fuzz target: the driver on real files. The fuzzer's bytes choose an
// argument list, the state of the files it names (a source, an old output,
// a link, a directory, a missing folder) and the source text; the run goes
// in-process in a scratch folder, standard input and output put on files of
// their own. Every run must hold: status 0 exactly when the output holds the
// script the same source translates to in memory; any other status leaves
// every file as it was; no temporary file is ever left, in the folder or in
// the temporary folder; a usage error or --help touches nothing.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "driver/commandline.hpp"
#include "driver/outfile.hpp"
#include "driver/run.hpp"
#include "translation/translate.hpp"
#include "emitter/scriptwriter.hpp"
#include "testing.hpp"

namespace {

namespace fs = std::filesystem;

void check(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "broken: %s\n", what);
  std::abort();
}

// The words argument lists are made of.
constexpr const char* words[] = {"prog.c", "-o", "out.qsc", "-", "--", "link.qsc", "dir",
                                 "missing/x.qsc", "prog.qsc", "-h", "--version", "other.c",
                                 "dangling.qsc", "./prog.c", "-x", ""};
constexpr std::size_t wordcount = sizeof words / sizeof words[0];

// What a file of the scratch folder is before the run.
enum class state : uint8_t { absent, old, link, dangling, directory };

struct folder {
  fs::path root;
  fs::path temporary;  // TMPDIR of the runs: must stay empty
  // Gone with the fuzzer, which ends by exit() when its runs or its time
  // are over; a crash keeps it, for a look at what the run left.
  ~folder() {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
};

folder& scratch() {
  static folder made = [] {
    const char* tmpdir = std::getenv("TMPDIR");
    std::string name = std::string(tmpdir != nullptr && tmpdir[0] != '\0' ? tmpdir : "/tmp") +
                       "/brelt-driverfuzz-XXXXXX";
    check(mkdtemp(name.data()) != nullptr, "a scratch folder");
    const fs::path root(name);
    fs::create_directory(root / "tmp");
    setenv("TMPDIR", (root / "tmp").c_str(), 1);
    return folder{root, root / "tmp"};  // made in place: no copy removes it
  }();
  return made;
}

using snapshot = std::map<std::string, std::string>;

// Every entry under the work folder: its kind and content.
snapshot take(const fs::path& work) {
  snapshot found;
  for (const auto& entry : fs::recursive_directory_iterator(work)) {
    const std::string name = entry.path().lexically_relative(work).string();
    if (entry.is_symlink()) {
      found[name] = "link:" + fs::read_symlink(entry.path()).string();
    } else if (entry.is_directory()) {
      found[name] = "dir";
    } else {
      std::ifstream in(entry.path(), std::ios::binary);
      found[name] = "file:" + std::string(std::istreambuf_iterator<char>(in), {});
    }
  }
  return found;
}

void write(const fs::path& file, std::string_view text) {
  std::ofstream(file, std::ios::binary) << text;
}

void lay(const fs::path& path, state kind) {
  switch (kind) {
    case state::absent: break;
    case state::old: write(path, "an earlier file\n"); break;
    case state::link: fs::create_symlink("target.txt", path); break;
    case state::dangling: fs::create_symlink("nowhere/none", path); break;
    case state::directory: fs::create_directory(path); break;
  }
}

// Puts a file's descriptor in place of fd for as long as it lives.
class redirected {
 public:
  redirected(int fd, const fs::path& file, int flags) : fd_(fd), saved_(dup(fd)) {
    const int opened = open(file.c_str(), flags | O_CLOEXEC, 0644);
    check(opened >= 0 && saved_ >= 0, "a stream redirected");
    dup2(opened, fd);
    close(opened);
  }
  ~redirected() {
    dup2(saved_, fd_);
    close(saved_);
  }
  redirected(const redirected&) = delete;
  redirected& operator=(const redirected&) = delete;

 private:
  int fd_;
  int saved_;
};

std::string contents(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const folder& place = scratch();
  const fs::path work = place.root / "work";
  fs::remove_all(work);
  fs::create_directory(work);

  // The first bytes: how many arguments and which, then each file's state.
  const std::size_t argc = data[0] % 5;
  if (size < 1 + argc + 3) return 0;
  std::vector<std::string> args;
  for (std::size_t i = 0; i < argc; ++i) args.emplace_back(words[data[1 + i] % wordcount]);
  const uint8_t* states = data + 1 + argc;
  const std::string_view source(reinterpret_cast<const char*>(states + 3), size - (1 + argc + 3));
  const auto stateof = [&](int which) { return static_cast<state>(states[which] % 5); };
  write(work / "prog.c", source);
  write(work / "target.txt", "the link's target\n");
  lay(work / "out.qsc", stateof(0));
  lay(work / "prog.qsc", stateof(1));
  lay(work / "link.qsc", states[2] % 2 ? state::link : state::dangling);
  lay(work / "dangling.qsc", state::dangling);
  fs::create_directory(work / "dir");

  std::vector<const char*> argv;
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  const brelt::request command = brelt::readcommandline({argv.data(), argv.size()});
  const snapshot before = take(work);

  // What the source translates to in memory.
  int wanted;
  std::string script;
  {
    brelt::testing::capture quiet;
    brelt::scriptwriter inmemory;
    wanted = brelt::translate(source, inmemory);
    script = inmemory.buffered();
  }

  int status = -1;
  const fs::path standardout = place.root / "stdout";
  {
    const fs::path cwd = fs::current_path();
    fs::current_path(work);
    const redirected in(STDIN_FILENO, work / "prog.c", O_RDONLY);
    const redirected out(STDOUT_FILENO, standardout, O_WRONLY | O_CREAT | O_TRUNC);
    brelt::testing::capture messages;
    if (command.what == brelt::request::translate) status = brelt::translatefile(command);
    fs::current_path(cwd);
  }

  const snapshot after = take(work);
  for (const auto& [name, what] : after)
    check(name.find(".tmp-") == std::string::npos, "no temporary file left in the folder");
  check(fs::is_empty(place.temporary), "no file left in the temporary folder");
  if (command.what != brelt::request::translate) {
    check(after == before, "a usage error or --help changes no file");
    return 0;
  }
  const std::string outname =
      command.outname ? *command.outname : brelt::getoutfilename(command.source);
  if (status != 0) {
    check(after == before, "a failed run changes no file");
    check(contents(standardout).empty() || outname != "-", "a failed run writes no script");
    return 0;
  }
  check(wanted == 0, "status 0 only for a source that translates");
  if (outname == "-") {
    check(contents(standardout) == script, "-o - writes the script to standard output");
    check(after == before, "-o - changes no file");
    return 0;
  }
  // The output holds the script (a link to a file is replaced by it) and
  // nothing else changed.
  snapshot expected = before;
  std::string name = fs::path(outname).lexically_normal().string();
  expected[name] = "file:" + script;
  if (after != expected) {
    for (const auto& [file, what] : after)
      if (expected[file] != what) std::fprintf(stderr, "%s: [%.60s] [%.60s]\n", file.c_str(), what.c_str(), expected[file].c_str());
  }
  check(after == expected, "status 0: the output holds the script, nothing else changed");
  return 0;
}
