// Fuzz target: a whole translation in-process, from the fuzzer's bytes as the
// source text to the script, with both message streams captured in memory.
// Beyond the sanitizers it checks what every run must hold: a status of 0, 1
// or 2, a message for every failure; for every success a model whose blocks
// all nest and a script equal to that model written out the plain way; the
// same result when the same source is translated again (so no state leaks
// from one run into the next), also with each function written out as soon
// as it is complete, and the same script when the source moves down a line;
// and, with a sink of records installed, nothing printed, brelt's own output
// made of the records' texts, each record one GNU line and valid JSON; and a
// line map of one source line per script line, each a line of the source,
// the same when spooled, each one further down when the source is; and under
// -Wall the same status and script.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/fatal.hpp"
#include "base/messages.hpp"
#include "base/options.hpp"
#include "base/warnings.hpp"
#include "base/records.hpp"
#include "driver/diagnosticsformats.hpp"
#include "translation/translate.hpp"
#include "emitter/emitter.hpp"
#include "model/tree.hpp"
#include "scanner/scanner.hpp"
#include "scanner/tokens.hpp"
#include "testing.hpp"

namespace {

using brelt::testing::capture;

struct outcome {
  int status = 0;
  std::string messages;
  std::string errors;
  std::string script;
  bool operator==(const outcome&) const = default;
};

// keepmodel leaves the model of the run standing for checkmodel(); spooled
// writes each function out as soon as it is complete, as for a large file.
outcome translateonce(std::string_view source, bool keepmodel = false, bool spooled = false) {
  capture streams;
  brelt::scriptwriter script;
  brelt::spool early;
  outcome result;
  result.status = brelt::translate(source, script, keepmodel, spooled ? &early : nullptr);
  result.messages = streams.out();
  result.errors = streams.err();
  result.script = script.buffered();
  return result;
}

bool endswith(const std::string& text, std::string_view tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// A broken promise is reported the way the sanitizers report theirs.
void check(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "broken: %s\n", what);
  std::abort();
}

// A function's command list nests: every block opened is closed by its own
// closer, inner blocks first (the emitter relies on it for the indentation).
void checknesting(const brelt::commandlist& commands) {
  using namespace brelt;
  std::vector<int32_t> closers;  // the closer each open block waits for
  for (std::size_t i = 0; i < commands.size(); ++i) {
    const int32_t type = commands[i].type;
    switch (type) {
      case IFTYPE: closers.push_back(CLOSEIFTYPE); break;
      case ELSEIFTYPE: closers.push_back(CLOSEELSEIFTYPE); break;
      case ELSETYPE: closers.push_back(CLOSEELSETYPE); break;
      case DOTYPE: closers.push_back(CLOSEDOTYPE); break;
      case FORTYPE:
        check(i + 1 < commands.size() && commands[i + 1].type == WHILETYPE, "a for loop's test follows its start");
        break;
      case WHILETYPE:
        closers.push_back(i > 0 && commands[i - 1].type == FORTYPE ? CLOSEFORTYPE : CLOSEWHILETYPE);
        break;
      case CLOSEIFTYPE:
      case CLOSEELSEIFTYPE:
      case CLOSEELSETYPE:
      case CLOSEWHILETYPE:
      case CLOSEFORTYPE:
      case CLOSEDOTYPE:
        check(!closers.empty() && closers.back() == type, "a block is closed by its own closer");
        closers.pop_back();
        break;
      default:
        check(type == ASSIGNMENTTYPE || type == RETURNTYPE, "a known node type");
    }
  }
  check(closers.empty(), "every block of a function is closed");
}

// The script a model stands for, written the plain way, line by line from
// the layout rules, to compare with what the emitter wrote.
namespace reference {

using namespace brelt;

void variables(const treenode& scope, std::string& out) {
  for (const symbolentry& entry : scope.symbols()) {
    out += "var " + std::string(entry.name) + " " + typenames[entry.type];
    if (entry.arraysize != 0) out += " array(1.." + std::to_string(entry.arraysize) + ")";
    out += "\n";
  }
}

void header(const treenode& function, std::string& out) {
  out += (function.returntype == 0 ? "procedure " : "function ") + std::string(*function.name);
  if (!function.arguments().empty()) {
    out += " (";
    for (std::size_t i = 0; i < function.arguments().size(); ++i) {
      if (i > 0) out += ", ";
      out += std::string(function.arguments()[i].name) + " " + typenames[function.arguments()[i].type];
    }
    out += ")";
  }
  if (function.returntype != 0) out += std::string(" : ") + typenames[function.returntype];
  out += "\n";
}

void commands(const treenode& function, std::string& out) {
  const auto& list = function.commands();
  int level = 1;
  const auto line = [&](const std::string& text) { out += std::string(2 * std::max(level, 0), ' ') + text + "\n"; };
  const auto text = [&](const commandnode& node) { return std::string(node.text.view()); };
  const auto cond = [&](const commandnode& node) { return node.text ? text(node) : std::string("true"); };
  for (std::size_t i = 0; i < list.size(); ++i) {
    const commandnode& node = list[i];
    const bool chained = i + 1 < list.size() && (list[i + 1].type == ELSETYPE || list[i + 1].type == ELSEIFTYPE);
    switch (node.type) {
      case ASSIGNMENTTYPE:
      case FORTYPE: if (node.text) line(text(node)); break;
      case RETURNTYPE:
        if (node.text) line(std::string(*function.name) + " := " + text(node));
        line(*function.name == "main" ? "halt" : "exit");
        break;
      case IFTYPE: line("if " + cond(node)); ++level; break;
      case ELSEIFTYPE: line("elseif " + cond(node)); ++level; break;
      case ELSETYPE: line("else"); ++level; break;
      case CLOSEIFTYPE:
      case CLOSEELSEIFTYPE: --level; if (!chained) line("endif"); break;
      case CLOSEELSETYPE: --level; line("endif"); break;
      case WHILETYPE: line("while " + cond(node)); ++level; break;
      case CLOSEWHILETYPE: --level; line("wend"); break;
      case CLOSEFORTYPE: if (node.text) line(text(node)); --level; line("wend"); break;
      case DOTYPE: line("repeat"); ++level; break;
      case CLOSEDOTYPE: --level; line(node.text ? "until not ( " + text(node) + " )" : "until false"); break;
    }
  }
}

std::string script() {
  std::string out;
  std::size_t main = 0;
  for (std::size_t i = 1; i < root.size(); ++i)
    if (*root[i]->name == "main") main = i;
  variables(*root[0], out);
  variables(*root[main], out);
  for (std::size_t i = 1; i < root.size(); ++i) {
    if (i == main) continue;
    header(*root[i], out);
    variables(*root[i], out);
    out += "begin\n";
    commands(*root[i], out);
    out += "pend\n\n";
  }
  out += "begin\n";
  commands(*root[main], out);
  return out + "end\n";
}

}  // namespace reference

// After a successful run, with its model still standing: every function's
// blocks nest, and the script is the one the model stands for.
void checkmodel(const std::string& script) {
  using namespace brelt;
  check(root.size() == static_cast<std::size_t>(nooffuncs), "one slot per scope");
  for (std::size_t i = 1; i < root.size(); ++i) checknesting(root[i]->commands());
  check(reference::script() == script, "the script is the one its model stands for");
}

// The same translation into a sink of records: what brelt's own format
// printed is exactly the records' texts, stream by stream, and every record
// makes one GNU line and one line of valid JSON, whatever the source holds.
void checkrecords(std::string_view source, const outcome& first) {
  brelt::messagelist found;
  {
    capture streams;
    const brelt::messagesinkscope use(found);
    brelt::scriptwriter script;
    check(brelt::translate(source, script) == first.status, "a sink of records changes no status");
    check(streams.out().empty() && streams.err().empty(), "nothing is printed while a sink is installed");
  }
  std::string out, err;
  const auto take = [&](const brelt::storedmessage& m) {
    (m.toerr ? err : out) += m.text;
    const std::string line = brelt::gnuline(m.record(), "prog.c");
    check(line.find('\n') == line.size() - 1, "a GNU line is one line");
  };
  for (const brelt::storedmessage& m : found.messages()) {
    take(m);
    for (const brelt::storedmessage& note : m.notes) take(note);
    check(nlohmann::json::accept(brelt::jsonline(m, "prog.c")), "a JSON line is valid JSON");
  }
  check(out == first.messages && err == first.errors, "brelt's own format prints the records' texts");
}

// Under -Wall the porting checks add messages only (the same status and
// script), each record still one GNU line and valid JSON with its columns in
// order.
void checkwall(std::string_view source, const outcome& first) {
  brelt::messagelist found;
  brelt::warnings.all();
  {
    capture streams;
    const brelt::messagesinkscope use(found);
    brelt::scriptwriter script;
    const int status = brelt::translate(source, script);
    check(status == first.status && script.buffered() == first.script, "-Wall changes no status and no script");
  }
  brelt::warnings = brelt::warningsettings{};
  for (const brelt::storedmessage& m : found.messages()) {
    const brelt::messagerecord record = m.record();
    check(record.column >= 0 && (record.endcolumn == 0 || record.endcolumn >= record.column),
          "a record's columns are in order");
    const std::string line = brelt::gnuline(record, "prog.c");
    check(line.find('\n') == line.size() - 1, "a GNU line is one line, also under -Wall");
    check(nlohmann::json::accept(brelt::jsonline(m, "prog.c")), "a JSON line is valid JSON, also under -Wall");
  }
}

// The script's line map, with the run's script; spooled as for a large file.
std::pair<std::string, std::vector<int32_t>> mapped(std::string_view source, bool spooled) {
  capture streams;
  brelt::scriptwriter script;
  script.keeporigins();
  brelt::spool early;
  brelt::translate(source, script, false, spooled ? &early : nullptr);
  return {std::string(script.buffered()), script.origins()};
}

void checklinemap(std::string_view source, const outcome& first) {
  const auto [script, lines] = mapped(source, false);
  check(script == first.script, "keeping the line map changes no script");
  check(lines.size() == static_cast<std::size_t>(std::count(script.begin(), script.end(), '\n')),
        "one source line per script line");
  const auto sourcelines = static_cast<int32_t>(std::count(source.begin(), source.end(), '\n')) + 1;
  for (const int32_t line : lines) check(line >= 1 && line <= sourcelines, "every script line maps to a source line");
  check(mapped(source, true).second == lines, "a spooled translation maps the same way");
  std::vector<int32_t> below = mapped("\n" + std::string(source), false).second;
  for (int32_t& line : below) --line;
  check(below == lines, "a blank first line moves every mapped line one down");
}

// A name declared in d scopes is renamed once per earlier scope, with a
// warning each time and a name one character longer each time: d^3 / 6
// characters of warnings, as the language's renaming rule demands (a 64 KB
// source of 3300 functions that each declare "a" writes 12 GB). Such sources
// say nothing new and would only run into the time limit, so they are left
// out: any name declared after a type keyword more often than this.
constexpr int mostdeclarations = 300;

bool renamingblowup(std::string_view source) {
  using namespace brelt;
  static std::FILE* nowhere = std::fopen("/dev/null", "w");
  msgout = errout = nowhere;
  std::unordered_map<std::string, int> declared;
  bool blowup = false;
  try {
    scanbegin(source);
    for (int32_t code, last = 0; !blowup && (code = yylex()) != ENDOFINPUT; last = code) {
      if (code != IDENTIFIER || last != VARTYPE) continue;
      std::string folded(yytext);
      for (char& c : folded) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
      blowup = ++declared[folded] > mostdeclarations;
    }
  } catch (const fatalexit&) {
  }
  resetstate();
  msgout = stdout;
  errout = stderr;
  return blowup;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, std::size_t size) {
  const std::string_view source(reinterpret_cast<const char*>(bytes), size);
  if (renamingblowup(source)) return -1;  // not added to the corpus
  const outcome first = translateonce(source, true);
  check(first.status >= 0 && first.status <= 2, "status is 0, 1 or 2");
  if (first.status == 0) {
    check(first.errors.empty(), "a successful run writes nothing on standard error");
    check(endswith(first.script, "end\n"), "a written script ends with the main block");
    checkmodel(first.script);
    checklinemap(source, first);
  } else {
    check(!first.messages.empty() || !first.errors.empty(), "a failed run says why");
  }
  if (first.status == 2) {
    check(first.errors == "token too large, exceeds YYLMAX\n", "status 2 is the token limit");
    check(size >= 8192, "only a source of 8192 bytes or more has a token that long");
  }
  check(translateonce(source) == first, "the same source translates the same way twice");
  checkrecords(source, first);
  check(translateonce(source, false, true) == first, "functions written out early change nothing");
  checkwall(source, first);
  // Line numbers show only in messages: a blank line in front changes
  // neither the status nor a single byte of the script.
  const outcome shifted = translateonce("\n" + std::string(source));
  check(shifted.status == first.status && shifted.script == first.script,
        "a blank first line changes nothing but line numbers");
  // -frename-uses changes names and the form of negations, never a line:
  // a script of either run has the same lines (it may succeed where the
  // cascade of underscores met a name of the same table).
  brelt::renameuses = true;
  const outcome followed = translateonce(source);
  brelt::renameuses = false;
  check(followed.status >= 0 && followed.status <= 2, "status is 0, 1 or 2 with -frename-uses");
  if (first.status == 0 && followed.status == 0) {
    check(std::count(followed.script.begin(), followed.script.end(), '\n') ==
              std::count(first.script.begin(), first.script.end(), '\n'),
          "-frename-uses changes no line of the script");
  }
  return 0;
}
