// Fuzz target: the symbol tables, driven the way the block parser drives them
// (functions appended one after another; variables declared in the global
// scope or the newest function, parameters in the newest function), and
// compared at every step with the plain scans over every scope that the
// language's rules describe. The real tables answer from hash indexes; any
// difference in a stored name, a warning, a duplicate stop or a lookup is a
// fault of one of them.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "base/messages.hpp"
#include "base/fatal.hpp"
#include "translation/translate.hpp"
#include "model/symbols.hpp"
#include "model/tree.hpp"
#include "scanner/scanner.hpp"

namespace {

using namespace brelt;

void check(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "broken: %s\n", what);
  std::abort();
}

// The reference scans take most of the time and say nothing about the tables'
// own paths, so they are left out of the coverage the fuzzer steers by.
#define UNCOVERED __attribute__((no_sanitize("coverage")))

UNCOVERED bool samefolded(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The reference: every scope's two tables, searched front to back.
struct entry {
  std::string name;
  int32_t type;
};
struct scope {
  std::vector<entry> tables[2];  // variables, parameters
};
std::vector<scope> scopes;

UNCOVERED bool existsoutsidelast(std::string_view name) {
  for (std::size_t i = 0; i + 1 < scopes.size(); ++i)
    for (const auto& table : scopes[i].tables)
      for (const entry& e : table)
        if (samefolded(e.name, name)) return true;
  return false;
}

UNCOVERED int32_t firsttype(std::string_view name) {
  for (const scope& s : scopes)
    for (const auto& table : s.tables)
      for (const entry& e : table)
        if (samefolded(e.name, name)) return e.type;
  return -1;
}

// The name a declaration is stored under, and the warnings on the way.
std::string freename(std::string name, std::string& warnings) {
  bool renamed = false;
  while (existsoutsidelast(name)) {
    warnings += std::to_string(linecount) + ": WARNING: variable " + name +
                " already exists (outside this scope).\nattempting to rename to \"" + name + "_\"!\n";
    if (!renamed)
      warnings += "FAIR WARNING: brelt can't track this perfectly.  it might be better to rename one instance.\n";
    renamed = true;
    name += '_';
  }
  return name;
}

// A short name from a small alphabet, so that names meet often, in either case.
std::string takename(const uint8_t*& p, const uint8_t* end) {
  static constexpr char letters[] = "aAbB_x";
  std::string name;
  const std::size_t length = p < end ? 1 + *p++ % 3 : 1;
  for (std::size_t i = 0; i < length; ++i) name += letters[p < end ? *p++ % 6 : 0];
  if (name[0] == '_') name[0] = 'c';
  return name;
}

// The message streams, gathered into a string that each step takes in turn.
std::string said;

ssize_t gather(void*, const char* text, std::size_t length) {
  said.append(text, length);
  return static_cast<ssize_t>(length);
}

std::string takesaid() {
  std::fflush(msgout);
  std::string text;
  text.swap(said);
  return text;
}

// One declaration in both; false when it ended the run (a duplicate).
bool declare(int32_t slot, int kind, int32_t type, const std::string& name) {
  std::string warnings;
  const std::string stored = freename(name, warnings);
  std::vector<entry>& table = scopes[slot].tables[kind];
  bool duplicate = false;
  for (const entry& e : table) duplicate = duplicate || e.name == stored;
  varscope = slot;
  bool ended = false;
  try {
    addtosymboltable(*root[slot], kind, type, 0, name);
  } catch (const fatalexit& exit) {
    check(exit.status == 1, "a duplicate ends the run with status 1");
    ended = true;
  }
  const std::string messages = takesaid();
  check(ended == duplicate, "a name repeated in its own table, and only that, ends the run");
  check(messages.starts_with(warnings), "the same renaming warnings");
  if (ended) return false;
  check(messages == warnings, "nothing but the warnings");
  const auto& real = kind == 0 ? root[slot]->symbols() : root[slot]->arguments();
  check(!real.empty() && real.back().name == stored && real.back().type == type, "the same stored name");
  table.push_back({stored, type});
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, std::size_t size) {
  static std::FILE* messages = fopencookie(nullptr, "w", {nullptr, gather, nullptr, nullptr});
  msgout = errout = messages;
  resetstate();
  maxwarnings = 0;  // the reference says every warning: no bound on them
  setupparsetree();
  scopes.assign(1, scope{});
  const uint8_t* p = bytes;
  const uint8_t* end = bytes + size;
  bool running = true;
  // The reference scans every scope for every question, and a name met in
  // many scopes is renamed once per scope: a few hundred steps find what
  // more would, in reasonable time.
  for (int steps = 0; running && p < end && steps < 400; ++steps) {
    const uint8_t op = *p++;
    const std::string name = takename(p, end);
    const int32_t type = op >> 5;  // 0 to 7, a type code
    switch (op % 8) {
      case 0:  // a function is defined: the newest scope
        addnewtreenode();
        root.back()->name = "f" + std::to_string(nooffuncs);
        scopes.emplace_back();
        break;
      case 1:
      case 2:  // a variable of the newest function (or a global before any function)
        running = declare(nooffuncs - 1, 0, type, name);
        break;
      case 3:  // a global, also after functions
        running = declare(0, 0, type, name);
        break;
      case 4:  // a parameter of the newest function
        if (nooffuncs > 1) running = declare(nooffuncs - 1, 1, type, name);
        break;
      case 5:
        check(checksymboltable(name) == firsttype(name), "the same type for a name");
        break;
      default:
        check(variableexists(name) == (existsoutsidelast(name) ? 1 : 0), "the same answer: exists outside");
        break;
    }
  }
  resetstate();
  takesaid();
  msgout = stdout;
  errout = stderr;
  return 0;
}
