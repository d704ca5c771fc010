/*
 * Pins down, by example and by comparison, how CompileDirectives rewrites a template in place: a
 * name between two delimiters becomes a marker, a date or time, a page break, an escape or
 * nothing, and a directive can replace the delimiter itself. Tables of rows go through RunRows,
 * which holds both the engine and ReferenceCompileDirectives to the same hand-written results.
 * That reference then judges the engine on templates generated from seeded random numbers, far
 * larger or stranger than the rows. FakePlatform stands in for the clock and collects the
 * registered fonts, while observers check the offsets told for directives. The number, escape and
 * marker helpers have small tests of their own.
 */
#include "engine/directive_compiler.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "platform/fake_platform.h"
#include "tests/support/bytes.h"
#include "tests/support/reference_compiler.h"

namespace brindale {
namespace {

// kEither runs a row twice, once with rtfMode off and once with it on, and expects the same result
// from both; the other two values pick a single run.
enum class Mode { kPlain, kRtf, kEither };

// Markers spelled out byte by byte, so that an expectation does not lean on FieldMarkerText.
std::string F(const char* hexDigits) {
  // A field marker has an opening byte and hex digits but no closing byte, unlike the parameter
  // marker below, which has 0x03 at both ends.
  return std::string("\x02") + hexDigits;
}
std::string P(const std::string& name) {
  return "\x03" + name + "\x03";
}

std::string Repeat(const std::string& text, int times) {
  std::string repeated;
  for (int i = 0; i < times; ++i) repeated += text;
  return repeated;
}

// What one pass leaves behind: CompileDirectives overwrites text and delimiter through references,
// so delimiter ends up as the one in force when the pass stopped.
struct Compiled {
  EngineError code;
  std::string text;
  std::string delimiter;
};

Compiled Compile(const std::string& text, bool rtfMode, FakePlatform& fake) {
  // Passes made through this helper start with "#" as the delimiter; another one has to be set by
  // a directive in the text itself.
  Compiled result{kOk, text, "#"};
  result.code = CompileDirectives(result.text, rtfMode, result.delimiter, fake);
  return result;
}

struct Row {
  const char* name;
  std::string text;
  Mode mode;
  std::string expected;  // the text after the pass, also when it fails
  EngineError code;
};

// Font names and the final delimiter are not compared here; the test on generated templates at the
// end compares both.
void RunRows(const std::vector<Row>& rows) {
  for (const Row& row : rows) {
    for (const bool rtf : {false, true}) {
      // With kEither neither half of the condition holds, so both turns of the loop run.
      if ((row.mode == Mode::kPlain && rtf) || (row.mode == Mode::kRtf && !rtf)) continue;
      SCOPED_TRACE(std::string(row.name) + (rtf ? " (RTF)" : " (plain)"));
      FakePlatform fake;
      const Compiled got = Compile(row.text, rtf, fake);
      EXPECT_EQ(got.code, row.code);
      EXPECT_EQ(ShowMarkers(got.text), ShowMarkers(row.expected));
      // The reference that the generated templates are checked against must meet the same rows.
      std::string referenceText = row.text;
      // The reference gets its own copies of the text and the delimiter, because the pass changes
      // both. The fake is shared with the engine's run, which does not matter to the rows since
      // they look at code and text.
      std::string referenceDelimiter = "#";
      EXPECT_EQ(ReferenceCompileDirectives(referenceText, rtf, referenceDelimiter, fake), row.code)
          << "reference";
      EXPECT_EQ(ShowMarkers(referenceText), ShowMarkers(row.expected)) << "reference";
    }
  }
}

TEST(DirectiveCompiler, EscapesAndDelimiterChanges) {
  // Two rows worth tracing. In "#@$$#a$$$x$$" the search for the closing $$ starts after the
  // opening one, so the name is "$x", cleaned to "x". In "#@'#''x'" the doubled ' becomes \'27,
  // and that text is read again: its own ' opens a directive that the last ' closes, which leaves
  // a backslash and the parameter "27x".
  RunRows({
      {"doubled delimiter", "a##b", Mode::kEither, "a\\'23b", kOk},
      {"escapes after a shorter time", "a#TIME#b" + Repeat("##", 9) + "XYZ", Mode::kEither,
       "a14:07b" + Repeat("\\'23", 9) + "XYZ", kOk},
      {"no delimiter", "plain {\\b text}", Mode::kEither, "plain {\\b text}", kOk},
      {"empty template", "", Mode::kEither, "", kOk},
      {"two-byte delimiter escapes its first byte", "#@$$#a$$$$b", Mode::kEither, "a\\'24b", kOk},
      {"high byte delimiter", "#@\xC8#a\xC8\xC8z", Mode::kEither, "a\\'C8z", kOk},
      {"only the new delimiter opens directives", "x#@$$#y #N# $$N$$", Mode::kEither,
       "xy #N# " + P("N"), kOk},
      {"changed twice", "#@$$#$$@#$$#N#", Mode::kEither, P("N"), kOk},
      {"empty delimiter ends the pass", "x#@#y#z", Mode::kEither, "xy#z", kOk},
      {"closing occurrence starts after the opening one", "#@$$#a$$$x$$", Mode::kEither,
       "a" + P("x"), kOk},
      {"delimiter is taken uncleaned", "#@{\\b}#a{\\b}N{\\b}", Mode::kEither, "a" + P("N"), kOk},
      {"escape is scanned again", "#@'#''x'", Mode::kEither, "\\" + P("27x"), kOk},
      {"FONT= alone is an escape", "#FONT=#", Mode::kEither, "\\'23", kOk},
      {"FONT= then a delimiter change", "#FONT=@$#a$N$", Mode::kEither, "a" + P("N"), kOk},
  });
}

TEST(DirectiveCompiler, UnclosedDirectiveGivesStructureError) {
  RunRows({
      {"single delimiter", "a#b", Mode::kEither, "a#b", kErrStructure},
      {"three delimiters", "a###b", Mode::kEither, "a\\'23#b", kErrStructure},
      {"unclosed after compiled text", "#N# and #M", Mode::kEither, P("N") + " and #M",
       kErrStructure},
      {"backslash delimiter reopens in its escape", "#@\\#b\\\\c", Mode::kEither, "b\\'5Cc",
       kErrStructure},
      {"delimiter change never closed", "#@$$", Mode::kEither, "#@$$", kErrStructure},
      {"new delimiter never closed", "#@$$#a$$b", Mode::kEither, "a$$b", kErrStructure},
      {"delimiter 3 with an odd run", "#@3#a333b", Mode::kEither, "a\\'333b", kErrStructure},
  });
}

TEST(DirectiveCompiler, FieldDirectives) {
  // A leading D takes at most three digits, so D1234 is field 123, written 07B, while a trailing D
  // takes them all, so 1234D is 4D2. The number is reduced to 32 bits: 4294967297 becomes 1, and
  // 2147483648 turns negative. Zero and negative numbers leave no marker. In the last row the
  // delimiter is "ab": the name a.bD1a.b is cleaned to abD1ab, and reading that marker again finds
  // the directive D1 between its two "ab".
  RunRows({
      {"leading D", "xy#D12#", Mode::kEither, "xy" + F("00C"), kOk},
      {"trailing D", "xy#12D#", Mode::kEither, "xy" + F("00C"), kOk},
      {"leading D reads three digits", "#D1234#", Mode::kEither, F("07B"), kOk},
      {"leading zeros count among the three", "#D0012#", Mode::kEither, F("001"), kOk},
      {"trailing D reads all digits", "#1234D#", Mode::kEither, F("4D2"), kOk},
      {"five-byte marker", "#5000D#", Mode::kEither, F("1388"), kOk},
      {"reduced to 32 bits", "#4294967297D#", Mode::kEither, F("001"), kOk},
      {"D alone", "a#D#b", Mode::kPlain, "ab", kOk},
      {"D0", "a#D0#b", Mode::kPlain, "ab", kOk},
      {"0D", "a#0D#b", Mode::kPlain, "ab", kOk},
      {"D000", "a#D000#b", Mode::kPlain, "ab", kOk},
      {"negative after reduction", "a#2147483648D#b", Mode::kPlain, "ab", kOk},
      {"past 64 bits", "a#99999999999999999999D#b", Mode::kPlain, "ab", kOk},
      {"D in the middle", "#1D2#", Mode::kEither, P("1D2"), kOk},
      {"two Ds", "#DD1#", Mode::kEither, P("DD1"), kOk},
      {"D at both ends", "#D12D#", Mode::kEither, P("D12D"), kOk},
      {"lower-case d", "#d1#", Mode::kEither, P("d1"), kOk},
      {"digits alone are a parameter", "#12#", Mode::kEither, P("12"), kOk},
      {"one digit alone is a parameter", "a#7#}b", Mode::kEither, "a" + P("7") + "}b", kOk},
      {"field after cleaning", "#{\\b D3}#", Mode::kEither, F("003"), kOk},
      {"field through FONT=", "#FONT=D1#", Mode::kEither, F("001"), kOk},
      {"field made by cleaning, inside its marker", "#@ab#aba.bD1a.bab", Mode::kEither,
       "\x03" + F("001") + "\x03", kOk},
  });
}

TEST(DirectiveCompiler, FieldDirectiveDropsTextInRtfMode) {
  // After a field directive in RTF mode, a closing brace that follows at once is dropped, then the
  // text up to the next closing brace, which itself stays. So "#D1#}{\par}X" loses "}" and "{\par"
  // and ends in "}X". A delimiter that starts before that brace ends the drop earlier, closed or
  // not, so that the directive it opens is still seen. With neither ahead, the text stays.
  RunRows({
      {"brace then up to the next brace", "{\\rtf1 {\\b #D1#}{\\par}X", Mode::kRtf,
       "{\\rtf1 {\\b " + F("001") + "}X", kOk},
      {"drop stops at the next delimiter", "{\\rtf1 #D1#\\par #NAME#}Y", Mode::kRtf,
       "{\\rtf1 " + F("001") + P("NAME") + "}Y", kOk},
      {"two braces", "{\\rtf1 #D1#}}Z", Mode::kRtf, "{\\rtf1 " + F("001") + "}Z", kOk},
      {"number 0 drops too", "{\\rtf1 #D0#}{\\par}X", Mode::kRtf, "{\\rtf1 }X", kOk},
      {"no closing brace", "{\\rtf1 #D1# text", Mode::kRtf, "{\\rtf1 " + F("001") + " text", kOk},
      {"only the brace right after", "{\\rtf1 #D1#}", Mode::kRtf, "{\\rtf1 " + F("001"), kOk},
      {"second directive drops the last brace", "{\\rtf1 #1D##2D#}", Mode::kRtf,
       "{\\rtf1 " + F("001") + F("002"), kOk},
      {"text before the brace", "#D1#abc}def", Mode::kRtf, F("001") + "}def", kOk},
      {"delimiter straddling the brace stops the drop", "#@$}#$}D1$}ab$}N$}x}", Mode::kRtf,
       F("001") + P("N") + "x}", kOk},
      {"delimiter right after the brace does not stop it", "#D1#ab}#N#", Mode::kRtf,
       F("001") + "}" + P("N"), kOk},
      {"unclosed delimiter stops the drop", "#D1#ab#c}", Mode::kRtf, F("001") + "#c}",
       kErrStructure},
      {"plain mode drops nothing", "plain #D1#}{\\par}X", Mode::kPlain,
       "plain " + F("001") + "}{\\par}X", kOk},
      {"other directives drop nothing", "#N#}x}", Mode::kRtf, P("N") + "}x}", kOk},
      {"digits alone drop nothing", "#12#}x}", Mode::kRtf, P("12") + "}x}", kOk},
  });
}

TEST(DirectiveCompiler, NamesAreCleanedOfRtf) {
  // A control word goes up to and including the first space, even one behind a brace: in "{\b}N X"
  // that takes the N along and leaves X. Without a space it goes up to the brace, and with neither
  // only the backslash goes. Of the rest, ASCII letters, digits and underscores stay. A hex escape
  // such as \'c8 anywhere in the name switches all cleaning off. Keywords are matched after
  // cleaning, so {\b DATE} is a date.
  RunRows({
      {"group around the name", "#{\\b NAME}#", Mode::kEither, P("NAME"), kOk},
      {"control word and space", "#\\lang1049 NAME#", Mode::kEither, P("NAME"), kOk},
      {"control word to the brace", "#{\\i}NAME#", Mode::kEither, P("NAME"), kOk},
      {"first space even after a brace", "#{\\b}N X#", Mode::kEither, P("X"), kOk},
      {"control word with neither", "#\\N#", Mode::kEither, P("N"), kOk},
      {"punctuation", "#A.B#", Mode::kEither, P("AB"), kOk},
      {"underscore and digits stay", "#_a1#", Mode::kEither, P("_a1"), kOk},
      {"empty group", "#{}#", Mode::kEither, P(""), kOk},
      {"full stop", "#.#", Mode::kEither, P(""), kOk},
      {"space", "# #", Mode::kEither, P(""), kOk},
      {"high bytes and controls",
       "#a\xE9\x01"
       "b\r\n#",
       Mode::kEither, P("ab"), kOk},
      {"hex escapes keep the name", "#\\'c8\\'cc\\'df#", Mode::kEither, P("\\'c8\\'cc\\'df"), kOk},
      {"hex escape keeps everything", "#{\\b \\'c8 x}#", Mode::kEither, P("{\\b \\'c8 x}"), kOk},
      {"backslash alone is cleaned", "#\\ 'x#", Mode::kEither, P("x"), kOk},
      {"cleaned keyword", "#{\\b DATE}#", Mode::kEither, "05.03.2024", kOk},
      {"keywords are upper case", "#date#", Mode::kEither, P("date"), kOk},
      {"keyword must be the whole name", "#DATEX#", Mode::kEither, P("DATEX"), kOk},
      {"page break RTF", "#EOP#", Mode::kRtf, "{\\page}", kOk},
      {"page break plain", "#EOP#", Mode::kPlain, "\x0E", kOk},
      {"charset text in a name", "#\\fcharset204 N#", Mode::kEither, P("N"), kOk},
  });
}

TEST(DirectiveCompiler, DelimiterThreeAndMarkerByteEnd) {
  // These two delimiters occur in what the pass itself writes. If \'33 were read again under the
  // delimiter 3, its 33 would be another doubled delimiter, without end; a parameter marker under
  // 0x03 would likewise be its own directive for ever. Some literals are split after \x03 because
  // a following hex digit such as b or D would be taken into the escape.
  RunRows({
      {"3: doubled", "#@3#a33b", Mode::kEither, "a\\'33b", kOk},
      {"3: two doubles", "#@3#a3333b", Mode::kEither, "a\\'33\\'33b", kOk},
      // Each escape is longer than its directive, so the text compiled in place soon reaches
      // the input still to be read and must move out first.
      {"3: doubles up to the room", "#@3#" + Repeat("33", 11) + "XYZ", Mode::kEither,
       Repeat("\\'33", 11) + "XYZ", kOk},
      {"3: FONT= alone", "#@3#3FONT=3b", Mode::kEither, "\\'33b", kOk},
      {"3: a parameter", "#@3#x3N3y", Mode::kEither, "x" + P("N") + "y", kOk},
      {"0x03: marker is its own directive",
       "#@\x03#a\x03N\x03"
       "b",
       Mode::kEither, "a" + P("N") + "b", kOk},
      {"0x03: cleaned name rescanned once", "#@\x03#\x03{\\b N}\x03", Mode::kEither, P("N"), kOk},
      {"0x03: two markers", "#@\x03#\x03N\x03\x03M\x03", Mode::kEither, P("N") + P("M"), kOk},
      {"0x03: doubled",
       "#@\x03#a\x03\x03"
       "b",
       Mode::kEither, "a\\'03b", kOk},
      {"0x03: field",
       "#@\x03#\x03"
       "D1\x03",
       Mode::kEither, F("001"), kOk},
      {"0x03: odd marker byte",
       "#@\x03#\x03"
       "a\x03"
       "b\x03",
       Mode::kEither, P("a") + "b\x03", kErrStructure},
  });
}

TEST(DirectiveCompiler, FontDirectivesRegisterTheRawName) {
  FakePlatform fake;
  // The third and fourth names show the order of work: the text behind the first FONT= is
  // registered as written, and what is left is then handled as a name of its own. So FONT=FONT=a
  // registers "FONT=a" and leaves the parameter FONTa. An empty font name is registered too, and
  // the prefix in lower case is no font directive.
  const Compiled got =
      Compile("#FONT=C:\\Fonts\\x.ttf#|#FONT=#|#FONT={\\b x}#|#FONT=FONT=a#|#font=b#", false, fake);
  EXPECT_EQ(got.code, kOk);
  EXPECT_EQ(ShowMarkers(got.text), ShowMarkers(P("CFontsxttf") + "|\\'23|" + P("x") + "|" +
                                               P("FONTa") + "|" + P("fontb")));
  // Checks the order of registration as well, which is the order of the directives in the text.
  EXPECT_EQ(fake.fonts, (std::vector<std::string>{"C:\\Fonts\\x.ttf", "", "{\\b x}", "FONT=a"}));
}

TEST(DirectiveCompiler, DateAndTimeComeFromThePlatform) {
  FakePlatform fake;
  // One-digit values and a three-digit year show the padding: two places for day, month, hour and
  // minute, four for the year. The platform's separator goes into the time, while the date keeps
  // its full stops under both settings.
  fake.clock = LocalClock{987, 1, 2, 3, 4};
  fake.timeSeparator = '.';
  const Compiled got = Compile("#DATE# #TIME#", true, fake);
  EXPECT_EQ(got.code, kOk);
  EXPECT_EQ(got.text, "02.01.0987 03.04");

  fake.clock = LocalClock{2024, 12, 31, 23, 59};
  fake.timeSeparator = ':';
  EXPECT_EQ(Compile("#{\\b TIME}#/#DATE#", false, fake).text, "23:59/31.12.2024");
}

// A clock that moves on by one minute every time it is read.
class TickingPlatform : public FakePlatform {
 public:
  // The increment comes after the value is taken, so the first reading is 10:00.
  LocalClock Now() override { return LocalClock{2024, 3, 5, 10, minute_++}; }

 private:
  int minute_ = 0;
};

TEST(DirectiveCompiler, ClockIsReadForEachDirective) {
  TickingPlatform fake;
  std::string text = "#TIME# #TIME# #TIME#";
  std::string delimiter = "#";
  EXPECT_EQ(CompileDirectives(text, false, delimiter, fake), kOk);
  // A clock read once per pass would give 10:00 three times; the results also show that directives
  // are compiled from left to right.
  EXPECT_EQ(text, "10:00 10:01 10:02");
}

TEST(DirectiveCompiler, RemovalsKeepAtMost4096BytesOfTheRest) {
  const std::string a4000(4000, 'a');
  const std::string b4000(4000, 'b');
  const std::string z5000(5000, 'z');
  // In "each removal cuts again", removing the first full stop keeps 4096 bytes behind it: 4000
  // a's, the second full stop and 95 b's. Removing that stop leaves the 95 b's. In "the cut drops
  // a later brace", "{\b" and 4093 c's fill the 4096 bytes, so the closing brace is gone before
  // the control word is looked at, and with neither space nor brace it loses just its backslash.
  RunRows({
      {"after a single byte", "#." + z5000 + "#", Mode::kEither, P(std::string(4096, 'z')), kOk},
      {"after a control word", "#{\\b " + z5000 + "#", Mode::kEither, P(std::string(4096, 'z')),
       kOk},
      {"each removal cuts again", "#." + a4000 + "." + b4000 + "#", Mode::kEither,
       P(a4000 + std::string(95, 'b')), kOk},
      {"the cut drops a later brace", "#.{\\b" + std::string(4093, 'c') + "}N#", Mode::kEither,
       P("b" + std::string(4093, 'c')), kOk},
      // The space of a control word that is the last byte kept ends it; one byte later, the
      // cut takes the space and only the backslash goes.
      {"control word space as the last byte kept", "#{\\b " + std::string(4093, 'a') + "\\c BCD#",
       Mode::kEither, P(std::string(4093, 'a')), kOk},
      {"control word space as the first byte cut", "#{\\b " + std::string(4094, 'a') + "\\c BCD#",
       Mode::kEither, P(std::string(4094, 'a') + "c"), kOk},
      {"no removal, no cut", "#" + z5000 + "#", Mode::kEither, P(z5000), kOk},
      // The cut keeps 4096 bytes after the removal, not of the name: a name cleaned past that
      // size keeps its last bytes.
      {"removal after 4096 bytes keeps the last byte", "#" + std::string(4096, 'a') + ".b#",
       Mode::kEither, P(std::string(4096, 'a') + "b"), kOk},
      {"removal after 5000 bytes keeps the rest", "#" + z5000 + "{\\b}cd#", Mode::kEither,
       P(z5000 + "cd"), kOk},
      {"hex escape names are not cut", "#\\'c8" + z5000 + "#", Mode::kEither, P("\\'c8" + z5000),
       kOk},
  });
}

// Records what the pass tells about each directive.
class EventLog final : public DirectiveObserver {
 public:
  void OnDirective(const DirectiveEvent& event) override {
    // end is one past the closing delimiter, so open and end enclose both delimiters. The raw name
    // is copied into the log and does not depend on the event after the call.
    events.push_back(Offset(event.open) + "-" + Offset(event.end) + " " +
                     std::string(event.rawName));
  }
  void OnUnclosed(std::size_t open) override { events.push_back("unclosed " + Offset(open)); }
  std::vector<std::string> events;

 private:
  static std::string Offset(std::size_t at) {
    return at == std::string::npos ? "rescanned" : std::to_string(at);
  }
};

// Directives found in the text that a replacement put back have no offset of their own; those
// after it, in the text as written, keep theirs. With "0" as the delimiter the date 05.03.2024
// holds delimiters: its directives are rescanned ones, the last reaching into "ab", and the
// delimiter before "ef" opens one at its own offset that is never closed.
TEST(DirectiveCompiler, OffsetsAreToldForTheTextAsWrittenOnly) {
  FakePlatform fake;
  EventLog log;
  std::string text = "#@0#0DATE0ab0cd0ef";
  std::string delimiter = "#";
  EXPECT_EQ(CompileDirectives(text, false, delimiter, fake, &log), kErrStructure);
  // The date put back gives 05.03.2024ab0cd0ef. Its first 0 opens "5.", closed by the 0 of 03;
  // after the text 3.2, the 0 in 2024 opens "24ab", closed by the 0 written behind ab. That
  // directive has no offsets although its closing delimiter stood in the text as written. The next
  // 0 is the one at offset 15.
  EXPECT_EQ(log.events, (std::vector<std::string>{"0-4 @0", "4-10 DATE", "rescanned-rescanned 5.",
                                                  "rescanned-rescanned 24ab", "unclosed 15"}))
      << ShowMarkers(text);
}

TEST(DirectiveCompiler, FontAndDelimiterTextsKeepAtMost4096Bytes) {
  FakePlatform fake;
  const std::string z5000(5000, 'z');
  const Compiled font = Compile("#FONT=" + z5000 + "#", false, fake);
  ASSERT_EQ(fake.fonts.size(), 1u);
  EXPECT_EQ(fake.fonts[0], std::string(4096, 'z'));
  // A name from which nothing is removed is not cut, as the 5000 z's in the test before show, so
  // the 4096 here come from the cut made for FONT=.
  EXPECT_EQ(font.text, P(std::string(4096, 'z')));

  const std::string d4096(4096, '$');
  const Compiled changed =
      Compile("#@" + std::string(5000, '$') + "#a" + d4096 + "N" + d4096 + "b", false, fake);
  EXPECT_EQ(changed.code, kOk);
  EXPECT_EQ(changed.delimiter, d4096);
  EXPECT_EQ(ShowMarkers(changed.text), ShowMarkers("a" + P("N") + "b"));
}

TEST(DirectiveCompiler, LongRunsOfDirectivesAreCompiled) {
  std::string text = "{\\rtf1 ";
  std::string expected = text;
  for (int i = 0; i < 20000; ++i) {
    // The x is dropped because the next # comes before the single closing brace, which stands at
    // the very end. With some 160,000 bytes of text, a pass that looked for that brace afresh at
    // each of the 20000 fields would read about 80,000 bytes a time.
    text += "#D1#x#N#";
    expected += F("001") + P("N");
  }
  text += "}";
  expected += "}";
  FakePlatform fake;
  const Compiled got = Compile(text, true, fake);
  EXPECT_EQ(got.code, kOk);
  EXPECT_EQ(got.text, expected);
}

TEST(ToIntOrZero, SpellsNumbersByTheRules) {
  struct Case {
    // A std::string and not a char pointer, since some cases hold zero bytes. Bytes is given the
    // length for the same reason: a plain literal turned into a string would end at the first zero
    // byte.
    std::string text;
    std::int32_t expected;
  };
  // Leading blanks and one sign are accepted, trailing blanks are not. $, x and 0x start hex
  // digits, % binary and & octal ones. A zero byte ends the number, so "12\0xyz" is 12. Text of
  // 255 bytes still counts and 256 bytes give 0. Decimal values must fit a signed 64-bit number,
  // the other bases 64 bits, or the result is 0. What fits is cut to its low 32 bits: 4294967297
  // gives 1, and -2147483649 wraps to 2147483647.
  const std::vector<Case> cases = {
      {"", 0},
      {"0", 0},
      {"123", 123},
      {"007", 7},
      {std::string(40, '0') + "1", 1},
      {" 12", 12},
      {"\t 12", 12},
      {"12 ", 0},
      {"1 2", 0},
      {"12\t", 0},
      {"+5", 5},
      {"-5", -5},
      {"  -5", -5},
      {"- 5", 0},
      {"--5", 0},
      {"+-5", 0},
      {"+", 0},
      {"-", 0},
      {"$1F", 31},
      {"$1f", 31},
      {"x10", 16},
      {"X10", 16},
      {"0x10", 16},
      {"0X10", 16},
      {"-$10", -16},
      {" -0x1F", -31},
      {"$", 0},
      {"0x", 0},
      {"$G", 0},
      {"x-1", 0},
      {"$$1", 0},
      {"%101", 5},
      {"%102", 0},
      {"&17", 15},
      {"&8", 0},
      {"1A", 0},
      {"0b1", 0},
      {"12.5", 0},
      {Bytes("12\0xyz", 6), 12},
      {Bytes("\0"
             "12",
             3),
       0},
      {Bytes(" 7\0 ", 4), 7},
      {std::string(252, ' ') + "123", 123},
      {std::string(253, ' ') + "123", 0},
      {std::string(254, '0') + "7", 7},
      {std::string(255, '0') + "7", 0},
      {"2147483647", 2147483647},
      {"2147483648", INT32_MIN},
      {"-2147483648", INT32_MIN},
      {"-2147483649", 2147483647},
      {"4294967297", 1},
      {"4294967296", 0},
      {"9223372036854775807", -1},
      {"9223372036854775808", 0},
      {"-9223372036854775807", 1},
      {"-9223372036854775809", 0},
      {"99999999999999999999", 0},
      {"$FFFFFFFFFFFFFFFF", -1},
      {"-$FFFFFFFFFFFFFFFF", 1},
      {"$10000000000000000", 0},
      {"$100000001", 1},
      {"%" + std::string(64, '1'), -1},
      {"%1" + std::string(64, '0'), 0},
      {"&1777777777777777777777", -1},
      {"&2000000000000000000000", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ShowMarkers(c.text));
    EXPECT_EQ(ToIntOrZero(c.text), c.expected);
  }
}

TEST(HexEscape, EscapesTheFirstByteOnly) {
  EXPECT_EQ(HexEscape("#"), "\\'23");
  EXPECT_EQ(HexEscape("$$"), "\\'24");
  EXPECT_EQ(HexEscape("\\"), "\\'5C");
  // Bytes from 0x80 up are negative where char is signed; they must still come out as two digits
  // and not as a sign-extended number.
  EXPECT_EQ(HexEscape("\xC8x"), "\\'C8");
  EXPECT_EQ(HexEscape("\xFF"), "\\'FF");
  EXPECT_EQ(HexEscape(Bytes("\0", 1)), "\\'00");
}

TEST(FieldMarkerText, AtLeastThreeUpperCaseDigits) {
  // Three is the least number of digits, not a fixed width: 12 is padded to 00C, 4096 needs four
  // digits, and the largest 32-bit value takes eight.
  EXPECT_EQ(ShowMarkers(FieldMarkerText(1)), ShowMarkers(F("001")));
  EXPECT_EQ(ShowMarkers(FieldMarkerText(12)), ShowMarkers(F("00C")));
  EXPECT_EQ(ShowMarkers(FieldMarkerText(4095)), ShowMarkers(F("FFF")));
  EXPECT_EQ(ShowMarkers(FieldMarkerText(4096)), ShowMarkers(F("1000")));
  EXPECT_EQ(ShowMarkers(FieldMarkerText(5000)), ShowMarkers(F("1388")));
  EXPECT_EQ(ShowMarkers(FieldMarkerText(INT32_MAX)), ShowMarkers(F("7FFFFFFF")));
}

// Templates made of the pieces where the pass has its corner cases: every delimiter the
// exceptions are about, delimiters found inside escapes and markers, field directives before
// braces, RTF control words and hex escapes in names.
class TemplateMaker {
 public:
  // The engine's number sequence is fixed by the C++ standard for a given seed, but the
  // distribution used in Pick is not, so another standard library may make other templates from
  // the same seed.
  explicit TemplateMaker(unsigned seed) : rng_(seed) {}

  std::string Make(bool* rtfMode) {
    *rtfMode = Pick(2) == 0;
    // In RTF mode one template in four starts without the RTF header, so the mode passed in and
    // the look of the text do not always agree.
    std::string text = *rtfMode && Pick(4) != 0 ? "{\\rtf1 " : "";
    // The delimiter that the pieces are written with. The pass may disagree with it: a stray
    // delimiter shifts which ones pair up, and a name part such as "@$$" changes the delimiter
    // without being tracked here. Both lead to templates that no row spells out.
    std::string delimiter = "#";
    const int pieces = 1 + Pick(14);
    for (int i = 0; i < pieces; ++i) {
      // Out of eleven draws three give plain text, one each a delimiter change, a lone delimiter
      // and a field; the remaining five give a name, apart from the rare long one.
      switch (Pick(11)) {
        case 0:
        case 1:
        case 2:
          text += Of(kLiterals);
          break;
        case 3: {
          const std::string next = Of(kDelimiters);
          text += delimiter + "@" + next + delimiter;
          // Later pieces use the new delimiter. If it is empty the pass ends there, and what
          // follows is written without delimiters until a further change.
          delimiter = next;
        } break;
        case 4:
          text += delimiter;
          break;
        case 5:
          // Two literals follow the field so that its drop in RTF mode meets braces, delimiters or
          // plain text.
          text += delimiter + FieldName() + delimiter + Of(kLiterals) + Of(kLiterals);
          break;
        case 6:
          if (Pick(30) == 0) {
            std::string name;
            while (name.size() < 4500) name += Of(kNameParts);
            text += delimiter + name + delimiter;
            break;
          }
          // The other 29 times out of 30 this is an ordinary name.
          [[fallthrough]];
        default:
          text += delimiter + Name() + delimiter;
          break;
      }
    }
    return text;
  }

 private:
  // Gives 0 to n - 1, so n must be at least 1. One generator serves all choices: an additional
  // draw anywhere shifts what every later template is made of.
  int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

  // Taking the array by reference lets the compiler supply its length, so entries can be added to
  // the lists without a count to keep in step.
  template <std::size_t N>
  std::string Of(const char* const (&list)[N]) {
    return list[Pick(static_cast<int>(N))];
  }

  std::string FieldName() {
    // Two times in three the number is 0 to 3, which makes the dropped field 0 common. The larger
    // ones reach four digits, where D4999 and 4999D differ: the first reads 499.
    std::string digits = std::to_string(Pick(3) == 0 ? Pick(5000) : Pick(4));
    if (Pick(4) == 0) digits = "0" + digits;
    std::string name = Pick(2) == 0 ? "D" + digits : digits + "D";
    if (Pick(4) == 0) name = "{\\b " + name + "}";
    return name;
  }

  std::string Name() {
    std::string name;
    // With no parts the name is empty and the two delimiters stand side by side, which is the
    // escape.
    const int parts = Pick(4);
    for (int i = 0; i < parts; ++i) name += Of(kNameParts);
    return name;
  }

  // Bare marker bytes and digits are here so that text can look like a marker already, or hold a
  // delimiter such as 3, 0 or 0x03 once one of these is in force.
  static constexpr const char* kLiterals[] = {
      "a",    "xy",    " ",  "}",    "{",  "{\\par}",  "}}", "\\par ", "\\'e0", "\\",
      "'",    "0",     "3",  "\x03", "7",  "$",        "$$", "#",      "@",     "D1",
      "\r\n", "{\\b ", "}{", "\x02", "33", "\x03\x03", "##", "0D"};
  // "#" and "$$" are listed twice and so come up twice as often. The empty entry ends the pass.
  static constexpr const char* kDelimiters[] = {"#",  "$$", "3",     "\x03", "\\", "'",
                                                "0",  "7",  "}",     "{",    "$}", "",
                                                "ab", "33", "\x03N", "@",    "#",  "$$"};
  // The last entry is the name that turns into a field directive when it is cleaned under the
  // delimiter "ab".
  static constexpr const char* kNameParts[] = {
      "N",     "NAME",        "D1",    "D12", "12D",     "D0",         "D",     "5",
      "1D2",   "DATE",        "TIME",  "EOP", "FONT=",   "FONT=x.ttf", "{\\b ", "}",
      "{\\i}", "\\lang1049 ", "\\'c8", "\\'", "'",       " ",          ".",     "{",
      "\\",    "@",           "@$$",   "_a1", "x",       "\x03",       "\x02",  "3",
      "0",     "date",        "\xE9",  "a.b", "a.bD1a.b"};

  std::mt19937 rng_;
};

// Where the output outgrows the text read so far (escapes, dates, field directives and their
// drops, rescanned replacements), the unread text moves on in the text's own memory. Each
// template is compiled with and without spare capacity, and must give the reference's text and,
// for every directive told with an offset, the bytes of that directive in the text as given.
class DirectiveSpans final : public DirectiveObserver {
 public:
  explicit DirectiveSpans(const std::string& text) : text_(text) {}
  void OnDirective(const DirectiveEvent& event) override {
    // Logged before the return below, so directives without an offset are compared between the two
    // runs as well.
    events.push_back(std::to_string(event.open) + "-" + std::to_string(event.end) + "-" +
                     std::to_string(event.keptFrom) + " " + std::string(event.rawName));
    if (event.open == std::string::npos) return;
    const std::string spelled =
        std::string(event.delimiter) + std::string(event.rawName) + std::string(event.delimiter);
    // The bytes from open to end must be exactly delimiter, raw name and delimiter. keptFrom may
    // equal end or the size of the text, but must not lie outside that range.
    if (text_.compare(event.open, event.end - event.open, spelled) != 0 ||
        event.keptFrom < event.end || event.keptFrom > text_.size()) {
      ++misplaced;
    }
  }
  void OnUnclosed(std::size_t open) override {
    events.push_back("unclosed " + std::to_string(open));
    // The pieces of the test below switch between "#", "." and "$$", so an unclosed delimiter must
    // start with one of these three bytes. The test for npos has to come first, because at()
    // throws on it.
    if (open != std::string::npos && std::string_view("#.$").find(text_.at(open)) == kNone) {
      ++misplaced;
    }
  }
  std::vector<std::string> events;
  int misplaced = 0;

 private:
  static constexpr std::size_t kNone = std::string::npos;
  // Refers to the text as given, not to the string being compiled, which changes under the pass.
  // That text must outlive the observer and stay unchanged.
  const std::string& text_;
};

// The "##" piece doubles in size and the date grows from 6 to 10 bytes. The third piece compiles
// its date under the delimiter ".", so that 05.03.2024 becomes 05, the parameter 03 and 2024, and
// then goes back to "#".
TEST(DirectiveCompiler, OutputThatOutgrowsTheInputMovesWhatIsUnread) {
  // Growing pieces first, then what rescans (under the delimiter ".", the date's "03"), drops,
  // braces, marker bytes and plain text.
  static constexpr const char* kPieces[] = {"##",
                                            "#DATE#",
                                            "#@.#.DATE..@#.",
                                            "#D1#",
                                            "#1D#",
                                            "{\\b #D2#}x}",
                                            "#TIME#",
                                            "#EOP#",
                                            "#N#",
                                            "#{\\b N}#",
                                            "text",
                                            " ",
                                            "{",
                                            "}",
                                            "\x02",
                                            "\x03",
                                            "\x03\x03",
                                            "\\'e9",
                                            "0",
                                            "\r\n",
                                            "#\x03#",
                                            "#@$$#$$D3$$$$@#$$"};
  std::mt19937 rng(20270103);
  auto pick = [&rng](std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng);
  };
  // The mode goes by the round modulo 2, the choice of pieces modulo 3 and the unclosed ending
  // modulo 5. Having no common factor, these meet in every combination within 30 rounds, so 60
  // rounds cover each one twice.
  for (int round = 0; round < 60; ++round) {
    const bool rtf = round % 2 == 0;
    std::string text = rtf ? "{\\rtf1 " : "";
    // Only growing pieces in some rounds, so that the gaps come one after another.
    const std::size_t choices = round % 3 == 0 ? 2 : round % 3 == 1 ? 4 : std::size(kPieces);
    const std::size_t pieces = 200 + pick(3000);
    for (std::size_t i = 0; i < pieces; ++i) text += kPieces[pick(choices)];
    if (round % 5 == 4) text += "#unclosed";
    SCOPED_TRACE("round " + std::to_string(round));

    std::string referenceText = text;
    std::string referenceDelimiter = "#";
    FakePlatform referenceFake;
    const EngineError referenceCode =
        ReferenceCompileDirectives(referenceText, rtf, referenceDelimiter, referenceFake);
    std::vector<std::string> firstEvents;
    // The run without spare room must come first: it fills firstEvents, which the second run is
    // compared with.
    for (const bool spare : {false, true}) {
      std::string compiled;
      // Reserving before the text is appended keeps the room; three times the size is ample when
      // "##" grows from 2 bytes to 4.
      if (spare) compiled.reserve(3 * text.size() + 64);
      compiled += text;
      std::string delimiter = "#";
      FakePlatform fake;
      DirectiveSpans spans(text);
      const EngineError code = CompileDirectives(compiled, rtf, delimiter, fake, &spans);
      EXPECT_EQ(code, referenceCode) << (spare ? "with room" : "without room");
      EXPECT_EQ(ShowMarkers(compiled), ShowMarkers(referenceText))
          << (spare ? "with room" : "without room");
      EXPECT_EQ(delimiter, referenceDelimiter);
      EXPECT_EQ(spans.misplaced, 0);
      if (spare) {
        EXPECT_EQ(spans.events, firstEvents);
      } else {
        firstEvents = spans.events;
      }
    }
  }
}

// The brace that ended the search for a field directive's drop is remembered; after the text
// moved on it must still be found where it now is, not where it was.
TEST(DirectiveCompiler, DropsEndAtTheirBraceAfterTheUnreadTextMoved) {
  // The first field's drop ends at the "##" right behind it, with the closing brace far ahead. The
  // 6000 escapes then grow from 12000 to 24000 bytes, which pushes the unread text on, and the
  // second field must drop all 50000 x's up to that same brace.
  std::string text = "{\\rtf1 #D1#" + Repeat("##", 6000) + "#D1#" + std::string(50000, 'x') + "}y";
  std::string referenceText = text;
  std::string referenceDelimiter = "#";
  FakePlatform fake;
  // An assertion, since a reference that failed would leave nothing to compare the engine with.
  ASSERT_EQ(ReferenceCompileDirectives(referenceText, true, referenceDelimiter, fake), kOk);
  const Compiled got = Compile(text, true, fake);
  EXPECT_EQ(got.code, kOk);
  EXPECT_EQ(got.text, referenceText);
  // Six bytes: the four of the marker, the brace and the y. This checks the end of the text
  // without relying on the reference.
  EXPECT_EQ(got.text.substr(got.text.size() - 6), F("001") + "}y");
}

TEST(DirectiveCompiler, AgreesWithThePlainReferenceOnGeneratedTemplates) {
  TemplateMaker maker(20240305);
  int disagreements = 0;
  // Stops after five disagreements, which keeps the output readable when one mistake affects many
  // templates.
  for (int i = 0; i < 4000 && disagreements < 5; ++i) {
    bool rtfMode = false;
    const std::string original = maker.Make(&rtfMode);
    // Each pass has its own fake, so the fonts registered by one do not show up in the other's
    // list.
    FakePlatform engineFake;
    FakePlatform referenceFake;
    engineFake.timeSeparator = '0';  // a digit, so that times can hold a delimiter
    referenceFake.timeSeparator = '0';
    std::string engineText = original;
    std::string referenceText = original;
    std::string engineDelimiter = "#";
    std::string referenceDelimiter = "#";
    const EngineError engineCode =
        CompileDirectives(engineText, rtfMode, engineDelimiter, engineFake);
    const EngineError referenceCode = ReferenceCompileDirectives(
        referenceText, rtfMode, referenceDelimiter, referenceFake, 100000);
    // Templates that fail are compared in full as well: the half-compiled text, the delimiter in
    // force and the fonts registered up to that point must agree, not just the code.
    if (engineCode != referenceCode || engineText != referenceText ||
        engineDelimiter != referenceDelimiter || engineFake.fonts != referenceFake.fonts) {
      ++disagreements;
      // ADD_FAILURE does not end the test, so the loop goes on to further templates. The original
      // is printed because it alone is enough to repeat the case.
      ADD_FAILURE() << "template " << ShowMarkers(original) << (rtfMode ? " (RTF)" : " (plain)")
                    << "\nengine:    " << engineCode << " " << ShowMarkers(engineText)
                    << "\nreference: " << referenceCode << " " << ShowMarkers(referenceText);
    }
  }
}

}  // namespace
}  // namespace brindale
