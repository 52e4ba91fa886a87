#include "dumps/dumps.hpp"

#include <string_view>
#include <vector>

#include "base/messages.hpp"
#include "model/tree.hpp"

namespace brelt {

namespace {

// "scope -- type size name", shared by the variable and parameter dumps. The
// scope is "global" when it has no name, whatever its slot.
void printentries(const treenode& scope, const symboltable& table) {
  const std::string_view owner = scope.name ? std::string_view(*scope.name) : "global";
  for (const symbolentry& entry : table) {
    say(msg::entryline, owner, typeword(entry.type), entry.arraysize,
        entry.name.empty() ? std::string_view("NULL!") : std::string_view(entry.name));
  }
}

void printtables(message<> header, const symboltable& (treenode::*table)() const) {
  say(header);
  for (int32_t i = 0; i < scopecount(); ++i)
    if (root[i]) printentries(*root[i], ((*root[i]).*table)());
}

}  // namespace

void printsymboltable() { printtables(msg::symbolsheader, &treenode::symbols); }

void printarglist() { printtables(msg::argumentsheader, &treenode::arguments); }

void printcommandlist() {
  for (int32_t i = 0; i < scopecount(); ++i) {
    if (!root[i]) continue;
    const treenode& scope = *root[i];
    // Here slot 0 decides "global"; a function without a name prints as a
    // C library prints a missing string.
    std::string_view owner = "global";
    if (i != 0) owner = scope.name ? std::string_view(*scope.name) : "(null)";
    say(msg::commandlistheader, owner);
    for (const commandnode& node : scope.commands()) {
      const char* type = node.type >= 0 && node.type < 14 ? texttypes[node.type] : "?";
      say(msg::commandline, node.line, type, node.text ? node.text.view() : std::string_view("NULL"));
    }
  }
}

}  // namespace brelt
