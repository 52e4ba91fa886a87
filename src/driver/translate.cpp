#include "driver/translate.hpp"

#include <new>

#include "base/fatal.hpp"
#include "base/lasttoken.hpp"
#include "base/linecount.hpp"
#include "base/messages.hpp"
#include "base/records.hpp"
#include "diagnostics/dumps.hpp"
#include "model/lines.hpp"
#include "model/tree.hpp"
#include "parser/parser.hpp"
#include "parser/stream.hpp"
#include "scanner/scanner.hpp"

namespace brelt {

int checkforvoidmain() {
  // A function name is defined once, and a main that is not void is
  // refused when it is declared: the one main found is the one to check.
  const int32_t main = findfunction("main");
  return main > 0 && root[main]->returntype == VOIDCODE ? 1 : 0;
}

void resetstate() {
  killtree();
  resetstream();
  resetparser();
  scanbegin({});
  yyout = nullptr;
}

namespace {

// The spools of the run, and the slots written to them.
const spools* spooling = nullptr;
int32_t spooledbelow = 1;  // every function in a slot below was written
bool mainspooled = false;

void spoolfunction(int32_t slot) {
  const treenode& function = *root[slot];
  const bool main = function.name == "main";  // a name is defined once
  yyout = main ? &spooling->main : &spooling->functions;
  outputfunction(slot);
  yyout = nullptr;
  mainspooled = mainspooled || main;
  spooledbelow = slot + 1;
}

// The script from what the spools hold and the functions still in the model.
void assemble(scriptwriter& out) {
  out.append(spooling->functions);
  const int32_t main = findfunction("main");
  for (int32_t i = spooledbelow; i < scopecount(); ++i)
    if (i != main) outputfunction(i);
  if (mainspooled) {
    out.append(spooling->main);
  } else {
    outputfunction(main);
  }
}

// The phases after the files are open; any fatal exit unwinds out of here.
int phases(std::string_view source, scriptwriter& out) {
  scanbegin(source);
  setupparsetree();
  if (yyparse() != 1) {
    say(msg::failureparsing, linecount);
    say(msg::lasttoken, lasttokentext().data());
    return 1;
  }
  if (!checkforvoidmain()) {
    say(msg::nomain);
    return 1;
  }
  yyout = &out;
  outputglobals();
  if (spooling != nullptr) {
    assemble(out);
  } else {
    outputfunctions();
  }
  return 0;
}

}  // namespace

int translate(std::string_view source, scriptwriter& out, bool keepmodel, const spools* early) {
  const messagelinescope lines;
  resetstate();
  spooling = early;
  keepsourcelines = out.keepsorigins();
  if (early != nullptr && out.keepsorigins()) {
    early->functions.keeporigins();
    early->main.keeporigins();
  }
  spooledbelow = 1;
  mainspooled = false;
  functionfinished = early != nullptr ? spoolfunction : nullptr;
  int status;
  try {
    status = phases(source, out);
  } catch (const fatalexit& exit) {
    if (exit.dumpsymbols) printsymboltable();
    status = exit.status;
  } catch (const std::bad_alloc&) {
    const int32_t reached = linecount;
    resetstate();  // gives the memory back before reporting
    linecount = reached;  // the line of the report
    status = memfailure();
  }
  functionfinished = nullptr;
  spooling = nullptr;
  keepsourcelines = false;
  if (!keepmodel) resetstate();
  return status;
}

}  // namespace brelt
