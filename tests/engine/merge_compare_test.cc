// The engine against the plain reference data phase on random small inputs: marker bytes in
// values, names and template text, values holding other parameters' markers, delimiter changes,
// RTF and plain templates, code-page switches, bad field numbers, cancels and failing writes.
// Report bytes, write sizes, codes and DataLineNumber must all agree.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "engine/merge.h"
#include "engine/name_hash.h"
#include "engine/report_engine.h"
#include "engine/report_engine_testing.h"
#include "engine/report_writer.h"
#include "platform/fake_platform.h"
#include "tests/support/bytes.h"
#include "tests/support/flushed.h"
#include "tests/support/reference_merge.h"

namespace brindale {
namespace {

class Random {
 public:
  explicit Random(std::uint64_t seed) : engine_(seed) {}
  std::size_t Below(std::size_t n) { return static_cast<std::size_t>(engine_() % n); }
  bool OneIn(std::size_t n) { return Below(n) == 0; }
  template <std::size_t N>
  const char* Pick(const char* const (&items)[N]) {
    return items[Below(N)];
  }

 private:
  std::mt19937_64 engine_;
};

// Names as the template writes them, and names only a data line can hold: the marker bytes
// alone, twice, and around or inside other names.
const char* const kNames[] = {"A", "B", "C", "AB", "BA", "_SYMx", "N", "D1"};
const char* const kDataOnlyNames[] = {"\x03",
                                      "\x03\x03",
                                      "A\x03",
                                      "\x03"
                                      "B",
                                      "A\x03"
                                      "B",
                                      "\x02",
                                      "\x02"
                                      "001",
                                      "\x03\x03\x03",
                                      "B\x03\x03"
                                      "A"};

// How many times the default number of cases the comparisons run: BRINDALE_COMPARE_SCALE, for
// a long run outside the default suite.
std::uint64_t Scaled(std::uint64_t cases) {
  const char* scale = std::getenv("BRINDALE_COMPARE_SCALE");
  const std::uint64_t factor = scale == nullptr ? 1 : std::strtoull(scale, nullptr, 10);
  return cases * std::max<std::uint64_t>(factor, 1);
}

// A name for a data line: mostly one the template holds.
std::string DataName(Random& random) {
  return random.OneIn(5) ? random.Pick(kDataOnlyNames) : random.Pick(kNames);
}

// Template source: text, directives of the current delimiter, raw marker bytes.
std::string MakeTemplate(Random& random) {
  std::string text = random.OneIn(2) ? "{\\rtf1 " : "";
  std::string delimiter = "#";
  const std::size_t pieces = random.Below(24);
  for (std::size_t i = 0; i < pieces; ++i) {
    const auto directive = [&](const std::string& name) { text += delimiter + name + delimiter; };
    switch (random.Below(14)) {
      case 0:
      case 1:
        directive(random.Pick({"D1", "D2", "1D", "D3", "D01"}));
        break;
      case 2:
      case 3:
      case 4:
        directive(random.Pick(kNames));
        break;
      case 5:
        directive(random.Pick({"{\\b A}", "A.B", "EOP", "DATE", "", "D0"}));
        break;
      case 6:
        if (random.OneIn(3)) {
          delimiter = random.Pick({"$", "%%", "#"});
          text += "#@" + delimiter + "#";
        }
        break;
      case 7:
        text += random.Pick({"\x02", "\x03",
                             "\x02"
                             "001",
                             "\x02"
                             "002",
                             "\x03"
                             "A\x03",
                             "\x02"
                             "00",
                             "\x03\x03", "\x03\x03\x03",
                             "B\x03"
                             "A"});
        break;
      case 8:
        text += random.Pick({"}", "{", "\\par ", "}}"});
        break;
      default:
        text += random.Pick({"a", "bc", " ", "xyz", "\r\n", "-"});
        break;
    }
  }
  if (random.OneIn(2)) text += "}";
  return text;
}

std::string MakeValue(Random& random) {
  std::string value;
  const std::size_t pieces = random.Below(5);
  for (std::size_t i = 0; i < pieces; ++i) {
    switch (random.Below(8)) {
      case 0:
        value += std::string("\x03") + random.Pick(kNames) + "\x03";
        break;
      case 6:
        // Marker bytes that join the text around the value into another name's marker.
        value += random.Pick({"\x03\x03", "A\x03",
                              "\x03"
                              "B",
                              "\x03"
                              "A\x03"
                              "B\x03",
                              "\x03\x03\x03"});
        break;
      case 1:
        value += random.Pick({"\x02", "\x03",
                              "\x02"
                              "001",
                              "\x02"
                              "002",
                              "\x02"
                              "00"});
        break;
      case 2:
        value += random.Pick({"|EOL:", "|EOP:", "\\", "{", "}", ":", "|1"});
        break;
      default:
        value += random.Pick({"v", "wx", " ", "yz9", "\x80\xC8"});
        break;
    }
  }
  return value;
}

std::string MakeData(Random& random) {
  std::string data;
  const std::size_t lines = random.Below(14);
  for (std::size_t i = 0; i < lines; ++i) {
    switch (random.Below(12)) {
      case 0:
      case 1:
      case 2:
        data += "|0:" + DataName(random) + ":" + MakeValue(random);
        break;
      case 3:
        data += random.Pick({"# comment |1:A:x", "|DOS:", "|WIN:", "", "|dos:", "no bar"});
        break;
      case 4:
        data += random.OneIn(4) ? random.Pick({"|1000:A:x", "|-1:", "|0:"}) : "|1:";
        break;
      default: {
        const std::string prefix =
            random.Pick({"|1:", "|2:", "|1:", "|01:", "|3:", "|00000000000000000001:"});
        const std::size_t params = random.Below(4);
        data += prefix;
        for (std::size_t p = 0; p < params; ++p) {
          if (p > 0) data += prefix;
          data += DataName(random) + ":" + MakeValue(random);
        }
        break;
      }
    }
    data += random.Pick({"\n", "\r\n", "\r", "\n\n"});
  }
  return data;
}

// Runs the engine both ways (its fast structures, and every step on the literal text) and the
// plain reference on the same template and data, with a callback and a failing write (0: none),
// and checks that all three agree on all a caller sees. paths adds up the ways the steps took.
void ExpectSameAsReference(const std::string& templateText, const std::string& data,
                           MergePaths& paths, const LineCallback& callback = LineCallback(),
                           int failingWrite = 0) {
  FakePlatform referencePlatform;
  const ReferenceReport expected =
      ReferenceGenerateReport(templateText, data, callback, failingWrite, referencePlatform);
  for (const bool literalOnly : {false, true}) {
    SCOPED_TRACE(literalOnly ? "literal only" : "fast");
    FakePlatform fake;
    fake.AddFile("t.txt", templateText);
    fake.AddFile("d.txt", data);
    if (failingWrite != 0) fake.FailNth(PlatformOp::kWrite, failingWrite);
    std::int32_t lineNumber = -1;
    MergePaths taken;
    const EngineError code =
        GenerateReportForTesting(MergeOptionsForTesting{literalOnly}, &taken, "d.txt", "t.txt",
                                 "r.txt", callback, lineNumber, fake);
    ASSERT_EQ(code, expected.code);
    ASSERT_EQ(lineNumber, expected.lineNumber);
    const std::string report = fake.FileBytes("r.txt");
    if (report != expected.report) {
      ASSERT_EQ(ShowMarkers(report), ShowMarkers(expected.report));
    }
    ASSERT_EQ(fake.WriteSizes("r.txt"), expected.writes);
    if (literalOnly) {
      ASSERT_EQ(taken.onePass + taken.inPlace + taken.spelled, 0u);
      continue;
    }
    paths.onePass += taken.onePass;
    paths.inPlace += taken.inPlace;
    paths.literal += taken.literal;
    paths.spelled += taken.spelled;
    paths.inLine += taken.inLine;
  }
}

// The generated inputs must have taken every way: the one-pass record fill, markers filled in
// place, text between markers that really spelled a name, and the literal text, which names
// holding 0x03 bytes that occur still take (literal: the inputs have such names).
void ExpectEveryWayTaken(const MergePaths& paths, bool literal = true) {
  EXPECT_GT(paths.onePass, 0u);
  EXPECT_GT(paths.inPlace, 0u);
  if (literal) {
    EXPECT_GT(paths.literal, 0u);
  }
  EXPECT_GT(paths.spelled, 0u);
}

TEST(MergeCompare, EngineAgreesWithThePlainReference) {
  MergePaths paths;
  for (std::uint64_t seed = 1; seed <= Scaled(20000); ++seed) {
    Random random(seed);
    const std::string templateText = MakeTemplate(random);
    const std::string data = MakeData(random);
    const int failingWrite = random.OneIn(6) ? static_cast<int>(1 + random.Below(4)) : 0;
    const std::int32_t cancelAt = random.OneIn(8) ? static_cast<std::int32_t>(random.Below(6)) : -1;
    const LineCallback cancel = [cancelAt](std::int32_t lineNumber, const std::string&) {
      return lineNumber == cancelAt ? kErrCancelled : kOk;
    };
    const LineCallback callback = cancelAt >= 0 ? cancel : LineCallback();
    SCOPED_TRACE("seed " + std::to_string(seed) + "\ntemplate: " + ShowMarkers(templateText) +
                 "\ndata: " + ShowMarkers(data));
    ExpectSameAsReference(templateText, data, paths, callback, failingWrite);
    if (HasFatalFailure()) return;
  }
  ExpectEveryWayTaken(paths);
}

// At base 1 the hash is the sum of the bytes, so names and text of the same bytes in another
// order collide everywhere: a collision may send a step to the literal text, never change a byte.
TEST(MergeCompare, CollidingHashesOnlyTakeTheLiteralPath) {
  struct Restore {
    ~Restore() { SetNameHashBaseForTesting(0); }
  } restore;
  SetNameHashBaseForTesting(1);
  MergePaths paths;
  for (std::uint64_t seed = 1; seed <= Scaled(4000); ++seed) {
    Random random(seed);
    const std::string templateText = MakeTemplate(random) + "ab#BA#ba#AB#AB#D1##BA#ba#AB##D1#";
    const std::string data = MakeData(random);
    SCOPED_TRACE("seed " + std::to_string(seed) + "\ntemplate: " + ShowMarkers(templateText) +
                 "\ndata: " + ShowMarkers(data));
    ExpectSameAsReference(templateText, data, paths);
    if (HasFatalFailure()) return;
  }
  ExpectEveryWayTaken(paths);
}

// Values past the size at which the store shares them instead of copying: plain ones kept in
// the reader's line, encoded ones made in the line's own memory (RTF, where escapes only grow)
// or counted before they are made (plain, where a break shrinks; or a line in memory that an
// earlier, longer record line left much larger than it), set again small and large, in sections
// and in text that a record flushes, in both modes.
TEST(MergeCompare, LargeValuesAgreeWithThePlainReference) {
  // Few escapes, since the reference escapes one byte at a time over the whole value.
  std::string braces;
  while (braces.size() < 1100000) braces += std::string(20000, 'b') + "{x}\\|EOL:";
  const std::string plain(1100000, 'p');
  for (const bool rtf : {true, false}) {
    for (const bool longRecordFirst : {false, true}) {
      const std::string templateText =
          std::string(rtf ? "{\\rtf1 " : "") + "#A#-#B#-#D1##A#.#C##D1#-#A#-#B#}";
      const std::string data =
          (longRecordFirst ? "|1:C:" + std::string(5000000, 'r') + "\n" : std::string()) +
          "|0:A:" + braces + "\n|0:B:" + plain + "\n|1:C:" + braces + "\n|0:A:hi\n|1:C:" + plain +
          "\n|0:B:" + braces + "\n";
      SCOPED_TRACE(std::string(rtf ? "rtf" : "plain") + (longRecordFirst ? ", long record" : ""));
      MergePaths paths;
      ExpectSameAsReference(templateText, data, paths);
      EXPECT_EQ(paths.inLine, rtf && !longRecordFirst ? 2u : 0u);
    }
  }
}

// Names past the size at which the store refers to their marker instead of copying it: found in
// the rest of the template (whose copy of the marker then stands for the name), waiting in the
// text already pulled, absent from the template (a marker made once and handed over), holding
// 0x03 and spelled only once a value joins two markers, set again, and applied as stored names
// to the text that the finish pulls.
TEST(MergeCompare, LargeNamesAgreeWithThePlainReference) {
  const std::string n(1100000, 'n');
  const std::string other = std::string(1100000, 'o') + "z";
  const std::string absent(1100000, 'a');
  const std::string late(1100000, 'l');
  const std::string p(1100000, 'p');
  const std::string spanning = p + "\x03-\x03" + p;
  for (const char* head : {"{\\rtf1 ", ""}) {
    const std::string templateText = std::string(head) + "#M#<#" + n + "#>#" + late + "##D1#[#" +
                                     n + "#]#D1#-#" + other + "#-#M#-#" + n + "#=#" + n +
                                     "##D2#(#" + n + "#)#D2#.#" + n + "##" + p + "##X##" + p +
                                     "#-#" + late + "#}";
    const std::string data = "|0:M:m\n|0:" + late + ":L\n|0:" + spanning + ":s\n|0:" + n +
                             ":first\n|1:\n|0:" + n + ":second\n|0:" + other + ":x\n|0:" + absent +
                             ":y\n|0:" + absent + ":w\n|1:" + n + ":r\n|2:\n|0:" + n + ":" + n +
                             "\n|2:\n|0:X:-\n";
    SCOPED_TRACE(head);
    MergePaths paths;
    ExpectSameAsReference(templateText, data, paths);
  }
}

// A name holding 0x03 found through the index of the template's stretches by its first part:
// many places begin like its marker and differ later, so the search goes on plainly past them.
TEST(MergeCompare, NamesHoldingTheMarkerByteFoundPastManyLikeThem) {
  const std::string tail(2000, 'C');
  std::string templateText = "#D1#r#D1#";
  for (int i = 0; i < 300; ++i) templateText += "#A#b#C# #D2#";
  templateText += "#A#c#" + tail + "#.#D2#z#D1#r#D1#";
  std::string data;
  for (int i = 0; i < 6; ++i) data += "|0:Q" + std::to_string(i) + ":absent\n";
  data +=
      "|0:A\x03"
      "c\x03" +
      tail +
      ":found\n|1:\n|0:A\x03"
      "b\x03"
      "C:again\n";
  MergePaths paths;
  ExpectSameAsReference(templateText, data, paths);
}

// Inputs the generated runs once missed, minimized: names that are the marker byte itself, and
// values that make a stored name's marker out of the markers around them.
TEST(MergeCompare, MarkerBytesInNamesAndValuesAgreeWithThePlainReference) {
  struct Case {
    const char* templateText;
    const char* data;
    const char* report;
  };
  const Case cases[] = {
      {"#M##EOPX##X#", "|:\x03:\n|:EOPX:\x03\n", ""},
      {"#@0#0\xe0"
       "00\xff"
       "0",
       "|:\x03:<\x03\x03\n", "<<"},
      {"#P144##D2##@2#2P242;2P1442;2", "|:P144:\x03\n|:\x03:\n", "P4"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(ShowMarkers(row.templateText) + " / " + ShowMarkers(row.data));
    FakePlatform platform;
    ASSERT_EQ(
        ShowMarkers(ReferenceGenerateReport(row.templateText, row.data, LineCallback(), 0, platform)
                        .report),
        ShowMarkers(row.report));
    MergePaths paths;
    ExpectSameAsReference(row.templateText, row.data, paths);
  }
}

// Rows as reports have them, so that the one-pass record fill is taken often: a section of many
// parameters with short text between them, values of every length around the names' length,
// names that spell the text between two markers, and parameter lines between the records.
TEST(MergeCompare, RowsOfManyParametersAgreeWithThePlainReference) {
  MergePaths paths;
  const char* const names[] = {"A", "B", "AB", "x", "-", ", ", "N1"};
  const char* const between[] = {"", "-", ", ", "x", " | ", "\\cell "};
  for (std::uint64_t seed = 1; seed <= Scaled(3000); ++seed) {
    Random random(seed);
    std::string templateText = random.OneIn(2) ? "{\\rtf1 H#T#" : "H#T#";
    templateText += "#D1#";
    const std::size_t slots = 1 + random.Below(8);
    for (std::size_t k = 0; k < slots; ++k) {
      templateText += std::string("#") + random.Pick(names) + "#" + random.Pick(between);
    }
    templateText += "#D1#Z#T#";
    std::string data;
    const std::size_t lines = random.Below(10);
    for (std::size_t i = 0; i < lines; ++i) {
      if (random.OneIn(4)) {
        data += std::string("|0:") + random.Pick({"T", "A", "x", "Q"}) + ":" +
                std::string(random.Below(4), 'v') + "\n";
        continue;
      }
      data += "|1:";
      const std::size_t fields = random.Below(6);
      for (std::size_t f = 0; f < fields; ++f) {
        if (f > 0) data += "|1:";
        data += std::string(random.Pick(names)) + ":";
        if (random.OneIn(3)) {
          data += random.Pick(names);  // a value that spells a name
          continue;
        }
        const std::size_t length = random.Below(5);
        for (std::size_t b = 0; b < length; ++b)
          data += random.Pick({"w", "x", "-", " ", ",", "\\"});
      }
      data += "\n";
    }
    SCOPED_TRACE("seed " + std::to_string(seed) + "\ntemplate: " + ShowMarkers(templateText) +
                 "\ndata: " + ShowMarkers(data));
    ExpectSameAsReference(templateText, data, paths);
    if (HasFatalFailure()) return;
  }
  ExpectEveryWayTaken(paths, false);
}

// Many distinct names, as in a long form filled by parameter lines: tables that grow while they
// fill, names that share a prefix or are longer than a word, the same name in several places
// and set again with longer values, text between markers that spells a name, and record lines
// between the parameter lines, so the ReportBuffer is filled, flushed and reused.
TEST(MergeCompare, ManyNamesAgreeWithThePlainReference) {
  MergePaths paths;
  for (std::uint64_t seed = 1; seed <= Scaled(400); ++seed) {
    Random random(seed);
    std::vector<std::string> names;
    const std::size_t nameCount = 1 + random.Below(random.OneIn(3) ? 300 : 30);
    for (std::size_t k = 0; k < nameCount; ++k) {
      const std::string number = std::to_string(k);
      switch (random.Below(4)) {
        case 0:
          names.push_back("Q" + number + "_a_name_longer_than_sixteen_bytes");
          break;
        case 1:
          names.push_back("x" + number);
          break;
        default:
          names.push_back("P" + number);
          break;
      }
    }
    const auto name = [&] { return names[random.Below(names.size())]; };
    std::string templateText = random.OneIn(2) ? "{\\rtf1 " : "";
    const std::size_t pieces = random.Below(random.OneIn(2) ? 600 : 60);
    for (std::size_t i = 0; i < pieces; ++i) {
      switch (random.Below(20)) {
        case 0:
          templateText += "#D1##" + name() + "#-#" + name() + "##D1#";
          break;
        case 1:
          templateText +=
              "#" + name() + "#" + name() + "#" + name() + "#";  // text that spells a name
          break;
        case 2:
          templateText += random.OneIn(3) ? "\x03" : std::string(random.Below(300), 'x');
          break;
        case 3:
        case 4:
          templateText += random.Pick({" ", "ab", "\\par\r\n", "}", ", "});
          break;
        default:
          templateText += "#" + name() + "#";
          break;
      }
    }
    std::string data;
    const std::size_t lines = random.Below(400);
    for (std::size_t i = 0; i < lines; ++i) {
      const std::size_t kind = random.Below(20);
      if (kind == 0) {
        data += "|1:" + name() + ":r" + std::to_string(i) + "|1:" + name() + ":s";
      } else if (kind == 1) {
        data += "|2:";
      } else {
        std::string value = random.OneIn(4) ? std::string(random.Below(600), 'v') : "w";
        if (random.OneIn(40)) value += "\x03" + name() + "\x03";
        // A name holding 0x03 is the marker of several names and the text between them.
        const std::string key =
            random.OneIn(30) ? name() + "\x03" + random.Pick({"", "-", "x"}) + "\x03" + name()
                             : name();
        data += "|0:" + key + ":" + value + std::to_string(i);
      }
      data += "\n";
    }
    SCOPED_TRACE("seed " + std::to_string(seed));
    ExpectSameAsReference(templateText, data, paths);
    if (HasFatalFailure()) return;
  }
  ExpectEveryWayTaken(paths);
}

// Long buffers: block boundaries and many markers, compared with the plain stripping rule.
TEST(MergeCompare, StrippingAgreesWithThePlainRule) {
  for (std::uint64_t seed = 1; seed <= 300; ++seed) {
    Random random(seed);
    std::string buffer;
    const std::size_t pieces = random.Below(400);
    for (std::size_t i = 0; i < pieces; ++i) {
      buffer += random.Pick({"\x02", "\x03",
                             "\x02"
                             "001",
                             "\x02"
                             "002",
                             "\x02"
                             "00",
                             "\x02\x02", "\x02\x03\x03", "a", "bcd", "0", "01", "1"});
    }
    SCOPED_TRACE("seed " + std::to_string(seed) + ": " + ShowMarkers(buffer));
    ASSERT_EQ(ShowMarkers(Flushed(buffer)), ShowMarkers(ReferenceStripMarkers(buffer)));
  }
}

}  // namespace
}  // namespace brindale
