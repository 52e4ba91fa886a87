#include "translation/translate.hpp"

#include <new>

#include "base/fatal.hpp"
#include "base/lasttoken.hpp"
#include "base/linecount.hpp"
#include "base/messages.hpp"
#include "base/records.hpp"
#include "base/warnings.hpp"
#include "dumps/dumps.hpp"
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
  resetwarningcount();
}

namespace {

// Parses the source and writes the script; any fatal exit unwinds out of here.
int parseandwrite(std::string_view source, scriptwriter& out, spool* early) {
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
  // -Werror: a warning said fails the run as an error would.
  if (warningsaserrors() > 0) {
    say(msg::warningsareerrors);
    return 1;
  }
  yyout = &out;
  outputglobals();
  if (early != nullptr) {
    early->assemble(out);
  } else {
    outputfunctions();
  }
  return 0;
}

}  // namespace

int translate(std::string_view source, scriptwriter& out, bool keepmodel, spool* early) {
  const messagelinescope lines;
  resetstate();
  keeporigins = out.keepsorigins();
  if (early != nullptr) early->start(out.keepsorigins());
  int status;
  try {
    status = parseandwrite(source, out, early);
  } catch (const fatalexit& exit) {
    if (exit.dumpsymbols) printsymboltable();
    status = exit.status;
  } catch (const std::bad_alloc&) {
    const int32_t reached = linecount;
    const int64_t unprinted = warningsnotprinted();
    resetstate();  // gives the memory back before reporting
    linecount = reached;  // the line of the report
    skipwarnings(unprinted);
    status = memfailure();
  }
  if (early != nullptr) early->stop();
  keeporigins = false;
  saywarningsnotprinted();
  if (!keepmodel) resetstate();
  return status;
}

}  // namespace brelt
