// The command line's message formats on records the binary cannot produce
// on its own: a note with no message before it, bytes that are not text,
// the order of a message, its notes and the status.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <random>
#include <string>

#include "base/records.hpp"
#include "driver/diagnosticsformats.hpp"
#include "testing.hpp"

namespace brelt {
namespace {

// The severity and the stream come from the code's own entry in formatof, so a test gives only the
// code, the line and the text and cannot contradict that entry.
messagerecord record(msg code, int32_t line, std::string_view text) {
  return {code, formatof(code).level, line, text, formatof(code).toerr};
}

// Follows four records through the sink to show when each is written: a message is held back until
// the next message or finish, because notes that belong inside it may still come.
TEST(formattedsink, JsonPutsEachNoteInsideTheMessageBeforeItAndEndsWithTheStatus) {
  testing::memstream log;
  // log is declared before the sink that writes to its stream, so it is destroyed after it.
  formattedsink sink(diagnosticsformat::json, "a.c", log.get());
  // With no message to belong to, the note becomes a line of its own, with an empty notes list.
  sink.take(record(msg::lasttoken, 1, "stackbuffer currently is: x\n"));  // nothing before it
  // The text is as printed, with its "2: WARNING: " prefix and two lines. The JSON message drops
  // the prefix, which line and severity already carry, and joins the lines with a space.
  sink.take(record(msg::renaming, 2, "2: WARNING: variable i already exists (outside this scope).\n"
                                     "attempting to rename to \"i_\"!\n"));
  sink.take(record(msg::fairwarning, 2, "FAIR WARNING: brelt can't track this perfectly.\n"));
  // A new message closes the one before it: this record sends out the renaming line with its note,
  // and then waits itself.
  sink.take(record(msg::nomain, 3, "brelt requires that a function named void main(); exist\n"));
  EXPECT_EQ(log.text(),
            R"({"file":"a.c","line":1,"column":null,"endColumn":null,"severity":"note","code":"lasttoken","message":"stackbuffer currently is: x","fixes":[],"notes":[]})"
            "\n"
            R"({"file":"a.c","line":2,"column":null,"endColumn":null,"severity":"warning","code":"renaming","message":"variable i already exists (outside this scope). attempting to rename to \"i_\"!","fixes":[],"notes":[{"file":"a.c","line":2,"column":null,"endColumn":null,"severity":"note","code":"fairwarning","message":"FAIR WARNING: brelt can't track this perfectly.","fixes":[]}]})"
            "\n")  // the last message waits for notes that may follow it
      << "written so far";
  // Writes the held message first and the status after it, so the status is the last line.
  sink.finish(1);
  EXPECT_TRUE(log.text().ends_with(
      "\n" R"({"file":"a.c","line":3,"column":null,"endColumn":null,"severity":"error","code":"nomain","message":"brelt requires that a function named void main(); exist","fixes":[],"notes":[]})"
      "\n" R"({"status":1})" "\n"));
}

// Each stray byte becomes one replacement character, so \xff\xfe gives two, while the cut sequence
// \xe2\x82 gives one for both its bytes. Controls below 0x20 are escaped, but \x7f passes
// unchanged. The newline that ends the text is dropped.
TEST(jsonline, BytesThatAreNotTextBecomeEscapesOrTheReplacementCharacter) {
  using namespace std::string_literals;
  const struct {
    // A std::string with the s suffix, since "x\0y" as a plain C string would end after the x.
    std::string text;
    const char* message;  // as it stands in the JSON line
  } cases[] = {
      {"x\0y\n"s, R"("x\u0000y")"},
      {"tab\there\x01\x1f\x7f\n", R"("tab\there\u0001\u001f)" "\x7f\""},
      {"bad \xff\xfe end\n", "\"bad \xEF\xBF\xBD\xEF\xBF\xBD end\""},
      {"cut \xe2\x82\n", "\"cut \xEF\xBF\xBD\""},
      {"fine \xc3\xa9 \"q\" \\\n", R"("fine )" "\xc3\xa9" R"( \"q\" \\")"},
  };
  for (const auto& c : cases) {
    const storedmessage m{msg::lasttoken, severity::note, 1, c.text, false, {}};
    const std::string line = jsonline(m, "a.c");
    EXPECT_NE(line.find(std::string("\"message\":") + c.message), std::string::npos) << line;
  }
}

// The JSON lines are written by hand; nlohmann-json, with its replacing
// error handler, is the reference for every string in them, on texts made
// of the pieces that go wrong: controls, quotes, cut, overlong and
// surrogate sequences, stray continuation bytes.
TEST(jsonline, EveryStringIsWhatAJsonLibraryWritesForIt) {
  // The zero byte needs the count constructor; "\0" would make an empty string. Pieces can also
  // join into something new: "\xc3" followed by "\xa9" is a valid character again.
  const std::string pieces[] = {"a", " ", "\"", "\\", "\t", "\b", "\f", "\r", std::string(1, '\0'),
                                "\x01", "\x1f", "\x7f", "\xc3\xa9", "\xc3", "\xa9", "\xe2\x82\xac",
                                "\xe2\x82", "\xe0\x80\x80", "\xe0\xa0\x80", "\xed\xa0\x80",
                                "\xed\x9f\xbf", "\xf0\x90\x80\x80", "\xf0\x80", "\xf4\x8f\xbf\xbf",
                                "\xf4\x90\x80\x80", "\xf5", "\xc0\xaf", "\xc1\xbf", "\xff", "\xfe",
                                "\x80", "\xbf"};
  // The fixed seed gives the same texts in every run, so a failure can be repeated.
  std::mt19937 random(33);
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    // From 0 to 11 pieces; 0 gives the empty text, which reaches the null file name below.
    const int count = static_cast<int>(random() % 12);
    for (int i = 0; i < count; ++i) text += pieces[random() % std::size(pieces)];
    const storedmessage m{msg::lasttoken, severity::note, 1, text, false, {}};
    // The library gets the text after oneline, as the message field holds that form and not the
    // raw text. The replace handler matters: by default dump throws on invalid UTF-8.
    const std::string expected =
        nlohmann::json(oneline(m.record())).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    // The file name does not go through oneline, so the same bytes are also tested with their line
    // ends and prefixes left alone.
    const std::string line = jsonline(m, text);  // the file name too
    const std::string file =
        text.empty() ? "null" : nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    // The comma after the closing quote makes the whole string match, not just its beginning. The
    // assertion stops at the first bad text instead of reporting thousands.
    ASSERT_NE(line.find("\"message\":" + expected + ","), std::string::npos) << ::testing::PrintToString(text);
    ASSERT_TRUE(line.starts_with("{\"file\":" + file + ",")) << ::testing::PrintToString(text);
  }
}

TEST(gnuline, AMessageWithoutALineNamesTheProgram) {
  EXPECT_EQ(gnuline(record(msg::cannotopensource, 0, "\nunable to open source: x.c\n"), "x.c"),
            "brelt: error: unable to open source: x.c\n");
  // The line number moves from the front of the text to behind the file name and is not said
  // twice.
  EXPECT_EQ(gnuline(record(msg::declarationpointless, 7, "7: variable declaration pointless!\n"), "<stdin>"),
            "<stdin>:7: error: variable declaration pointless!\n");
}

// Control characters are written as three octal digits: a newline (10) as \012, escape (27) as
// \033, delete (127) as \177. This keeps the message on one line. Backslashes and bytes of UTF-8
// characters stay as they are.
TEST(gnuline, ControlCharactersInTheFileNameAreEscaped) {
  const auto line = [](std::string_view file) {
    return gnuline(record(msg::declarationpointless, 7, "7: variable declaration pointless!\n"), file);
  };
  EXPECT_EQ(line("a\nb.c"), "a\\012b.c:7: error: variable declaration pointless!\n");
  EXPECT_EQ(line("\x1b[31mred.c\t\x7f"), "\\033[31mred.c\\011\\177:7: error: variable declaration pointless!\n");
  EXPECT_EQ(line("caf\xc3\xa9 \\ x.c"), "caf\xc3\xa9 \\ x.c:7: error: variable declaration pointless!\n");
}

TEST(jsonline, AMessageWithoutALineHasNoFileEither) {
  const storedmessage m{msg::readfailed, severity::error, 0, "input in flex scanner failed\n", true, {}};
  EXPECT_EQ(jsonline(m, "a.c"),
            R"({"file":null,"line":null,"column":null,"endColumn":null,"severity":"error","code":"readfailed","message":"input in flex scanner failed","fixes":[],"notes":[]})");
}

}  // namespace
}  // namespace brelt
