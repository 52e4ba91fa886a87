#include "translation/inmemory.hpp"

#include "emitter/scriptwriter.hpp"
#include "translation/translate.hpp"

namespace brelt {

translation inmemory(std::string_view source) {
  translation result;
  messagelist said;
  {
    const messagesinkscope use(said);
    scriptwriter script;  // in memory
    script.keeporigins();
    result.status = translate(source, script);
    if (result.status == 0) {
      result.script.assign(script.buffered());
      result.lines = script.origins();
    }
  }
  result.messages = said.messages();
  return result;
}

}  // namespace brelt
