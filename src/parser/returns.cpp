// The one porting check that reads the model: a function of a type other
// than void whose end can be reached without a return, which the script then
// leaves without a value. The command list is flat, each block between an
// opening node and its closing one, so the walk counts the nesting.
#include <string_view>

#include "base/messages.hpp"
#include "base/warnings.hpp"
#include "model/tree.hpp"
#include "parser/internal.hpp"

namespace brelt::parsing {

namespace {

bool opens(int32_t type) {
  return type == IFTYPE || type == ELSEIFTYPE || type == ELSETYPE || type == WHILETYPE || type == DOTYPE;
}
bool closes(int32_t type) {
  return type == CLOSEIFTYPE || type == CLOSEELSEIFTYPE || type == CLOSEELSETYPE || type == CLOSEWHILETYPE ||
         type == CLOSEFORTYPE || type == CLOSEDOTYPE;
}

// The closing node of the block that opens at i (size() when it has none).
std::size_t closerof(const commandlist& commands, std::size_t i) {
  int depth = 0;
  for (std::size_t j = i; j < commands.size(); ++j) {
    if (opens(commands[j].type)) ++depth;
    if (closes(commands[j].type) && --depth == 0) return j;
  }
  return commands.size();
}

// A loop condition that never fails: none (for (;;)), 1 or true. The
// language has no break, so such a loop ends only by a return.
bool endless(const commandnode& node) {
  if (!node.text) return true;
  const std::string_view condition = node.text.view();
  return condition == "1" || condition == "true";
}

// Whether control can run from the command at from past the one before to.
bool runsthrough(const commandlist& commands, std::size_t from, std::size_t to) {
  for (std::size_t i = from; i < to;) {
    const int32_t type = commands[i].type;
    if (type == RETURNTYPE) return false;
    if (!opens(type)) {
      ++i;
      continue;
    }
    std::size_t close = closerof(commands, i);
    if (close >= to) return true;  // cut off: not a list the parser completed
    if (type == IFTYPE) {
      // The chain: each branch, and whether an else ends it.
      bool branchruns = false;
      bool haselse = false;
      std::size_t branch = i;
      for (;;) {
        branchruns = runsthrough(commands, branch + 1, close) || branchruns;
        haselse = haselse || commands[branch].type == ELSETYPE;
        const std::size_t next = close + 1;
        if (next < to && commands[close].type != CLOSEELSETYPE &&
            (commands[next].type == ELSEIFTYPE || commands[next].type == ELSETYPE)) {
          branch = next;
          close = closerof(commands, branch);
          if (close >= to) return true;
          continue;
        }
        break;
      }
      if (haselse && !branchruns) return false;
    } else if (type == WHILETYPE && endless(commands[i])) {
      return false;
    } else if (type == DOTYPE && !runsthrough(commands, i + 1, close)) {
      return false;  // the body runs at least once
    }
    i = close + 1;
  }
  return true;
}

}  // namespace

void checkreturn(const treenode& function) {
  if (function.returntype == VOIDCODE || !checkon(msg::missingreturn)) return;
  const commandlist& commands = function.commands();
  if (!runsthrough(commands, 0, commands.size())) return;
  // Said at the closing brace, the token the scanner read last.
  const sourceplace place = placenow != nullptr ? placenow() : sourceplace{};
  sayat(place, nullptr, msg::missingreturn, function.name.view());
}

}  // namespace brelt::parsing
