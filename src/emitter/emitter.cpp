#include "emitter/emitter.hpp"

#include <charconv>
#include <initializer_list>
#include <span>
#include <vector>

#include "model/lines.hpp"

namespace brelt {

scriptwriter* yyout = nullptr;

namespace {

void put(std::string_view text) {
  if (yyout != nullptr) yyout->put(text);
}

// The script's lines are mapped to source lines (a line map is wanted).
bool keepsorigins() { return yyout != nullptr && yyout->keepsorigins(); }

// The source line of the script line written next.
void from(int32_t sourceline) {
  if (yyout != nullptr) yyout->origin(sourceline);
}

void putnumber(int32_t value) {
  char digits[32];  // generous: the bounds warning cannot see that 11 will do
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  put(std::string_view(digits, static_cast<std::size_t>(end - digits)));
}

std::string_view nameof(const treenode& scope) {
  return scope.name ? std::string_view(*scope.name) : std::string_view();
}


constexpr std::string_view blanks = "                                                                "
                                     "                                                                ";

// A text of the source can hold line breaks of its own (an increment whose
// name and operator stand on two lines, a declared name that took one in):
// every script line it makes comes from the same source line.
void continued(int32_t sourceline, std::string_view text) {
  if (!keepsorigins()) return;
  for (std::size_t at = text.find('\n'); at != std::string_view::npos; at = text.find('\n', at + 1))
    yyout->origin(sourceline);
}

// Which pieces of a line are texts of the source, one bit each from the
// first: only those can hold a line break of their own, so only those are
// searched for one when the lines are mapped (the keywords and operators
// around them were searched too: tiny 10 MB with a line map, 35.7 million
// instructions in the searches, 24.8 so; bench/DEVICES.md).
using sourcepieces = unsigned;
constexpr sourcepieces nosourcepiece = 0;

// One line: the indentation of its level, the pieces and a newline. The
// emitter writes millions of lines, so a line that fits the buffer is
// copied straight into it.
void line(int32_t sourceline, int32_t level, std::initializer_list<std::string_view> pieces,
          sourcepieces fromsource = ~nosourcepiece) {
  if (yyout == nullptr) return;
  yyout->origin(sourceline);
  if (fromsource != nosourcepiece && yyout->keepsorigins()) {
    sourcepieces which = fromsource;
    for (const std::string_view piece : pieces) {
      if ((which & 1) != 0) continued(sourceline, piece);
      which >>= 1;
    }
  }
  const std::size_t indentation = level > 0 ? 2 * static_cast<std::size_t>(level) : 0;
  std::size_t size = indentation + 1;
  for (const std::string_view piece : pieces) size += piece.size();
  char* at = indentation <= blanks.size() ? yyout->room(size) : nullptr;
  if (at == nullptr) {
    indent(level);
    for (const std::string_view piece : pieces) put(piece);
    put("\n");
    return;
  }
  copyshort(at, blanks.data(), indentation);
  at += indentation;
  for (const std::string_view piece : pieces) {
    copyshort(at, piece.data(), piece.size());
    at += piece.size();
  }
  *at = '\n';
}

// keyword, a blank and the condition; a condition left empty in the source
// (for (;;)) is always true.
void condition(int32_t level, std::string_view keyword, const commandnode& node) {
  line(node.line, level, {keyword, " ", node.text ? node.text.view() : "true"}, 0b100);
}

// C repeats while its condition holds, the script's until stops when its
// condition holds, so the condition is negated around its unaltered text.
void until(int32_t level, const commandnode& node) {
  if (node.text) {
    line(node.line, level, {"until not ( ", node.text.view(), " )"}, 0b010);
  } else {
    line(node.line, level, {"until false"}, nosourcepiece);
  }
}

void statement(int32_t level, const commandnode& node, int32_t sourceline) {
  if (node.text) line(sourceline, level, {node.text.view()}, 0b1);
}

void returnline(int32_t level, const commandnode& node, std::string_view function) {
  if (node.text) line(node.line, level, {function, " := ", node.text.view()}, 0b101);
  line(node.line, level, {function == "main" ? "halt" : "exit"}, nosourcepiece);
}

// The lines of the loops open around the command being written, for a
// for loop's step, which is written at the loop's end but read on its first
// line. Kept only where the script's lines are mapped.
class openloops {
 public:
  explicit openloops(bool kept) : kept_(kept) {}
  void open(int32_t sourceline) {
    if (kept_) lines_.push_back(sourceline);
  }
  /// The line of the innermost loop, which closes; 0 when unknown.
  int32_t close() {
    if (!kept_ || lines_.empty()) return 0;
    const int32_t innermost = lines_.back();
    lines_.pop_back();
    return innermost;
  }

 private:
  bool kept_;
  std::vector<int32_t> lines_;
};

// A branch closer followed by another branch of the same chain only closes
// the level; the chain's last closer writes its single endif.
bool chaincontinues(const commandlist& commands, std::size_t at) {
  if (at + 1 >= commands.size()) return false;
  const int32_t next = commands[at + 1].type;
  return next == ELSETYPE || next == ELSEIFTYPE;
}

}  // namespace

void indent(int32_t count) {
  constexpr int32_t perput = static_cast<int32_t>(blanks.size() / 2);
  for (; count > 0; count -= perput)
    put(blanks.substr(0, 2 * static_cast<std::size_t>(count < perput ? count : perput)));
}

namespace {

// The slot of scope in root, for the lines recorded for it; -1 when it is
// not there. The emitter's own calls pass the slot they write.
int32_t slotin(const treenode& scope) {
  for (std::size_t i = 0; i < root.size(); ++i)
    if (root[i].get() == &scope) return static_cast<int32_t>(i);
  return -1;
}

void symtable(const treenode& scope, int32_t slot) {
  const bool mapped = keepsorigins();
  const std::span<const int32_t> lines = mapped ? variablelinesof(slot) : std::span<const int32_t>();
  for (std::size_t i = 0; i < scope.symbols().size(); ++i) {
    const symbolentry& entry = scope.symbols()[i];
    const int32_t sourceline = i < lines.size() ? lines[i] : 0;
    if (mapped) from(sourceline);
    put("var ");
    put(entry.name);
    continued(sourceline, entry.name);
    put(" ");
    put(typeword(entry.type));
    if (entry.arraysize != 0) {
      put(" array(1..");
      putnumber(entry.arraysize);
      put(")");
    }
    put("\n");
  }
}

void header(const treenode& function, int32_t slot) {
  const bool procedure = function.returntype == VOIDCODE;
  const int32_t sourceline = keepsorigins() ? sourcelinesof(slot).name : 0;
  if (keepsorigins()) from(sourceline);
  put(procedure ? "procedure " : "function ");
  put(nameof(function));
  continued(sourceline, nameof(function));
  if (!function.arguments().empty()) {
    put(" (");
    for (std::size_t i = 0; i < function.arguments().size(); ++i) {
      if (i > 0) put(", ");
      put(function.arguments()[i].name);
      continued(sourceline, function.arguments()[i].name);
      put(" ");
      put(typeword(function.arguments()[i].type));
    }
    put(")");
  }
  if (!procedure) {
    put(" : ");
    put(typeword(function.returntype));
  }
  put("\n");
}

}  // namespace

void outputsymtable(const treenode& scope) { symtable(scope, keepsorigins() ? slotin(scope) : -1); }

void outputfunctionheader(const treenode& function) { header(function, keepsorigins() ? slotin(function) : -1); }

void outputcommandlist(const treenode& scope, int32_t index) {
  const bool inroot = index >= 0 && index < static_cast<int32_t>(root.size()) && root[index];
  const std::string_view function = nameof(inroot ? *root[index] : scope);
  const commandlist& commands = scope.commands();
  openloops loops(keepsorigins());
  int32_t level = 1;
  for (std::size_t i = 0; i < commands.size(); ++i) {
    const commandnode& node = commands[i];
    switch (node.type) {
      case ASSIGNMENTTYPE:
      case FORTYPE: statement(level, node, node.line); break;
      case RETURNTYPE: returnline(level, node, function); break;
      case IFTYPE: condition(level++, "if", node); break;
      case ELSEIFTYPE: condition(level++, "elseif", node); break;
      case ELSETYPE: line(node.line, level++, {"else"}, nosourcepiece); break;
      case CLOSEIFTYPE:
      case CLOSEELSEIFTYPE:
        --level;
        if (!chaincontinues(commands, i)) line(node.line, level, {"endif"}, nosourcepiece);
        break;
      case CLOSEELSETYPE: line(node.line, --level, {"endif"}, nosourcepiece); break;
      case WHILETYPE:
        loops.open(node.line);
        condition(level++, "while", node);
        break;
      case CLOSEWHILETYPE:
        loops.close();
        line(node.line, --level, {"wend"}, nosourcepiece);
        break;
      case CLOSEFORTYPE:
        statement(level, node, loops.close());
        line(node.line, --level, {"wend"}, nosourcepiece);
        break;
      case DOTYPE: line(node.line, level++, {"repeat"}, nosourcepiece); break;
      case CLOSEDOTYPE: until(--level, node); break;
      default: break;  // not a node type: nothing to write
    }
  }
}

void outputglobals() {
  if (root.empty() || !root[0]) return;
  symtable(*root[0], 0);
  const int32_t main = findfunction("main");
  if (main > 0) symtable(*root[main], main);
}

void outputfunction(int32_t slot) {
  if (slot <= 0 || slot >= scopecount() || !root[slot]) return;
  const treenode& function = *root[slot];
  // Names are unique in a parsed model; the scan is for a hand-built one.
  const scopelines lines = keepsorigins() ? sourcelinesof(slot) : scopelines{};
  if (function.name == "main" && findfunction("main") == slot) {
    from(lines.body);
    put("begin\n");
    outputcommandlist(function, slot);
    from(lines.end);
    put("end\n");
    return;
  }
  header(function, slot);
  symtable(function, slot);
  from(lines.body);
  put("begin\n");
  outputcommandlist(function, slot);
  from(lines.end);
  from(lines.end);  // the blank line after it
  put("pend\n\n");
}

void outputfunctions() {
  const int32_t main = findfunction("main");
  for (int32_t i = 1; i < scopecount(); ++i)
    if (i != main) outputfunction(i);
  if (main > 0) outputfunction(main);
}

}  // namespace brelt
