#include "engine/merge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/name_hash.h"
#include "engine/replace_all.h"
#include "engine/report_engine.h"
#include "engine/report_engine_testing.h"
#include "platform/fake_platform.h"
#include "tests/support/bytes.h"
#include "tests/support/reference_merge.h"

namespace brindale {
namespace {

TEST(Merge, ReplaceAllNeverRescansWhatItInserted) {
  struct Row {
    const char* name;
    std::string buffer;
    std::string search;
    std::string replacement;
    std::string result;
  };
  const std::string n = "\x03N\x03";
  const Row rows[] = {
      {"value holding its own marker", n + "-" + n, n, "[" + n + "]", "[" + n + "]-[" + n + "]"},
      {"replacement repeats the search", "aa", "a", "aa", "aaaa"},
      {"overlapping occurrences left to right", "aaa", "aa", "b", "ba"},
      {"empty replacement", "xaxbx", "x", "", "ab"},
      {"empty search changes nothing", "abc", "", "z", "abc"},
      {"not found", "abc", "d", "z", "abc"},
      {"case differs", "Title title", "title", "T", "Title T"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::string buffer = row.buffer;
    ReplaceAll(buffer, row.search, row.replacement);
    EXPECT_EQ(ShowMarkers(buffer), ShowMarkers(row.result));
  }
}

TEST(Merge, StoreParamKeepsFirstOrderAndReplacesValues) {
  ParamStore store;
  StoreParamForTesting(store,
                       "\x03"
                       "b\x03",
                       "1");
  StoreParamForTesting(store,
                       "\x03"
                       "a\x03",
                       "2");
  StoreParamForTesting(store,
                       "\x03"
                       "B\x03",
                       "3");
  StoreParamForTesting(store,
                       "\x03"
                       "b\x03",
                       "4");
  const std::vector<std::string> names = {
      "\x03"
      "b\x03",
      "\x03"
      "a\x03",
      "\x03"
      "B\x03"};
  const std::vector<std::string> values = {"4", "2", "3"};
  std::vector<std::string> storedNames;
  std::vector<std::string> storedValues;
  for (std::size_t i = 0; i < store.Size(); ++i) {
    storedNames.emplace_back(store.Name(i));
    storedValues.emplace_back(store.Value(i));
  }
  EXPECT_EQ(storedNames, names);
  EXPECT_EQ(storedValues, values);
  // Applied in stored order: b's value makes a marker that a, stored later, then fills.
  StoreParamForTesting(store,
                       "\x03"
                       "b\x03",
                       "\x03"
                       "a\x03");
  std::string buffer =
      "\x03"
      "b\x03"
      "\x03"
      "B\x03";
  ApplyStoredParams(store, buffer);
  EXPECT_EQ(buffer, "23");
}

TEST(Merge, StoreKeepsTheNameHashAndNotesUpToItsLimit) {
  ParamStore store;
  store.LimitNotes(std::size_t{1} << 16);
  // Well over half the limit, yet within it: noted, not entered.
  StoreParamForTesting(store, "\x03name\x03", std::string(40000, 'v'));
  EXPECT_EQ(store.Size(), 0u);
  // Past the limit: entered at once, after the pair noted before.
  StoreParamForTesting(store, "\x03other\x03", std::string(40000, 'w'));
  ASSERT_EQ(store.Size(), 2u);
  EXPECT_EQ(store.Name(0), "\x03name\x03");
  EXPECT_EQ(store.Hash(0), HashName("name"));
  EXPECT_EQ(store.Hash(1), HashName("other"));
}

// At base 1 names of the same bytes in another order have one hash: the store keeps them apart
// by their bytes, whether entered at once or noted first, and a lookup by the hash finds both.
TEST(Merge, StoreKeepsNamesOfOneHashApart) {
  struct Restore {
    ~Restore() { SetNameHashBaseForTesting(0); }
  } restore;
  SetNameHashBaseForTesting(1);
  for (const std::size_t noteLimit : {std::size_t{0}, std::size_t{1} << 14}) {
    ParamStore store;
    store.LimitNotes(noteLimit);
    const std::vector<std::string> names = {
        "\x03"
        "ab\x03",
        "\x03"
        "ba\x03",
        "\x03"
        "ab\x03",
        "\x03"
        "aab\x03",
        "\x03"
        "ba\x03"};
    for (std::size_t i = 0; i < names.size(); ++i) {
      StoreParamForTesting(store, names[i], std::to_string(i));
    }
    store.Settle();
    ASSERT_EQ(store.Size(), 3u);
    EXPECT_EQ(store.Name(0),
              "\x03"
              "ab\x03");
    EXPECT_EQ(store.Value(0), "2");
    EXPECT_EQ(store.Name(1),
              "\x03"
              "ba\x03");
    EXPECT_EQ(store.Value(1), "4");
    EXPECT_EQ(store.Value(2), "3");
    EXPECT_EQ(store.Hash(1), HashName("ab"));
    std::vector<std::size_t> found;
    store.EachWithHash(HashName("ab"), [&found](std::size_t i) { found.push_back(i); });
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::size_t>{0, 1}));
  }
}

// Enough names that the table grows by half past its doubling sizes: every name is found again
// (each set a second time replaces its value) and the entries stay in first-stored order.
TEST(Merge, StoreFindsEveryNameAsItsTableGrows) {
  for (const std::size_t noteLimit : {std::size_t{0}, std::size_t{1} << 20}) {
    ParamStore store;
    store.LimitNotes(noteLimit);
    constexpr std::size_t kNames = 150000;
    for (int round = 0; round < 2; ++round) {
      for (std::size_t i = 0; i < kNames; ++i) {
        const std::size_t n = round == 0 ? i : kNames - 1 - i;
        StoreParamForTesting(store, "\x03n" + std::to_string(n) + "\x03",
                             std::to_string(n) + (round == 0 ? "a" : "bb"));
      }
    }
    store.Settle();
    ASSERT_EQ(store.Size(), kNames);
    for (std::size_t i = 0; i < kNames; ++i) {
      ASSERT_EQ(store.Name(i), "\x03n" + std::to_string(i) + "\x03");
      ASSERT_EQ(store.Value(i), std::to_string(i) + "bb");
      std::size_t found = 0;
      store.EachWithHash(store.Hash(i), [&](std::size_t index) { found += index == i; });
      ASSERT_EQ(found, 1u) << i;
    }
  }
}

// Many names set again and again with values of every length, so that values outgrow their
// room, the table grows and the texts are rewritten: the store must read as a plain list of
// pairs in first-stored order, whether each pair is entered at once or noted first, and whether
// some markers are held by owners that only the store keeps (as a large name's marker is).
TEST(Merge, StoreParamAgreesWithAPlainListOverManyNames) {
  struct Way {
    std::size_t noteLimit;
    bool held;
  };
  for (const Way way : {Way{0, false}, Way{std::size_t{1} << 14, false}, Way{0, true},
                        Way{std::size_t{1} << 14, true}}) {
    const std::size_t noteLimit = way.noteLimit;
    SCOPED_TRACE("notes up to " + std::to_string(noteLimit) + (way.held ? ", held" : ""));
    ParamStore store;
    store.LimitNotes(noteLimit);
    std::vector<std::pair<std::string, std::string>> plain;
    std::uint64_t state = 12345;
    const auto below = [&state](std::size_t n) {
      state = state * 6364136223846793005ull + 1442695040888963407ull;
      return static_cast<std::size_t>((state >> 33) % n);
    };
    for (int step = 0; step < 20000; ++step) {
      // Later on a few names get ever longer values.
      const bool growing = step >= 10000;
      const std::string name = "\x03" + std::string(below(3) == 0 ? "long_name_" : "n") +
                               std::to_string(below(growing ? 5 : 300)) + "\x03";
      const std::size_t size = growing ? step % 997 : below(4) == 0 ? below(700) : below(3);
      const std::string value(size, static_cast<char>('a' + below(26)));
      if (way.held && below(3) == 0) {
        HeldMarker held;
        held.held = true;
        const auto owner = std::make_shared<const std::string>(name);
        held.owner = owner;
        store.Store(*owner, HashName(InnerName(name)), value, held);
      } else {
        StoreParamForTesting(store, name, value);
      }
      const auto same = std::find_if(plain.begin(), plain.end(),
                                     [&name](const auto& pair) { return pair.first == name; });
      if (same == plain.end()) {
        plain.emplace_back(name, value);
      } else {
        same->second = value;
      }
      if (step % 1000 != 999) continue;
      store.Settle();
      ASSERT_EQ(store.Size(), plain.size());
      for (std::size_t i = 0; i < plain.size(); ++i) {
        ASSERT_EQ(store.Name(i), plain[i].first) << "step " << step;
        ASSERT_EQ(store.Value(i), plain[i].second) << "step " << step;
      }
    }
  }
}

// Template text and data text through the whole engine; the report's exact bytes.
struct MergeRow {
  const char* name;
  std::string templateText;
  std::string data;
  std::string report;
};

void ExpectReports(const MergeRow* rows, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    const MergeRow& row = rows[i];
    SCOPED_TRACE(row.name);
    FakePlatform fake;
    fake.AddFile("t.txt", row.templateText);
    fake.AddFile("d.txt", row.data);
    std::int32_t lineNumber = -1;
    EXPECT_EQ(GenerateReport("d.txt", "t.txt", "r.txt", LineCallback(), lineNumber, fake), kOk);
    EXPECT_EQ(ShowMarkers(fake.FileBytes("r.txt")), ShowMarkers(row.report));
    EXPECT_EQ(fake.OpenFileCount(), 0);
  }
}

// Head with T, section 1 with N, tail with S.
constexpr char kWorked[] = "H#T#H#D1#[#N#]#D1#Z#S#Z";

TEST(Merge, ParameterAndRecordOrderDecidesTheReport) {
  const MergeRow rows[] = {
      {"worked run", kWorked, "|0:T:x\n|1:N:a\n|1:N:b\n|0:S:y\n", "HxH[a][b]ZyZ"},
      {"empty data file drops sections and markers", kWorked, "", "HHZZ"},
      {"no sections: parameters fill the whole template", "A#X#B#Y#C", "|0:Y:2\n|0:Q:9\n|0:X:1\n",
       "A1B2C"},
      {"record of a missing section", kWorked, "|3:N:a\n|1:N:b\n", "HH[b]ZZ"},
      {"section with one marker only", "H#D3#x#D1#[#N#]#D1#Z", "|3:N:a\n|1:N:b\n", "Hx[b]Z"},
      {"record without parameters", kWorked, "|1:\n|1:Q:z\n|1:N:b\n", "HH[][][b]ZZ"},
      {"tail parameter before the records takes the sections along", kWorked,
       "|0:S:y\n|1:N:a\n|0:T:x\n", "HxHZyZ"},
      {"three parameters on a parameter line set the first only", kWorked, "|0:T:x|0:S:y|0:N:z\n",
       "HxHZZ"},
      {"names are case-sensitive", "#title#-#Title#", "|0:Title:X\n", "-X"},
      {"value holding its own marker is inserted once per pass", "#T#+#T#", "|0:T:<\x03T\x03>\n",
       "<<>>+<<>>"},
      {"marker bytes from data never reach the report", kWorked,
       "|1:N:a\x03z\x03"
       "b\x02"
       "001c\n",
       "HH[abc]ZZ"},
  };
  ExpectReports(rows, std::size(rows));
}

TEST(Merge, ParameterFirstFoundInsideASectionBody) {
  const MergeRow rows[] = {
      // The body is pulled without its closing marker, which the final flush pairs with.
      {"next flush is the final one", "H#D1#[#N#]#D1#Z", "|0:N:v\n|1:N:a\n", "HZ"},
      // A record of another field flushes the body first, without its opening marker.
      {"a record of another field flushes first", "H#D1#[#N#]#D1#M#D2#<#K#>#D2#Z",
       "|0:N:v\n|2:K:k\n|1:N:a\n", "H[v]<k>MZ"},
  };
  ExpectReports(rows, std::size(rows));
}

TEST(Merge, ParameterSetAgainFillsOnlyWhatIsStillUnfilled) {
  const std::string templateText = "a#A#a#D1#[#N#]#D1#b#A#b#D2#(#N#)#D2#c#A#c";
  const MergeRow rows[] = {
      {"each line pulls to the next section", templateText, "|0:A:1\n|0:A:2\n|0:A:3\n",
       "a1ab2bc3c"},
      {"the latest value fills the rest at the end", templateText, "|0:A:1\n|0:A:2\n", "a1ab2bc2c"},
      {"records between keep the earlier value", templateText, "|0:A:1\n|1:N:r\n|0:A:2\n|2:N:s\n",
       "a1a[r]b2b(s)c2c"},
  };
  ExpectReports(rows, std::size(rows));
}

TEST(Merge, RecordValuesFillTextWaitingInTheBuffer) {
  const MergeRow rows[] = {
      {"head filled by the first record", "H#N#H#D1#[#N#]#D1#Z", "|1:N:a\n|1:N:b\n", "HaH[a][b]Z"},
      {"stored parameter fills the head first", "H#N#H#D1#[#N#]#D1#Z", "|0:N:p\n|1:N:a\n",
       "HpH[a]Z"},
      // The text pulled by S waits in the buffer until record 2 fills its K.
      {"text pulled by a parameter filled by the next record", "M#K#M#S#M#D2#(#K#)#D2#Z",
       "|0:S:s\n|2:K:k\n", "MkMsM(k)Z"},
  };
  ExpectReports(rows, std::size(rows));
}

// Cases a broken merge or a broken fast path passes the other tests with.
TEST(Merge, StoredParametersReachEveryTextTheMergePullsIn) {
  const MergeRow rows[] = {
      // B's line pulls the second A into the buffer; the record after it applies A again.
      {"a parameter line between records makes the next record apply the stored ones",
       "#A# #D1#r#D1# #A#,#B# #D2#s#D2#", "|0:A:a\n|1:\n|0:B:b\n|2:\n", "a r a,b s"},
      // The head step pulls section 2 and the second A before the stored A is applied.
      {"head text pulled in at the first record gets the stored parameters",
       "H #A# #D2#x#B##D2# M #A# #D1#r#D1#", "|0:A:a\n|1:B:b\n", "H a  M a r"},
  };
  ExpectReports(rows, std::size(rows));
}

TEST(Merge, RawFieldMarkerBytesInValuesPairAcrossTheTextAroundThem) {
  const MergeRow rows[] = {
      // A 0x02 at the end of a value takes the section's next bytes as its group.
      {"0x02 group reaching past the value", "H#D1#[#N#]]]#D1#Z", "|1:N:a\x02\n|1:N:b\n",
       "H[a[b]]]Z"},
      {"0x02 group cut by the end of the copy", "H#D1#[#N##D1#Z",
       "|1:N:a\x02\n|1:N:b\x02"
       "0\n",
       "H[a[bZ"},
      // The value spells the section's own marker: it pairs with the copy's next value.
      {"value spelling the section marker pairs with the next value in the buffer",
       "H#D1#[#N#|#K#]#D1#Z",
       "|1:N:\x02"
       "001|1:K:\x02"
       "001\n",
       "H[]Z"},
      {"values spelling the marker in separate records stay apart", "H#D1#[#N#]#D1#Z",
       "|1:N:x\x02"
       "001\n|1:N:\x02"
       "001y\n",
       "H[x][y]Z"},
  };
  ExpectReports(rows, std::size(rows));
}

// A filled value joins the markers' bytes around it: here K's value and the 0x03 bytes of X and Y
// spell the marker of Y, which the record's next parameter then replaces.
TEST(Merge, ValueBetweenMarkersSpellsTheNextName) {
  const MergeRow rows[] = {
      {"record", "H#D1##X##K##Y#.#D1#Z", "|1:K:Y|1:Y:w\n", "H.Z"},
      {"parameter lines", "#X##K##Y#.", "|0:K:Y\n|0:Y:w\n", "."},
  };
  ExpectReports(rows, std::size(rows));
}

// Inputs on which a broken copy of the merge gives other bytes than the literal rules.
TEST(Merge, EdgesOfTheFastStructures) {
  const std::string x256(256, 'x');
  const std::string y5000(5000, 'y');
  // Values larger than the store keeps in its own text: shared with the buffer, not copied.
  std::string big;
  std::string bigEncoded;
  for (std::size_t i = 0; i < 700000; ++i) {
    big += "a{";
    bigEncoded += "a\\'7B";
  }
  const std::string plainBig(3000000, 'v');
  const MergeRow rows[] = {
      // The line setting A again pulls the section's body, which the last flush drops.
      {"a large value fills two markers and is set again", "#A#-#B#-#A##D1#(#A#)#D1#",
       "|0:A:" + plainBig + "\n|0:B:x\n|0:A:y\n|1:\n", plainBig + "-x-" + plainBig},
      {"a large value with escapes", "{\\rtf1 #A#|#A#}", "|0:A:" + big + "\n",
       "{\\rtf1 " + bigEncoded + "|" + bigEncoded + "}"},
      // The filled value makes a stretch spelling a name of a size no line has asked for yet.
      {"value spells a name of a new size", "#X##K##YY#.", "|0:K:YY\n|0:YY:w\n", "."},
      {"value spells a long name of a new size", "#X##K##" + y5000 + "#.",
       "|0:K:" + y5000 + "\n|0:" + y5000 + ":w\n", "."},
      // The head's 0x03 and the section's text before its first marker spell the name QR.
      {"marker split across two pieces of the buffer", "A\x03Q#D1#R#P##D1#", "|1:QR:zz\n", "AzzP"},
      {"a 256-byte stretch spells a 256-byte name", "#A#" + x256 + "#B#", "|0:" + x256 + ":v\n",
       ""},
      {"record name as long as the longest, spelled by a stretch", "#D1##P#a#A#b#Q##D1#",
       "|1:A:|1:ab:zz\n", ""},
      // Four page breaks encode to four bytes: the filled value spells the next name.
      {"value that encodes to a fifth of its raw size", "#D1##P##A##Q##D1#",
       "|1:A:|EOP:|EOP:|EOP:|EOP:|1:\x0E\x0E\x0E\x0E:zz\n", ""},
      {"parameter name holding a 0x03 byte", "H#D1#r#D1#M#A#B\x03T",
       "|0:X:1\n|0:Y:2\n|0:A\x03"
       "B:v\n|1:\n",
       "HMvT"},
  };
  ExpectReports(rows, std::size(rows));
}

// Short values between short texts, as in CSV rows and forms: every record is written in one
// pass and every parameter line fills its markers in place.
TEST(Merge, ShortFieldsStayOffTheLiteralText) {
  struct Row {
    const char* name;
    std::string templateText;
    std::string data;
    MergePaths paths;
  };
  const Row rows[] = {
      // Each value with the commas around it is no longer than the names.
      {"CSV records", "#D1##NO#,#QTY#,#SUM#\r\n#D1#",
       "|1:NO:1|1:QTY:2|1:SUM:3\n|1:NO:|1:QTY:|1:SUM:4\n", MergePaths{2, 1, 0, 0}},
      {"a form of short values", "#N1#.#N2#.#N3#;#N1#", "|0:N1:3\n|0:N2:12\n|0:N3:\n",
       MergePaths{0, 4, 0, 0}},
      // The stretch "ab" between A and B is watched once a name of two bytes was asked for; the
      // record's flush takes it away, so the last line fills in place.
      {"a stretch flushed spells nothing", "#C##A#ab#B##D1#r#D1#.#ab#",
       "|0:xy:0\n|0:C:1\n|1:r:1\n|0:ab:Z\n", MergePaths{0, 5, 0, 0}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    FakePlatform fake;
    fake.AddFile("t.txt", row.templateText);
    fake.AddFile("d.txt", row.data);
    std::int32_t lineNumber = 0;
    MergePaths paths;
    EXPECT_EQ(GenerateReportForTesting(MergeOptionsForTesting(), &paths, "d.txt", "t.txt", "r.txt",
                                       LineCallback(), lineNumber, fake),
              kOk);
    EXPECT_EQ(paths.onePass, row.paths.onePass);
    EXPECT_EQ(paths.inPlace, row.paths.inPlace);
    EXPECT_EQ(paths.literal, row.paths.literal);
  }
}

TEST(Merge, FieldDropInTextScannedAgainAfterADelimiterChange) {
  const MergeRow rows[] = {
      {"drop after a rescanned field directive", "{\\rtf1 #@XY#XYD1XYXYX.YD1X.Yab}cXY rest}",
       "|1:\n", "{\\rtf1 }"},
  };
  ExpectReports(rows, std::size(rows));
}

TEST(Merge, SectionsOfOtherFieldsAndTheirOrder) {
  const MergeRow rows[] = {
      {"field 2 first: head up to field 1, then field 1 still found",
       "H#D1#[#N#]#D1#M#D2#(#N#)#D2#Z", "|2:N:a\n|1:N:b\n|2:N:c\n", "H(a)[b](c)MZ"},
      {"only field 2: the head comes at the end", "H#D2#(#N#)#D2#Z", "|2:N:a\n|2:N:b\n",
       "(a)(b)HZ"},
      {"only field 2, head pulled by a parameter", "H#T#H#D2#(#N#)#D2#Z", "|0:T:x\n|2:N:a\n",
       "HxH(a)Z"},
      {"field 2 before field 1 leaves with the head", "H#D2#(#N#)#D2#M#D1#[#N#]#D1#Z",
       "|2:N:a\n|2:N:b\n|1:N:c\n", "HM(a)[c]Z"},
  };
  ExpectReports(rows, std::size(rows));
}

// A value holding the byte 0x03 holds parameter markers, which later parameter lines fill. A
// chain whose values name the next parameter twice doubles the text at every line; the run must
// still give exactly the doubled text (a few hundred bytes of such data can need gigabytes, and
// then the run ends through the out-of-memory exit instead).
TEST(MarkerBytesInValues, NestParametersAndDoubleAChainExactly) {
  const int lines = 10;
  std::string data;
  for (int i = 0; i < lines; ++i) {
    const std::string next = "\x03N" + std::to_string(i + 1) + "\x03";
    data += "|0:N" + std::to_string(i) + ":" + next + next + "\n";
  }
  data += "|0:N" + std::to_string(lines) + ":v\n";
  FakePlatform fake;
  fake.AddFile("t.txt", "x#N0#y");
  fake.AddFile("d.txt", data);
  std::int32_t lineNumber = 0;
  ASSERT_EQ(GenerateReport("d.txt", "t.txt", "r.txt", LineCallback(), lineNumber, fake), kOk);
  EXPECT_EQ(fake.FileBytes("r.txt"), "x" + std::string(std::size_t{1} << lines, 'v') + "y");
  EXPECT_EQ(lineNumber, lines + 1);
}

// A value holding 0x03 bytes is filled in place: its bytes become markers of their own, which
// later lines fill, which pair afresh with the text's other markers when stripped, and which
// stored parameters reach. Each row runs the in-place way (no literal step), the literal way and
// the plain reference, and all three must agree.
TEST(MarkerBytesInValues, FillInPlaceAsTheLiteralRulesDo) {
  struct Row {
    const char* name;
    std::string templateText;
    std::string data;  // ^ for 0x03
  };
  const Row rows[] = {
      {"an odd count, neighbours filled after", "a #F1# b #F2# c #F3# d",
       "|0:F2:x^y\n|0:F1:p\n|0:F3:q\n"},
      {"the value's markers filled by later lines", "<#A#>", "|0:A:^B^-^C^\n|0:B:1\n|0:C:2\n"},
      {"an odd count pairs with the next marker when stripped", "#A#|#B#|#C#", "|0:A:x^y\n"},
      {"the value's own name, filled by the next line", "[#A#]", "|0:A:^A^\n|0:A:z\n"},
      {"every slot of the name gets markers of its own", "#A#.#A#.#A#", "|0:A:(^B^)\n|0:B:b\n"},
      {"a stretch that a value's marker begins, watched, spells nothing", "#A##B#xy#C#",
       "|0:A:^x\n|0:y:Q\n|0:C:c\n"},
      {"the last slot, text appended after", "H#A#H#D1#r#D1#T#B#T", "|0:A:^^q\n|0:B:^A^\n|1:\n"},
      {"stored values reach the value's markers at the flush", "H#A#H#D1#r#B#r#D1#T#B#T",
       "|0:A:<^B^>\n|0:B:k\n|1:B:v\n"},
      {"a value of only markers", "#A#-#B#-#C#", "|0:B:^^^\n|0:A:1\n|0:C:3\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::string data = row.data;
    std::replace(data.begin(), data.end(), '^', '\x03');
    FakePlatform referencePlatform;
    const ReferenceReport expected =
        ReferenceGenerateReport(row.templateText, data, LineCallback(), 0, referencePlatform);
    ASSERT_EQ(expected.code, kOk);
    for (const bool literalOnly : {false, true}) {
      SCOPED_TRACE(literalOnly ? "literal" : "in place");
      FakePlatform fake;
      fake.AddFile("t.txt", row.templateText);
      fake.AddFile("d.txt", data);
      std::int32_t lineNumber = 0;
      MergePaths paths;
      ASSERT_EQ(GenerateReportForTesting(MergeOptionsForTesting{literalOnly}, &paths, "d.txt",
                                         "t.txt", "r.txt", LineCallback(), lineNumber, fake),
                kOk);
      EXPECT_EQ(ShowMarkers(fake.FileBytes("r.txt")), ShowMarkers(expected.report));
      if (!literalOnly) {
        EXPECT_EQ(paths.literal, 0u);
      }
    }
  }
}

// Text between two markers that spells the name a line fills is filled in place: the occurrences
// in a row are every other one from the first, as the literal search finds them, and the markers
// at their ends go. Each row runs the in-place way (no literal step), the literal way and the
// plain reference, and all three must agree.
TEST(Merge, SpelledNamesFillInPlaceAsTheLiteralRulesDo) {
  struct Row {
    const char* name;
    std::string templateText;
    std::string data;  // ^ for 0x03
  };
  const Row rows[] = {
      {"a value made the stretch", "#X##K##Y#.", "|0:K:Y\n|0:Y:w\n"},
      {"stretches apart", "<#A#B#A#B#A#>", "|0:B:v\n"},
      {"three in a row: the first and the third", "<#X#X#X#>", "|0:X:v\n"},
      {"two rows of three", "<#X#X#X#.#X#X#X#>", "|0:X:v\n"},
      {"then the markers left are filled", "#A#B#C#D#E#", "|0:B:1\n|0:A:2\n|0:E:3\n|0:D:4\n"},
      {"a stretch and a value holding markers", "#A#S#B#.#C#", "|0:S:^x^\n|0:x:y\n|0:C:c\n"},
      {"a half slot's stretch", "#A#x#B#", "|0:A:^\n|0:x:v\n|0:B:b\n"},
      {"in a record's flush", "H#A#N#B#H#D1#[#N#]#D1#", "|1:N:v\n|1:N:w\n"},
      {"stored, reaching the stretch at the end", "H#D1#r#D1#T#X#K#Y#T", "|0:K:Y\n|1:\n|0:Y:w\n"},
      {"the same stretch twice, by two names", "#A#ab#B#ab#C#", "|0:ab:1\n|0:B:2\n|0:ab:3\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::string data = row.data;
    std::replace(data.begin(), data.end(), '^', '\x03');
    FakePlatform referencePlatform;
    const ReferenceReport expected =
        ReferenceGenerateReport(row.templateText, data, LineCallback(), 0, referencePlatform);
    ASSERT_EQ(expected.code, kOk);
    for (const bool literalOnly : {false, true}) {
      SCOPED_TRACE(literalOnly ? "literal" : "in place");
      FakePlatform fake;
      fake.AddFile("t.txt", row.templateText);
      fake.AddFile("d.txt", data);
      std::int32_t lineNumber = 0;
      MergePaths paths;
      ASSERT_EQ(GenerateReportForTesting(MergeOptionsForTesting{literalOnly}, &paths, "d.txt",
                                         "t.txt", "r.txt", LineCallback(), lineNumber, fake),
                kOk);
      EXPECT_EQ(ShowMarkers(fake.FileBytes("r.txt")), ShowMarkers(expected.report));
      if (!literalOnly) {
        EXPECT_EQ(paths.literal, 0u);
        EXPECT_GT(paths.spelled, 0u);
      }
    }
  }
}

}  // namespace
}  // namespace brindale
