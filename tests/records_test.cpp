// Messages as records: what a translation hands to a sink of its own, and
// that the default printer of those records is the output brelt always had.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/records.hpp"
#include "translation/inmemory.hpp"
#include "translation/translate.hpp"
#include "testing.hpp"

namespace brelt {
namespace {

// A record as "code severity line stream", notes as "+code ...".
std::string describe(const storedmessage& m) {
  std::string text(codeof(m.code));
  text.append(" ").append(nameof(m.level)).append(" ").append(std::to_string(m.line));
  text.append(m.toerr ? " err" : " out");
  for (const storedmessage& note : m.notes) {
    text.append(" +").append(codeof(note.code));
    // A note's line is shown only when it differs from its message's line. No expected record has
    // an "@", so the notes in the table must share the line of their message.
    if (note.line != m.line) text.append("@").append(std::to_string(note.line));
  }
  return text;
}

// One translation flattened for comparison: its status, one description for each message, and the
// texts sorted by stream.
struct collected {
  int status;
  std::vector<std::string> records;
  std::string out;  // the texts of the records for standard output, in order
  std::string err;
};

// Translates in memory and splits the messages by stream. The text of each note follows that of
// its message, and each goes by its own stream flag, so a note may land on the other stream. Order
// is kept within a stream, but not between the two.
collected collect(const std::string& source) {
  const translation done = inmemory(source);
  collected result{done.status, {}, {}, {}};
  for (const storedmessage& m : done.messages) {
    result.records.push_back(describe(m));
    (m.toerr ? result.err : result.out) += m.text;
    for (const storedmessage& note : m.notes) (note.toerr ? result.err : result.out) += note.text;
  }
  return result;
}

// Sources that give every severity, both streams and notes on either.
const struct recordcase {
  const char* name;
  std::string source;
  // What the translation returns: 0 also when there were only warnings, 1 for the errors here, and
  // 2 for the token that is too large.
  int status;
  // In the form describe() gives, one string for each message with its notes inside.
  std::vector<std::string> records;
} recordcases[] = {
    {"a parse error found on the token after the fault", "void main()\n{\n  if (x) int y;\n}\n", 1,
     {"declarationpointless error 3 out", "unexpectedtoken error 3 err +symbolsheader"}},
    {"a warning and its note, then success",
     "int i;\nvoid f()\n{\n  int i;\n}\nvoid main() { }\n", 0,
     {"renaming warning 4 out +fairwarning"}},
    {"stray characters are warnings", "void main()\n{\n  x = 1 @ 2 $ 3;\n}\n", 0,
     {"straycharacter warning 3 out", "straycharacter warning 3 out"}},
    {"a failed parse with the last token as a note", "int a;\n+\n", 1,
     {"unknowntoken error 2 out", "failureparsing error 2 out +lasttoken"}},
    {"the symbol dump is notes of the error", "int x;\nbool y;\nint x;\n", 1,
     {"declaredtwice error 3 out +symbolsheader +entryline +entryline"}},
    {"no main", "void f() { }\n\n", 1, {"nomain error 3 out"}},
    {"a fatal scanner error on standard error",
     "void main()\n{\n  x = " + std::string(20000, 'a') + ";\n}\n", 2,
     {"tokentoolarge error 3 err"}},
    {"a clean run says nothing", "void main() { x = 1; }\n", 0, {}},
};

TEST(records, EachMessageIsOneRecordWithItsCodeSeverityLineAndStream) {
  for (const recordcase& c : recordcases) {
    const collected got = collect(c.source);
    EXPECT_EQ(got.status, c.status) << c.name;
    EXPECT_EQ(got.records, c.records) << c.name;
  }
}

// Translates each source twice, once through the default printer and once into records, and
// compares the texts stream by stream. The status is ignored here, as the test above covers it.
TEST(records, TheDefaultPrinterWritesExactlyTheTextsOfTheRecords) {
  for (const recordcase& c : recordcases) {
    std::string printedout;
    std::string printederr;
    {
      // The capture lives in its own block, so it has ended before the second run starts; the
      // texts are copied out first.
      testing::capture printed;
      scriptwriter script;
      translate(c.source, script);
      printedout = printed.out();
      printederr = printed.err();
    }
    const collected got = collect(c.source);
    EXPECT_EQ(got.out, printedout) << c.name;
    EXPECT_EQ(got.err, printederr) << c.name;
  }
}

TEST(records, NothingIsPrintedWhileASinkOfItsOwnIsInstalled) {
  testing::capture printed;
  const collected got = collect("void main() { if (x) int y; }");
  // Makes sure there was something to say, since empty streams would prove nothing otherwise.
  EXPECT_FALSE(got.records.empty());
  EXPECT_EQ(printed.out(), "");
  EXPECT_EQ(printed.err(), "");
}

TEST(records, AMessageOutsideATranslationHasNoLine) {
  messagelist found;
  {
    messagesinkscope use(found);
    scriptwriter script;
    translate("void main() { }\n\n\n", script);  // leaves the scanner on a later line
    say(msg::cannotopensource, "gone.c");
  }
  ASSERT_EQ(found.messages().size(), 1u);
  EXPECT_EQ(describe(found.messages()[0]), "cannotopensource error 0 out");
  EXPECT_EQ(found.messages()[0].text, "\nunable to open source: gone.c\n");
}

// The message said inside the inner block reaches only the inner list. Once that block ends, the
// outer sink is in place again and takes the next one. Both lists are declared outside the blocks
// so that they can be read after the scopes have closed.
TEST(records, ScopesNestAndGiveTheirSinkBack) {
  messagelist outer;
  messagelist inner;
  {
    messagesinkscope useouter(outer);
    {
      messagesinkscope useinner(inner);
      say(msg::nomain);
    }
    say(msg::version);
  }
  ASSERT_EQ(inner.messages().size(), 1u);
  ASSERT_EQ(outer.messages().size(), 1u);
  EXPECT_EQ(outer.messages()[0].code, msg::version);
}

// A note joins the message before it, but a note standing alone cannot carry others: the first two
// calls make two entries. The last note does find a message, so four calls give three entries.
TEST(records, ANoteWithNoMessageBeforeItStandsAlone) {
  messagelist found;
  {
    messagesinkscope use(found);
    say(msg::symbolsheader);
    say(msg::lasttoken, "x");
    say(msg::nomain);
    say(msg::lasttoken, "y");
  }
  ASSERT_EQ(found.messages().size(), 3u);
  EXPECT_EQ(found.messages()[0].notes.size(), 0u);
  EXPECT_EQ(found.messages()[1].notes.size(), 0u);
  ASSERT_EQ(found.messages()[2].notes.size(), 1u);
  EXPECT_EQ(found.messages()[2].notes[0].text, "stackbuffer currently is: y\n");
}

// The limit of 2 counts messages, not notes. The first two nomain messages are kept, the first
// with its note; the other two are dropped and counted, while the dropped note adds nothing to the
// count.
TEST(records, ABoundedListKeepsTheFirstMessagesWithTheirNotesAndCountsTheRest) {
  messagelist found(2);
  {
    messagesinkscope use(found);
    say(msg::nomain);
    say(msg::lasttoken, "x");
    say(msg::nomain);
    say(msg::nomain);  // dropped, and its note with it
    say(msg::lasttoken, "y");
    say(msg::nomain);
  }
  ASSERT_EQ(found.messages().size(), 2u);
  ASSERT_EQ(found.messages()[0].notes.size(), 1u);
  // The note "y" belonged to a dropped message and must not attach itself to the last one kept.
  EXPECT_EQ(found.messages()[1].notes.size(), 0u);
  EXPECT_EQ(found.dropped(), 2u);
  // Clearing also sets the count of dropped messages back to 0.
  found.clear();
  EXPECT_EQ(found.dropped(), 0u);
}

TEST(records, OneLineDropsTheRepeatedLineNumberTheSeverityWordAndTheLineBreaks) {
  const struct {
    severity level;
    int32_t line;
    const char* text;
    const char* oneline;
  } cases[] = {
      {severity::error, 5, "5: variable declaration pointless!\n", "variable declaration pointless!"},
      {severity::error, 6, "5: parse error\n", "5: parse error"},  // not the record's line
      {severity::error, 0, "\nerror: unexpected token:}\n", "unexpected token:}"},
      {severity::warning, 3,
       "3: WARNING: variable i already exists (outside this scope).\nattempting to rename to \"i_\"!\n",
       "variable i already exists (outside this scope). attempting to rename to \"i_\"!"},
      {severity::note, 1, "error: kept, a note is not an error\n", "error: kept, a note is not an error"},
      {severity::error, 0, "\nbrelt - C subset\nversion 1.0\n\nusage: brelt\n", "brelt - C subset version 1.0 usage: brelt"},
      {severity::error, 1, "1: assignments inside functions only!", "assignments inside functions only!"},
      {severity::warning, 2, "!!! line [2]: string:[\x01]\n", "!!! line [2]: string:[\x01]"},
  };
  for (const auto& c : cases) {
    // The code and the stream are the same for every row, so only level, line and text vary.
    EXPECT_EQ(oneline({msg::parseerror, c.level, c.line, c.text, false}), c.oneline) << c.text;
  }
}

}  // namespace
}  // namespace brelt
