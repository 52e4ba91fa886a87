#include "lsp/server.hpp"

#include <malloc.h>
#include <signal.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <map>
#include <new>
#include <numeric>
#include <optional>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/records.hpp"
#include "base/warnings.hpp"
#include "lsp/framing.hpp"
#include "lsp/jsonread.hpp"
#include "lsp/names.hpp"
#include "lsp/textlines.hpp"
#include "translation/inmemory.hpp"

namespace brelt::lsp {

namespace {

using json = nlohmann::json;

// JSON-RPC's error codes, and the one of the language server protocol.
enum errorcode : int {
  parseerror = -32700,
  invalidrequest = -32600,
  methodnotfound = -32601,
  invalidparams = -32602,
  internalerror = -32603,
  servernotinitialized = -32002,
  requestfailed = -32803,
};

// A request the server understood but will not carry out; why says why.
struct refused {
  std::string why;
};

constexpr std::string_view showtranslation = "brelt.showTranslation";
// A source that is no program at all (a binary file) gives a message per
// byte: a client gets this many, then one that says how many more there are.
constexpr std::size_t mostdiagnostics = 1000;
// Changes are translated once no more input waits; while it keeps coming,
// no later than this after the first of them.
constexpr std::chrono::milliseconds longestwait{200};
constexpr std::size_t eagernames = std::size_t{8} << 20;

// Parameters that do not fit the method.
struct badparams {
  std::string what;
};

struct document {
  std::string text;
  json version;  // as the client numbered it; null when it gave none
  translation translated;
  // The names of the text and their names in the script: read when first
  // asked for after a translation.
  std::optional<nameindex> names;
  std::vector<std::string> scripted;
};

// Where a message is shown: its translator line, from its start to the end
// of the protocol line that begins there (kept inside the document: a source
// cut short is reported on the line after its end, which is the text's end).
struct span {
  position start;
  position end;
};

std::vector<span> spansof(std::string_view text, const std::vector<storedmessage>& messages) {
  std::vector<translatorplace> places;
  for (const storedmessage& m : messages) {
    places.push_back({m.line, m.column});
    places.push_back({m.line, m.endcolumn > m.column ? m.endcolumn : 0});
  }
  std::vector<std::size_t> offsets = offsetsof(text, places);
  // Without an end of its own a message runs to the end of its line.
  textwalker walk(text);
  std::size_t linestart = std::string_view::npos;
  std::size_t lineend = 0;
  for (std::size_t i = 0; i < messages.size(); ++i) {
    if (places[2 * i + 1].column != 0) continue;
    const std::size_t start = offsets[2 * i];
    if (linestart == std::string_view::npos || start < linestart || start > lineend) lineend = walk.lineend(start);
    linestart = start;
    offsets[2 * i + 1] = lineend;
  }
  const std::vector<position> positions = positionsof(text, offsets);
  std::vector<span> spans(messages.size());
  for (std::size_t i = 0; i < messages.size(); ++i) spans[i] = {positions[2 * i], positions[2 * i + 1]};
  return spans;
}

json rangeof(const span& place) {
  return {{"start", {{"line", place.start.line}, {"character", place.start.character}}},
          {"end", {{"line", place.end.line}, {"character", place.end.character}}}};
}

// The dumps of the model after some errors: lines for a terminal, not
// diagnostics.
bool isdump(msg code) { return formatof(code).dump; }

int severityof(severity level) {
  switch (level) {
    case severity::error: return 1;
    case severity::warning: return 2;
    case severity::note: return 3;
  }
  return 3;
}

constexpr span firstline{};

// A message's text on one line. A message that a dump follows ends with a
// line that introduces it ("printing symboltable:"); the dump is no
// diagnostic, so neither is that line.
std::string textof(const storedmessage& m) {
  const bool dumped = std::any_of(m.notes.begin(), m.notes.end(), [](const storedmessage& n) { return isdump(n.code); });
  std::string_view text = m.text;
  if (dumped) {
    std::string_view body = text;
    while (!body.empty() && body.back() == '\n') body.remove_suffix(1);
    const std::size_t lastline = body.rfind('\n');
    if (lastline != std::string_view::npos && body.back() == ':') text = body.substr(0, lastline + 1);
  }
  messagerecord record = m.record();
  record.text = text;
  return oneline(record);
}

// One diagnostic per message, over the message's line. The notes that say
// more (the last token taken) join its text.
// The names of a document and their names in the script, read once after
// each translation.
void readnames(document& doc) {
  if (doc.names) return;
  doc.names = indexnames(doc.text);
  if (doc.translated.status == 0)
    doc.scripted = scriptnames(*doc.names, doc.translated.script, doc.translated.lines, doc.text);
}

// The word a message quotes between before and after ("variable x inside").
std::string_view quoted(std::string_view text, std::string_view before, std::string_view after) {
  const std::size_t from = text.find(before);
  if (from == std::string_view::npos) return {};
  text.remove_prefix(from + before.size());
  return text.substr(0, text.find(after));
}

// The first declaration of the name a second one repeats in its scope (its
// table: parameters and locals are apart), or null.
const declaration* firstdeclaration(const nameindex& names, std::string_view name) {
  for (std::size_t d = 0; d < names.declarations.size(); ++d) {
    const declaration& first = names.declarations[d];
    if (first.name != name) continue;
    const bool parameter = first.what == declaration::kind::parameter;
    for (std::size_t later = d + 1; later < names.declarations.size(); ++later) {
      const declaration& again = names.declarations[later];
      if (again.name == name && again.owner == first.owner &&
          (again.what == declaration::kind::parameter) == parameter && again.what != declaration::kind::function)
        return &first;
    }
  }
  return nullptr;
}

// One diagnostic per message, over the message's place (its line, or from
// its column to its end). The notes that say more (the last token taken)
// join its text; a second declaration points to the first.
json diagnosticof(const std::string& uri, document& doc, const storedmessage& m, const span& place) {
  std::string text = textof(m);
  for (const storedmessage& note : m.notes)
    if (!isdump(note.code)) text.append("\n").append(oneline(note.record()));
  json diagnostic = {{"range", rangeof(place)},
                     {"severity", severityof(m.level)},
                     {"code", std::string(codeof(m.code))},
                     {"source", "brelt"},
                     {"message", text}};
  if (m.code == msg::declaredtwice) {
    readnames(doc);
    if (const declaration* first = firstdeclaration(*doc.names, quoted(m.text, "variable: ", " inside"))) {
      const std::vector<position> at = positionsof(doc.text, {first->begin, first->end});
      diagnostic["relatedInformation"] = json::array(
          {{{"location", {{"uri", uri}, {"range", rangeof({at[0], at[1]})}}}, {"message", "first declared here"}}});
    }
  }
  return diagnostic;
}

json diagnostics(const std::string& uri, document& doc) {
  const std::vector<storedmessage>& messages = doc.translated.messages;  // no more than are shown
  const std::vector<span> spans = spansof(doc.text, messages);
  json list = json::array();
  for (std::size_t i = 0; i < messages.size(); ++i)
    if (!isdump(messages[i].code)) list.push_back(diagnosticof(uri, doc, messages[i], spans[i]));
  if (doc.translated.dropped > 0) {
    list.push_back({{"range", rangeof(firstline)},
                    {"severity", severityof(severity::note)},
                    {"source", "brelt"},
                    {"message", std::to_string(doc.translated.dropped) + " more messages not shown"}});
  }
  return list;
}

// What is published when even the diagnostics could not be put together.
json memoryfailed() {
  const messageformat& failed = formatof(msg::outofmemory);
  return json::array({{{"range", rangeof(firstline)},
                       {"severity", severityof(failed.level)},
                       {"code", std::string(failed.code)},
                       {"source", "brelt"},
                       {"message", oneline({msg::outofmemory, failed.level, 0, failed.format, failed.toerr})}}});
}

// The version a client gave a document: a number, or none. Anything else is
// not kept (nor copied: a client's value may be nested arbitrarily deep).
json versionof(const json& textdocument) {
  const auto given = textdocument.find("version");
  return given != textdocument.end() && given->is_number_integer() ? *given : json();
}

const json& field(const json& object, const char* name) {
  if (!object.is_object() || !object.contains(name)) throw badparams{std::string("no ") + name + " given"};
  return object.at(name);
}

std::string documenturi(const json& params) {
  const json& uri = field(field(params, "textDocument"), "uri");
  if (!uri.is_string()) throw badparams{"the document's uri is not a string"};
  return uri.get<std::string>();
}

class server {
 public:
  explicit server(int out) : out_(out) {}
  /// Handles one message; false once the server is to end.
  bool handle(std::string_view body);
  /// Answers a message whose frame could not be read.
  void broken(const std::string& problem) { error(nullptr, parseerror, "unreadable message: " + problem); }
  /// Answers a message that the memory did not suffice to handle.
  void outofmemory() { error(nullptr, internalerror, "out of memory"); }
  /// The exit status: 0 once a shutdown was asked for.
  int status() const { return alive_ && shutdown_ ? 0 : 1; }
  /// False once the client can no longer be written to.
  bool alive() const { return alive_; }
  /// Translates every document changed since its last translation and
  /// publishes its diagnostics. Called once no more input waits: a burst of
  /// changes (typing into a large document) is translated once, for its
  /// last text.
  void catchup();
  /// True when a change has waited for its translation longer than a
  /// client should wait for its diagnostics (while more input keeps coming).
  bool overdue() const;

 private:
  void dispatch(const std::string& method, const json& id, bool request, json& params);
  json initialize(const json& params);
  void open(json& params);
  void change(json& params);
  void close(const json& params);
  json hover(const json& params);
  json definition(const json& params);
  json references(const json& params);
  /// Appends the outline to out, as JSON text.
  void symbols(const json& params, std::string& out);
  json rename(const json& params);
  json inlayhints(const json& params);
  json codeactions(const json& params);
  /// The document's names, read now unless they were since its translation.
  document& named(const json& params);
  json execute(const json& params);
  json sourcerange(const json& params);
  json scriptlines(const json& params);
  document& find(const std::string& uri);
  void update(const std::string& uri, document& doc);

  void send(const json& message);
  void reply(const json& id, json result) { send({{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}}); }
  /// A message that is JSON text already.
  void sendtext(std::string_view message) {
    if (alive_ && !writemessage(out_, message)) alive_ = false;
  }
  void error(const json& id, int code, const std::string& text) {
    send({{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", text}}}});
  }
  void notify(const std::string& method, json params) {
    send({{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}});
  }
  /// A line in the client's log: 1 an error, 2 a warning, 3 information.
  void log(int type, const std::string& text) { notify("window/logMessage", {{"type", type}, {"message", text}}); }
  /// Marks a document for translation.
  void stale(const std::string& uri);

  int out_;
  bool alive_ = true;
  bool initialized_ = false;
  bool shutdown_ = false;
  bool exited_ = false;
  bool scriptupdates_ = false;  // brelt/script after every translation
  std::map<std::string, document> documents_;
  std::set<std::string> stale_;  // changed since their last translation
  std::chrono::steady_clock::time_point stalesince_;  // when the first of them changed
};

void server::send(const json& message) {
  // A script copies the source's bytes; any that are not UTF-8 are replaced.
  if (alive_ && !writemessage(out_, message.dump(-1, ' ', false, json::error_handler_t::replace))) alive_ = false;
}

// A request gets a result or an error; a notification gets no answer, not
// even an error.
bool server::handle(std::string_view body) {
  json message;
  try {
    message = readjson(body);
  } catch (const std::bad_alloc&) {
    message = json();  // the partial value's memory back first
    outofmemory();
    return alive_;
  }
  if (message.is_discarded()) {
    error(nullptr, parseerror, "the message is not JSON");
    return alive_;
  }
  if (!message.is_object()) {
    error(nullptr, invalidrequest, "a message is a JSON object");
    return alive_;
  }
  const auto id = message.find("id");
  const bool request = id != message.end();
  if (request && !id->is_number_integer() && !id->is_string()) {
    error(nullptr, invalidrequest, "an id is a number or a string");
    return alive_;
  }
  const auto method = message.find("method");
  if (method == message.end()) {
    // A response to a request of the server's (it sends none), or nonsense.
    if (!request || (!message.contains("result") && !message.contains("error")))
      error(request ? *id : json(), invalidrequest, "a message without a method");
    return alive_;
  }
  static const json noid;
  const json& requestid = request ? *id : noid;
  if (!method->is_string()) {
    if (request) error(requestid, invalidrequest, "the method is not a string");
    return alive_;
  }
  const std::string name = method->get<std::string>();
  json params = json::object();
  if (const auto given = message.find("params"); given != message.end()) params = std::move(*given);
  try {
    dispatch(name, requestid, request, params);
  } catch (const badparams& bad) {
    if (request) error(requestid, invalidparams, bad.what);
  } catch (const json::exception& bad) {
    if (request) error(requestid, invalidparams, std::string("wrong parameters: ") + bad.what());
  } catch (const std::bad_alloc&) {
    if (request) error(requestid, internalerror, "out of memory");
  }
  return alive_ && !exited_;
}

void server::dispatch(const std::string& method, const json& id, bool request, json& params) {
  if (method == "exit") {
    exited_ = true;
    return;
  }
  if (!initialized_ && method != "initialize") {
    if (request) error(id, servernotinitialized, "the server is not initialized yet");
    return;
  }
  if (shutdown_) {
    if (request) error(id, invalidrequest, "the server is shut down");
    return;
  }
  if (request) {
    catchup();  // an answer follows the diagnostics of every change before it
    if (method == "initialize") {
      if (initialized_) {
        error(id, invalidrequest, "the server is initialized already");
        return;
      }
      initialized_ = true;
      reply(id, initialize(params));
    } else if (method == "shutdown") {
      shutdown_ = true;
      reply(id, nullptr);
    } else if (method == "textDocument/hover") {
      reply(id, hover(params));
    } else if (method == "textDocument/definition") {
      reply(id, definition(params));
    } else if (method == "textDocument/references") {
      reply(id, references(params));
    } else if (method == "textDocument/documentSymbol") {
      std::string message = R"({"jsonrpc":"2.0","id":)" + id.dump() + R"(,"result":)";
      symbols(params, message);
      message.append("}");
      sendtext(message);
    } else if (method == "textDocument/rename") {
      try {
        reply(id, rename(params));
      } catch (const refused& no) {
        error(id, requestfailed, no.why);
      }
    } else if (method == "textDocument/inlayHint") {
      reply(id, inlayhints(params));
    } else if (method == "textDocument/codeAction") {
      reply(id, codeactions(params));
    } else if (method == "workspace/executeCommand") {
      reply(id, execute(params));
    } else if (method == "brelt/sourceRange") {
      reply(id, sourcerange(params));
    } else if (method == "brelt/scriptLines") {
      reply(id, scriptlines(params));
    } else {
      error(id, methodnotfound, "no method " + method);
    }
    return;
  }
  if (method == "textDocument/didOpen") {
    open(params);
  } else if (method == "textDocument/didChange") {
    change(params);
  } else if (method == "textDocument/didClose") {
    close(params);
  }
  // Any other notification (initialized, didSave, $/cancelRequest, ...)
  // needs nothing done.
}

json server::initialize(const json& params) {
  // A client that asks for it gets the script after every translation.
  if (const auto options = params.find("initializationOptions"); options != params.end() && options->is_object()) {
    const auto updates = options->find("scriptUpdates");
    scriptupdates_ = updates != options->end() && updates->is_boolean() && updates->get<bool>();
  }
  return {{"capabilities",
           {{"textDocumentSync", {{"openClose", true}, {"change", 2}}},  // changes of ranges
            {"hoverProvider", true},
            {"definitionProvider", true},
            {"referencesProvider", true},
            {"documentSymbolProvider", true},
            {"renameProvider", true},
            {"inlayHintProvider", true},
            {"codeActionProvider", {{"codeActionKinds", {"quickfix"}}}},
            {"executeCommandProvider", {{"commands", {std::string(showtranslation)}}}}}},
          {"serverInfo", {{"name", "brelt"}, {"version", "1.0"}}}};
}

void server::stale(const std::string& uri) {
  if (stale_.empty()) stalesince_ = std::chrono::steady_clock::now();
  stale_.insert(uri);
}

bool server::overdue() const {
  return !stale_.empty() && std::chrono::steady_clock::now() - stalesince_ > longestwait;
}

void server::catchup() {
  while (!stale_.empty()) {
    // Out of the set first: a document whose update runs out of memory is
    // not tried again and again.
    const auto uri = stale_.extract(stale_.begin());
    const auto found = documents_.find(uri.value());
    if (found != documents_.end()) update(uri.value(), found->second);
  }
}

void server::update(const std::string& uri, document& doc) {
  doc.translated = translation();  // the last run's memory back first
  doc.names.reset();
  doc.scripted.clear();
  doc.translated = inmemory(doc.text, mostdiagnostics);
  json params = {{"uri", uri}};
  if (doc.version.is_number_integer()) params["version"] = doc.version;
  try {
    params["diagnostics"] = diagnostics(uri, doc);
  } catch (const std::bad_alloc&) {
    params["diagnostics"] = memoryfailed();
  }
  notify("textDocument/publishDiagnostics", std::move(params));
  if (scriptupdates_) {
    json script = {{"uri", uri}, {"status", doc.translated.status}, {"script", nullptr}, {"lines", nullptr}};
    if (doc.version.is_number_integer()) script["version"] = doc.version;
    if (doc.translated.status == 0) {
      script["script"] = doc.translated.script;
      script["lines"] = doc.translated.lines;
    }
    notify("brelt/script", std::move(script));
  }
  // The names too, while no request waits: the first one after a change
  // need not read them (40 ms for 1 MB; bench/lsp). A document beyond
  // eagernames has them read when asked for: they take 24 bytes a name.
  try {
    if (doc.text.size() <= eagernames) readnames(doc);
  } catch (const std::bad_alloc&) {
    doc.names.reset();
    doc.scripted.clear();
  }
}

void server::open(json& params) {
  const std::string uri = documenturi(params);
  json& item = params.at("textDocument");
  const json& text = field(item, "text");
  if (!text.is_string()) throw badparams{"the document's text is not a string"};
  document& doc = documents_[uri];
  doc.text = std::move(item.at("text").get_ref<std::string&>());  // a document may be large
  doc.version = versionof(item);
  stale(uri);
}

// A place a client gave, as {"line": N, "character": N} from 0.
position positionin(const json& object) {
  const json& line = field(object, "line");
  const json& character = field(object, "character");
  if (!line.is_number_integer() || !character.is_number_integer() || line.get<int64_t>() < 0 ||
      character.get<int64_t>() < 0)
    throw badparams{"a position's line and character are numbers from 0"};
  return {line.get<int64_t>(), character.get<int64_t>()};
}

// Applies one change, the whole text or a range's replacement, in place.
void applychange(std::string& text, json& change) {
  if (!change.is_object() || !change.contains("text") || !change.at("text").is_string())
    throw badparams{"a change without its text"};
  std::string& replacement = change.at("text").get_ref<std::string&>();
  const auto range = change.find("range");
  if (range == change.end()) {
    text = std::move(replacement);  // a document may be large
    return;
  }
  const position start = positionin(field(*range, "start"));
  const position end = positionin(field(*range, "end"));
  if (end.line < start.line || (end.line == start.line && end.character < start.character))
    throw badparams{"a range that ends before it starts"};
  textwalker walk(text);
  const std::size_t from = walk.offsetat(start);
  const std::size_t to = walk.offsetat(end);
  text.replace(from, to - from, replacement);
}

void server::change(json& params) {
  const std::string uri = documenturi(params);
  const auto found = documents_.find(uri);
  if (found == documents_.end()) return;  // never opened: nothing to change
  const json& changes = field(params, "contentChanges");
  if (!changes.is_array()) throw badparams{"the changes are not a list"};
  // In order, each on the text the one before it left. One that cannot be
  // applied leaves the text apart from the client's: the client is told.
  document& doc = found->second;
  doc.version = versionof(field(params, "textDocument"));
  stale(uri);
  try {
    for (json& one : params.at("contentChanges")) applychange(doc.text, one);
  } catch (const badparams& bad) {
    log(1, "brelt: a change of " + uri + " refused (" + bad.what +
               "): the server's text is no longer the editor's; close and open the document again");
  }
}

void server::close(const json& params) {
  const std::string uri = documenturi(params);
  stale_.erase(uri);
  if (documents_.erase(uri) == 0) return;
#ifdef __GLIBC__
  // The freed blocks back to the system: glibc keeps them otherwise, and a
  // large document's translation leaves many (11 MB after 8 MiB of stray
  // characters).
  malloc_trim(0);
#endif
  notify("textDocument/publishDiagnostics", {{"uri", uri}, {"diagnostics", json::array()}});
}

document& server::find(const std::string& uri) {
  const auto found = documents_.find(uri);
  if (found == documents_.end()) throw badparams{"no open document " + uri};
  return found->second;
}

// The script lines a source line became, or none.
std::string scriptof(const document& doc, int64_t line) {
  const std::string& script = doc.translated.script;
  std::string became;
  std::size_t start = 0;
  for (const int32_t from : doc.translated.lines) {
    const std::size_t end = script.find('\n', start);
    if (end == std::string::npos) break;
    if (from == line) became.append(script, start, end + 1 - start);
    start = end + 1;
  }
  return became;
}

std::string_view kindname(declaration::kind what) {
  switch (what) {
    case declaration::kind::global: return "global variable";
    case declaration::kind::function: return "function";
    case declaration::kind::parameter: return "parameter";
    case declaration::kind::local: return "local variable";
  }
  return "";
}

// What a declaration is, in words: "local variable of f".
std::string scopeof(const nameindex& names, const declaration& decl) {
  std::string scope(kindname(decl.what));
  if (decl.owner >= 0) scope.append(" of ").append(names.declarations[static_cast<std::size_t>(decl.owner)].name);
  return scope;
}

// The declaration as written: "int t[4]".
std::string declared(const declaration& decl) {
  std::string text = decl.type + " " + decl.name;
  if (decl.arraysize != 0) text.append("[").append(std::to_string(decl.arraysize)).append("]");
  if (decl.what == declaration::kind::function) text += "()";
  return text;
}

document& server::named(const json& params) {
  document& doc = find(documenturi(params));
  readnames(doc);
  return doc;
}

// The occurrence at the request's position, or null.
const occurrence* occurrenceat(const document& doc, const json& params) {
  const position at = positionin(field(params, "position"));
  return doc.names->at(textwalker(doc.text).offsetat(at));
}

// A name's range, found by a walker that has not passed it.
json rangeat(textwalker& walk, std::size_t begin, std::size_t end) {
  const position from = walk.positionof(begin);
  const position to = walk.positionof(end);
  return {{"start", {{"line", from.line}, {"character", from.character}}},
          {"end", {{"line", to.line}, {"character", to.character}}}};
}

json location(const std::string& uri, const document& doc, std::size_t begin, std::size_t end) {
  textwalker walk(doc.text);
  return {{"uri", uri}, {"range", rangeat(walk, begin, end)}};
}

// On a name: what it is (its declaration, its scope, its name in the
// script); on any line: the script lines the line became. Null when there
// is neither.
json server::hover(const json& params) {
  document& doc = named(params);
  const position at = positionin(field(params, "position"));
  std::string shown;
  if (const occurrence* name = occurrenceat(doc, params); name != nullptr && name->declared >= 0) {
    const auto index = static_cast<std::size_t>(name->declared);
    const declaration& decl = doc.names->declarations[index];
    shown.append("```c\n").append(declared(decl)).append("\n```\n").append(scopeof(*doc.names, decl));
    if (index < doc.scripted.size() && !doc.scripted[index].empty())
      shown.append("; in the script `").append(doc.scripted[index]).append("`");
    shown.append("\n");
  }
  if (doc.translated.status == 0) {
    // The protocol's line is part of one of the translator's (which a lone
    // CR does not end).
    textwalker walk(doc.text);
    const std::size_t offset = walk.offsetat({at.line, 0});
    if (walk.positionof(offset).line == at.line) {
      const std::string became = scriptof(doc, translatorlineof(doc.text, offset));
      if (!became.empty()) shown.append(shown.empty() ? "" : "\n").append("```qsc\n").append(became).append("```");
    }
  }
  if (shown.empty()) return nullptr;
  return {{"contents", {{"kind", "markdown"}, {"value", shown}}}};
}

// Where the name at the position is declared; null for a name bound to no
// declaration, and off a name.
json server::definition(const json& params) {
  const std::string uri = documenturi(params);
  document& doc = named(params);
  const occurrence* name = occurrenceat(doc, params);
  if (name == nullptr || name->declared < 0) return nullptr;
  const declaration& decl = doc.names->declarations[static_cast<std::size_t>(name->declared)];
  return location(uri, doc, decl.begin, decl.end);
}

// Every occurrence of the declaration the name at the position binds to,
// the declaration's own unless the context leaves it out.
json server::references(const json& params) {
  const std::string uri = documenturi(params);
  document& doc = named(params);
  const occurrence* name = occurrenceat(doc, params);
  json found = json::array();
  if (name == nullptr || name->declared < 0) return found;
  bool withdeclaration = true;
  if (const auto context = params.find("context"); context != params.end() && context->is_object()) {
    const auto include = context->find("includeDeclaration");
    if (include != context->end() && include->is_boolean()) withdeclaration = include->get<bool>();
  }
  const declaration& decl = doc.names->declarations[static_cast<std::size_t>(name->declared)];
  textwalker walk(doc.text);
  for (const occurrence& o : doc.names->occurrences) {
    if (o.declared != name->declared || (!withdeclaration && o.begin == decl.begin)) continue;
    found.push_back({{"uri", uri}, {"range", rangeat(walk, o.begin, o.end)}});
  }
  return found;
}

// The outline: the globals and the functions, each function with its
// parameters and locals.
void server::symbols(const json& params, std::string& out) {
  // Written as JSON text directly: a large source has tens of thousands of
  // symbols, and a tree of JSON values for them took 280 ms for 1 MB (the
  // text, 15 ms; bench/lsp). Every text in it is a name or a type keyword,
  // letters, digits and underscores alone, which need no escapes.
  document& doc = named(params);
  const nameindex& names = *doc.names;
  std::vector<std::size_t> offsets;
  for (const declaration& decl : names.declarations) {
    offsets.push_back(decl.start);
    offsets.push_back(decl.begin);
    offsets.push_back(decl.end);
    offsets.push_back(decl.finish);
  }
  const std::vector<position> at = positionsof(doc.text, offsets);
  out.reserve(out.size() + 200 * names.declarations.size());
  const std::size_t first = out.size();
  out.append("[");
  const auto number = [&](int64_t value) {
    char digits[24];
    out.append(digits, static_cast<std::size_t>(std::to_chars(digits, digits + sizeof digits, value).ptr - digits));
  };
  const auto place = [&](std::size_t i) {
    out.append("{\"line\":");
    number(at[i].line);
    out.append(",\"character\":");
    number(at[i].character);
    out.append("}");
  };
  // The parameters and locals of a function follow it in the list.
  bool inside = false;
  for (std::size_t d = 0; d < names.declarations.size(); ++d) {
    const declaration& decl = names.declarations[d];
    if (decl.owner < 0 && inside) {
      out.append("]}");
      inside = false;
    }
    if (out.size() > first + 1 && out.back() != '[') out.append(",");
    out.append("{\"name\":\"").append(decl.name).append("\",\"detail\":\"").append(decl.type);
    if (decl.arraysize != 0) {
      out.append("[");
      number(decl.arraysize);
      out.append("]");
    }
    if (decl.what == declaration::kind::parameter) out.append(", parameter");
    if (d < doc.scripted.size() && !doc.scripted[d].empty() && doc.scripted[d] != decl.name)
      out.append(", in the script ").append(doc.scripted[d]);
    out.append("\",\"kind\":").append(decl.what == declaration::kind::function ? "12" : "13");
    out.append(",\"range\":{\"start\":");
    place(4 * d);
    out.append(",\"end\":");
    place(4 * d + 3);
    out.append("},\"selectionRange\":{\"start\":");
    place(4 * d + 1);
    out.append(",\"end\":");
    place(4 * d + 2);
    out.append("}");
    if (decl.what == declaration::kind::function) {
      out.append(",\"children\":[");
      inside = true;
    } else {
      out.append("}");
    }
  }
  if (inside) out.append("]}");
  out.append("]");
}

// Why newname cannot replace the name of declaration d, or nothing: it must
// be a name, and no other declaration may have it in any letter case (in
// one scope it would clash; across scopes the translator would rename one).
std::optional<std::string> renameproblem(const nameindex& names, std::size_t d, std::string_view newname,
                                         std::string_view text) {
  const auto folded = [](std::string_view name) {
    std::string lower(name);
    for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 'a' - 'A' : c);
    return lower;
  };
  const bool isname = !newname.empty() && !(newname[0] >= '0' && newname[0] <= '9') &&
                      std::all_of(newname.begin(), newname.end(), [](char c) {
                        return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
                      });
  std::string quoted = "'";
  quoted.append(newname).append("'");
  if (!isname) return quoted + " is not a name (a letter or underscore, then letters, digits and underscores)";
  if (iskeyword(newname)) return quoted + " is a keyword";
  if (names.declarations[d].name == "main") return std::string("main is the program's entry and keeps its name");
  const std::string wanted = folded(newname);
  for (std::size_t other = 0; other < names.declarations.size(); ++other) {
    const declaration& decl = names.declarations[other];
    if (other == d || folded(decl.name) != wanted) continue;
    return quoted + " is the name of the " + scopeof(names, decl) +
           " declared on line " + std::to_string(textwalker(text).positionof(decl.begin).line + 1) +
           "; brelt would rename one of them";
  }
  return std::nullopt;
}

// Renames the declaration the name at the position binds to, and every use
// bound to it.
json server::rename(const json& params) {
  const std::string uri = documenturi(params);
  document& doc = named(params);
  const json& newname = field(params, "newName");
  if (!newname.is_string()) throw badparams{"the new name is not a string"};
  const occurrence* name = occurrenceat(doc, params);
  if (name == nullptr || name->declared < 0) throw refused{"no declared name here"};
  const auto d = static_cast<std::size_t>(name->declared);
  if (const auto problem = renameproblem(*doc.names, d, newname.get_ref<const std::string&>(), doc.text)) throw refused{*problem};
  json edits = json::array();
  textwalker walk(doc.text);
  for (const occurrence& o : doc.names->occurrences)
    if (o.declared == name->declared) edits.push_back({{"range", rangeat(walk, o.begin, o.end)}, {"newText", newname}});
  return {{"changes", {{uri, std::move(edits)}}}};
}

// After each name whose script name differs (a name another scope used
// first gets underscores), that name.
json server::inlayhints(const json& params) {
  document& doc = named(params);
  const json& range = field(params, "range");
  textwalker bounds(doc.text);
  const std::size_t from = bounds.offsetat(positionin(field(range, "start")));
  const std::size_t to = bounds.offsetat(positionin(field(range, "end")));
  json hints = json::array();
  textwalker walk(doc.text);
  for (const occurrence& o : doc.names->occurrences) {
    if (o.declared < 0 || o.end < from || o.begin > to) continue;
    const auto d = static_cast<std::size_t>(o.declared);
    if (d >= doc.scripted.size() || doc.scripted[d].empty() || doc.scripted[d] == doc.names->declarations[d].name) continue;
    const position at = walk.positionof(o.end);
    hints.push_back({{"position", {{"line", at.line}, {"character", at.character}}},
                     {"label", "→ " + doc.scripted[d]},
                     {"paddingLeft", true},
                     {"tooltip", "the name in the script"}});
  }
  return hints;
}

// A mechanical repair of what a message reports: edits of the text.
struct quickfix {
  struct edit {
    std::size_t begin;
    std::size_t end;
    std::string text;
  };
  std::string title;
  std::vector<edit> edits;
};

// The repairs a message has: the one a porting check carries, and those of
// the messages whose repair is plain (a shadowing variable renamed as the
// script names it, main made void and without parameters, a stray
// character removed).
std::vector<quickfix> fixesof(const document& doc, const storedmessage& m) {
  std::vector<quickfix> fixes;
  if (m.fix) {
    const std::vector<std::size_t> at =
        offsetsof(doc.text, {{m.fix->line, m.fix->column}, {m.fix->endline, m.fix->endcolumn}});
    const std::size_t end = std::max(at[0], at[1]);
    std::string title = m.fix->text.empty() ? std::string("Remove '") : std::string("Replace '");
    title.append(doc.text, at[0], end - at[0]).append("'");
    if (!m.fix->text.empty()) title.append(" with '").append(m.fix->text).append("'");
    fixes.push_back({std::move(title), {{at[0], end, m.fix->text}}});
  }
  const nameindex& names = *doc.names;
  const auto mainfunction = [&]() -> const declaration* {
    for (const declaration& decl : names.declarations)
      if (decl.what == declaration::kind::function && decl.name == "main") return &decl;
    return nullptr;
  };
  switch (m.code) {
    case msg::renaming: {
      // The declaration the script renames: the last one of that name up
      // to the message's line.
      const std::string_view name = quoted(m.text, "variable ", " already");
      const std::size_t reach = offsetsof(doc.text, {{m.line + 1, 0}})[0];
      int32_t renamed = -1;
      for (std::size_t d = 0; d < names.declarations.size(); ++d)
        if (names.declarations[d].name == name && names.declarations[d].begin < reach) renamed = static_cast<int32_t>(d);
      if (renamed < 0) break;
      const auto d = static_cast<std::size_t>(renamed);
      const std::string newname = d < doc.scripted.size() && !doc.scripted[d].empty() ? doc.scripted[d] : std::string(name) + "_";
      quickfix fix{"Rename " + std::string(name) + " to " + newname + ", as the script names it", {}};
      for (const occurrence& o : names.occurrences)
        if (o.declared == renamed) fix.edits.push_back({o.begin, o.end, newname});
      fixes.push_back(std::move(fix));
      break;
    }
    case msg::mainnotvoid:
      if (const declaration* main = mainfunction())
        fixes.push_back({"Make main void", {{main->start, main->start + main->type.size(), "void"}}});
      break;
    case msg::mainwitharguments:
      if (const declaration* main = mainfunction()) {
        const auto self = static_cast<int32_t>(main - names.declarations.data());
        std::size_t from = std::string_view::npos;
        std::size_t to = 0;
        for (const declaration& decl : names.declarations) {
          if (decl.owner != self || decl.what != declaration::kind::parameter) continue;
          from = std::min(from, decl.start);
          to = std::max(to, decl.end);
        }
        if (from < to) fixes.push_back({"Drop main's parameters", {{from, to, ""}}});
      }
      break;
    case msg::straycharacter:
      if (m.column > 0) {
        const std::size_t at = offsetsof(doc.text, {{m.line, m.column}})[0];
        if (at < doc.text.size() && static_cast<unsigned char>(doc.text[at]) < 0x80)
          fixes.push_back({"Remove the stray character", {{at, at + 1, ""}}});
      }
      break;
    default:
      break;
  }
  return fixes;
}

// The quick fixes of the messages whose places meet the range asked for.
json server::codeactions(const json& params) {
  const std::string uri = documenturi(params);
  document& doc = named(params);
  const json& range = field(params, "range");
  const position from = positionin(field(range, "start"));
  const position to = positionin(field(range, "end"));
  const auto before = [](const position& a, const position& b) {
    return a.line < b.line || (a.line == b.line && a.character < b.character);
  };
  const std::vector<storedmessage>& messages = doc.translated.messages;
  const std::vector<span> spans = spansof(doc.text, messages);
  json actions = json::array();
  for (std::size_t i = 0; i < messages.size(); ++i) {
    if (isdump(messages[i].code) || before(spans[i].end, from) || before(to, spans[i].start)) continue;
    for (quickfix& fix : fixesof(doc, messages[i])) {
      std::vector<std::size_t> offsets;
      for (const quickfix::edit& e : fix.edits) {
        offsets.push_back(e.begin);
        offsets.push_back(e.end);
      }
      const std::vector<position> at = positionsof(doc.text, offsets);
      json edits = json::array();
      for (std::size_t e = 0; e < fix.edits.size(); ++e)
        edits.push_back({{"range", rangeof({at[2 * e], at[2 * e + 1]})}, {"newText", std::move(fix.edits[e].text)}});
      actions.push_back({{"title", std::move(fix.title)},
                         {"kind", "quickfix"},
                         {"diagnostics", json::array({diagnosticof(uri, doc, messages[i], spans[i])})},
                         {"isPreferred", true},
                         {"edit", {{"changes", {{uri, std::move(edits)}}}}}});
    }
  }
  return actions;
}

// brelt/sourceRange: the source a line of the script (from 0) came from,
// as the range of the source's line; null beyond the script or when the
// document does not translate.
json server::sourcerange(const json& params) {
  const std::string uri = documenturi(params);
  const document& doc = find(uri);
  const json& line = field(params, "line");
  if (!line.is_number_integer() || line.get<int64_t>() < 0) throw badparams{"the line is not a number from 0"};
  const auto wanted = static_cast<std::size_t>(line.get<int64_t>());
  if (doc.translated.status != 0 || wanted >= doc.translated.lines.size()) return nullptr;
  const std::size_t start = offsetsof(doc.text, {{doc.translated.lines[wanted], 0}})[0];
  const std::size_t newline = doc.text.find('\n', start);
  std::size_t end = newline == std::string::npos ? doc.text.size() : newline;
  if (end > start && doc.text[end - 1] == '\r') --end;
  const std::vector<position> at = positionsof(doc.text, {start, end});
  return {{"uri", uri}, {"range", rangeof({at[0], at[1]})}};
}

// brelt/scriptLines: the lines of the script (from 0) that a source line
// became; empty for none.
json server::scriptlines(const json& params) {
  const document& doc = find(documenturi(params));
  const position at = positionin(field(params, "position"));
  json lines = json::array();
  if (doc.translated.status != 0) return {{"lines", std::move(lines)}};
  textwalker walk(doc.text);
  const std::size_t offset = walk.offsetat({at.line, 0});
  if (walk.positionof(offset).line != at.line) return {{"lines", std::move(lines)}};
  const int64_t wanted = translatorlineof(doc.text, offset);
  for (std::size_t i = 0; i < doc.translated.lines.size(); ++i)
    if (doc.translated.lines[i] == wanted) lines.push_back(i);
  return {{"lines", std::move(lines)}};
}

// brelt.showTranslation with a document's uri (as a string, or an object
// that holds it): the script and its line map, or null for both and the
// status when the document does not translate.
json server::execute(const json& params) {
  const json& command = field(params, "command");
  if (!command.is_string()) throw badparams{"the command is not a string"};
  if (command.get_ref<const std::string&>() != showtranslation)
    throw badparams{"no command " + command.get<std::string>()};
  static const json none;
  const json& arguments = field(params, "arguments");
  const json& first = arguments.is_array() && !arguments.empty() ? arguments.front() : none;
  const json& uri = first.is_object() && first.contains("uri") ? first.at("uri") : first;
  if (!uri.is_string()) throw badparams{"the command takes the document's uri"};
  const translation& done = find(uri.get<std::string>()).translated;
  json result = {{"uri", uri}, {"status", done.status}, {"script", nullptr}, {"lines", nullptr}};
  if (done.status == 0) {
    result["script"] = done.script;
    result["lines"] = done.lines;
  }
  return result;
}

}  // namespace

int serve(int in, int out) {
  signal(SIGPIPE, SIG_IGN);  // a client gone is a failed write, and the end
  warnings.all();  // a porting tool's editor shows where the C leaves the language
  messagereader reader(in);
  server state(out);
  std::string body;
  std::string problem;
  for (;;) {
    // Whatever the memory does not suffice for is answered as such, and the
    // server goes on with the next message.
    try {
      switch (reader.next(body, problem)) {
        case messagereader::outcome::end:
          return state.status();
        case messagereader::outcome::broken:
          state.broken(problem);
          break;
        case messagereader::outcome::message:
          if (!state.handle(body)) return state.status();
          break;
      }
      if (body.capacity() > std::size_t{1} << 20) std::string().swap(body);  // a large document's memory back
      if (!reader.waiting() || state.overdue()) state.catchup();
    } catch (const std::bad_alloc&) {
      std::string().swap(body);
      state.outofmemory();
    }
    if (!state.alive()) return 1;
  }
}

}  // namespace brelt::lsp
