#include "lsp/server.hpp"

#include <malloc.h>
#include <signal.h>

#include <algorithm>
#include <map>
#include <new>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/records.hpp"
#include "lsp/framing.hpp"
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
};

constexpr std::string_view showtranslation = "brelt.showTranslation";
// A source that is no program at all (a binary file) gives a message per
// byte: a client gets this many, then one that says how many more there are.
constexpr std::size_t mostdiagnostics = 1000;

// Parameters that do not fit the method.
struct badparams {
  std::string what;
};

struct document {
  std::string text;
  json version;  // as the client numbered it; null when it gave none
  translation translated;
};

// The length in UTF-16 code units (the protocol's columns) of UTF-8 text.
std::size_t utf16length(std::string_view text) {
  std::size_t units = 0;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte & 0xc0) != 0x80) ++units;  // a sequence begins
    if (byte >= 0xf0) ++units;           // four bytes: two units
  }
  return units;
}

// The text of each line (from 1) asked for, found in one pass.
std::map<int32_t, std::string_view> linetexts(std::string_view text, std::vector<int32_t> wanted) {
  std::map<int32_t, std::string_view> found;
  std::sort(wanted.begin(), wanted.end());
  int32_t line = 1;
  std::size_t start = 0;
  for (const int32_t want : wanted) {
    while (line < want && start <= text.size()) {
      const std::size_t newline = text.find('\n', start);
      start = newline == std::string_view::npos ? text.size() + 1 : newline + 1;
      ++line;
    }
    if (start > text.size()) break;
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view content = text.substr(start, end - start);
    if (!content.empty() && content.back() == '\r') content.remove_suffix(1);
    found[want] = content;
  }
  return found;
}

int32_t linesin(std::string_view text) {
  return static_cast<int32_t>(std::count(text.begin(), text.end(), '\n')) + 1;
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

json wholeline(int32_t line, std::size_t length) {
  return {{"start", {{"line", line}, {"character", 0}}}, {"end", {{"line", line}, {"character", length}}}};
}

// One diagnostic per message, over the message's line (kept inside the
// document: a source cut short is reported on the line after its end). The
// notes that say more (the last token taken) join its text.
json diagnostics(const document& doc) {
  const std::vector<storedmessage>& messages = doc.translated.messages;
  const std::size_t shown = messages.size();  // the translation kept no more than are shown
  const int32_t lastline = linesin(doc.text);
  const auto placed = [&](const storedmessage& m) { return std::clamp(m.line, 1, lastline); };
  std::vector<int32_t> wanted;
  for (std::size_t i = 0; i < shown; ++i) wanted.push_back(placed(messages[i]));
  const std::map<int32_t, std::string_view> texts = linetexts(doc.text, std::move(wanted));
  json list = json::array();
  for (std::size_t i = 0; i < shown; ++i) {
    const storedmessage& m = messages[i];
    if (isdump(m.code)) continue;
    std::string text = oneline(m.record());
    for (const storedmessage& note : m.notes)
      if (!isdump(note.code)) text.append("\n").append(oneline(note.record()));
    const int32_t line = placed(m);
    const auto found = texts.find(line);
    list.push_back({{"range", wholeline(line - 1, found == texts.end() ? 0 : utf16length(found->second))},
                    {"severity", severityof(m.level)},
                    {"code", std::string(codeof(m.code))},
                    {"source", "brelt"},
                    {"message", text}});
  }
  if (doc.translated.dropped > 0) {
    list.push_back({{"range", wholeline(0, 0)},
                    {"severity", severityof(severity::note)},
                    {"source", "brelt"},
                    {"message", std::to_string(doc.translated.dropped) + " more messages not shown"}});
  }
  return list;
}

// What is published when even the diagnostics could not be put together.
json memoryfailed() {
  const messageformat& failed = formatof(msg::outofmemory);
  return json::array({{{"range", wholeline(0, 0)},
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

 private:
  void dispatch(const std::string& method, const json& id, bool request, json& params);
  json initialize() const;
  void open(json& params);
  void change(json& params);
  void close(const json& params);
  json hover(const json& params);
  json execute(const json& params);
  document& find(const std::string& uri);
  void update(const std::string& uri, document& doc);

  void send(const json& message);
  void reply(const json& id, json result) { send({{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}}); }
  void error(const json& id, int code, const std::string& text) {
    send({{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", text}}}});
  }
  void notify(const std::string& method, json params) {
    send({{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}});
  }

  int out_;
  bool alive_ = true;
  bool initialized_ = false;
  bool shutdown_ = false;
  bool exited_ = false;
  std::map<std::string, document> documents_;
  std::set<std::string> stale_;  // changed since their last translation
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
    message = json::parse(body, nullptr, false);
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
      reply(id, initialize());
    } else if (method == "shutdown") {
      shutdown_ = true;
      reply(id, nullptr);
    } else if (method == "textDocument/hover") {
      reply(id, hover(params));
    } else if (method == "workspace/executeCommand") {
      reply(id, execute(params));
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

json server::initialize() const {
  return {{"capabilities",
           {{"textDocumentSync", {{"openClose", true}, {"change", 1}}},
            {"hoverProvider", true},
            {"executeCommandProvider", {{"commands", {std::string(showtranslation)}}}}}},
          {"serverInfo", {{"name", "brelt"}, {"version", "1.0"}}}};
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
  doc.translated = inmemory(doc.text, mostdiagnostics);
  json params = {{"uri", uri}};
  if (doc.version.is_number_integer()) params["version"] = doc.version;
  try {
    params["diagnostics"] = diagnostics(doc);
  } catch (const std::bad_alloc&) {
    params["diagnostics"] = memoryfailed();
  }
  notify("textDocument/publishDiagnostics", std::move(params));
}

void server::open(json& params) {
  const std::string uri = documenturi(params);
  json& item = params.at("textDocument");
  const json& text = field(item, "text");
  if (!text.is_string()) throw badparams{"the document's text is not a string"};
  document& doc = documents_[uri];
  doc.text = std::move(item.at("text").get_ref<std::string&>());  // a document may be large
  doc.version = versionof(item);
  stale_.insert(uri);
}

void server::change(json& params) {
  const std::string uri = documenturi(params);
  const auto found = documents_.find(uri);
  if (found == documents_.end()) return;  // never opened: nothing to change
  const json& changes = field(params, "contentChanges");
  if (!changes.is_array() || changes.empty()) return;
  // The whole text every time, as the server asks for: the last change
  // holds it. A change of a range (which it does not ask for) is ignored.
  json& last = params.at("contentChanges").back();
  if (!last.is_object() || last.contains("range") || !last.contains("text") || !last.at("text").is_string())
    return;
  found->second.text = std::move(last.at("text").get_ref<std::string&>());
  found->second.version = versionof(field(params, "textDocument"));
  stale_.insert(uri);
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

// The script lines a source line became, as a block of the script; null for
// a line that became none, or when the document does not translate.
json server::hover(const json& params) {
  const document& doc = find(documenturi(params));
  const json& line = field(field(params, "position"), "line");
  if (!line.is_number_integer() || line.get<int64_t>() < 0) throw badparams{"the line is not a number from 0"};
  const int64_t wanted = line.get<int64_t>() + 1;
  if (doc.translated.status != 0) return nullptr;
  const std::string& script = doc.translated.script;
  std::string became;
  std::size_t start = 0;
  for (const int32_t from : doc.translated.lines) {
    const std::size_t end = script.find('\n', start);
    if (end == std::string::npos) break;
    if (from == wanted) became.append(script, start, end + 1 - start);
    start = end + 1;
  }
  if (became.empty()) return nullptr;
  return {{"contents", {{"kind", "markdown"}, {"value", "```qsc\n" + became + "```"}}}};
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
      if (!reader.waiting()) state.catchup();
    } catch (const std::bad_alloc&) {
      std::string().swap(body);
      state.outofmemory();
    }
    if (!state.alive()) return 1;
  }
}

}  // namespace brelt::lsp
