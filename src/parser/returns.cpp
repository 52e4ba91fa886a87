// The one porting check that reads the model: a function of a type other
// than void whose end can be reached without a return, which the script then
// leaves without a value. The command list is flat, each block between an
// opening node and its closing one: one pass pairs them, and the walk then
// steps over a block at once, so the check is linear in the function's
// length however deep its blocks nest.
#include <cstdint>
#include <string_view>
#include <vector>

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

// For each opening node, the index of its closing node (size() when it has
// none); other nodes' entries are unused. Kept from function to function, so
// that it grows to the longest one only.
std::vector<uint32_t> closers;
std::vector<uint32_t> unclosed;

void pairblocks(const commandlist& commands) {
  const auto size = static_cast<uint32_t>(commands.size());
  if (closers.size() < size) closers.resize(size);
  unclosed.clear();
  for (uint32_t j = 0; j < size; ++j) {
    const int32_t type = commands[j].type;
    if (opens(type)) {
      closers[j] = size;
      unclosed.push_back(j);
    } else if (closes(type) && !unclosed.empty()) {
      closers[unclosed.back()] = j;
      unclosed.pop_back();
    }
  }
}

// The closing node of the block that opens at i (size() when it has none).
std::size_t closerof(std::size_t i) { return closers[i]; }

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
    std::size_t close = closerof(i);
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
          close = closerof(branch);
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

// A function whose last command is a return, outside every block, never
// runs past its end: the walk would stop at that return, if not before. The
// return is outside every block when each block that opens is closed.
bool endsinreturn(const commandlist& commands) {
  if (commands.empty() || commands.back().type != RETURNTYPE) return false;
  std::size_t depth = 0;
  for (const commandnode& node : commands) {
    if (opens(node.type)) {
      ++depth;
    } else if (closes(node.type) && depth > 0) {
      --depth;
    }
  }
  return depth == 0;
}

}  // namespace

void checkreturn(const treenode& function) {
  if (function.returntype == VOIDCODE || !checkon(msg::missingreturn)) return;
  const commandlist& commands = function.commands();
  if (endsinreturn(commands)) return;
  pairblocks(commands);
  if (!runsthrough(commands, 0, commands.size())) return;
  // Said at the closing brace, the token the scanner read last.
  const sourceplace place = placenow != nullptr ? placenow() : sourceplace{};
  sayat(place, nullptr, msg::missingreturn, function.name.view());
}

}  // namespace brelt::parsing
