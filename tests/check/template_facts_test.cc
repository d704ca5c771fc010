#include "app/check/template_facts.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/fake_platform.h"

#include "tests/support/bytes.h"
#include "tests/support/check_findings.h"

namespace brindale {
namespace {

// Inputs that broken copies of the checker got wrong, with what the checker prints of each.
TEST(TemplateFacts, PrintsWhatBrokenCopiesGotWrong) {
  const FindingsRow rows[] = {
      {"a group without a space is formatting that broke the name", "#{X}Y#", nullptr,
       "t:1:1: warning: the parameter name \"Y\" keeps the letters of RTF control words that a "
       "word "
       "processor put into it; without them it reads \"XY\"\n"
       "0 errors, 1 warning, 0 notes\n"},
      {"a control word ended by its space leaves the name whole", "#{\\b A}#", nullptr,
       "0 errors, 0 warnings, 0 notes\n"},
      {"a bookmark inside a name", "{\\rtf1 #NO{\\*\\bkmkstart bm1}{\\*\\bkmkend bm1}TE#}",
       "|0:NOTE:x\n",
       "d: 1 line, 1 parameter line, 0 record lines\n"
       "t:1:8: warning: the parameter name \"NObm1bm1TE\" keeps the letters of RTF control words "
       "that a word processor put into it; without them it reads \"NOTE\"; did you mean NOTE, set "
       "at line 1?\n"
       "d:1:1: warning: the template has no parameter NOTE; this line sets nothing (t:1:8 reads "
       "\"NObm1bm1TE\": word-processor formatting broke the name)\n"
       "0 errors, 2 warnings, 0 notes\n"},
  };
  ExpectFindings(rows);
}

// The listing names every section a parameter lies in, up to four; deeper, the innermost and a
// count, so that the listing grows with the template and not with its square.
TEST(TemplateFacts, ListingNamesTheSectionsAroundAParameter) {
  const std::pair<const char*, const char*> rows[] = {
      {"#A#", "parameter A "},
      {"#1D##A##1D#", "parameter A, in section 1 "},
      {"#2D##1D##A##1D##2D#", "parameter A, in section 1, in section 2 "},
      {"#1D##2D##3D##4D##A##4D##3D##2D##1D#",
       "parameter A, in section 1, in section 2, in section 3, in section 4 "},
      {"#1D##2D##3D##4D##5D##A##5D##4D##3D##2D##1D#",
       "parameter A, in section 5 and 4 sections around it "},
      {"#1D#a#1D##A##2D##B##2D#", "parameter A "},
  };
  for (const auto& [text, line] : rows) {
    FakePlatform fake;
    const TemplateFacts facts("t", text, fake);
    std::ostringstream out;
    ListDirectives(facts, out);
    EXPECT_NE(out.str().find(line), std::string::npos) << text << "\n" << out.str();
  }
}

// Names and sections that broken copies of the facts got wrong.
TEST(TemplateFacts, KeepsWhatTheEngineKeeps) {
  // The engine keeps a name with a hex escape as written: no broken name to tell.
  EXPECT_EQ(Findings("{\\rtf1 #A\\'c8B#}", nullptr), "0 errors, 0 warnings, 0 notes\n");
  // The second directive of a field closes its section, not the third.
  FakePlatform fake;
  const TemplateFacts facts("t", "#D1#a#D1#b#D1#", fake);
  ASSERT_EQ(facts.fields.count(1), 1u);
  EXPECT_EQ(facts.fields.at(1).openIndex, 0u);
  EXPECT_EQ(facts.fields.at(1).closeIndex, 1u);
  EXPECT_EQ(facts.fields.at(1).count, 3u);
  std::ostringstream out;
  ListDirectives(facts, out);
  EXPECT_NE(out.str().find("1:6      field 1, closes section 1 "), std::string::npos) << out.str();
  EXPECT_NE(out.str().find("1:11     field 1 again, outside section 1 "), std::string::npos);
}

// The sections around each parameter against the plain definition (every section's body walked
// on its own), on random templates of nested, overlapping and repeated fields.
TEST(TemplateFacts, SectionsOfParametersMatchThePlainDefinition) {
  static const char* const kPieces[] = {"#D1#", "#D2#", "#D3#", "#A#", "#B#", "x"};
  std::mt19937 random(5);
  FakePlatform fake;
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    for (std::size_t i = random() % 14; i > 0; --i) text += kPieces[random() % 6];
    const TemplateFacts facts("t", text, fake);
    std::map<std::string, std::set<std::int32_t>> sections;
    std::map<std::string, bool> outside;
    for (std::size_t i = 0; i < facts.directives.size(); ++i) {
      const Directive& d = facts.directives[i];
      if (d.kind != DirectiveKind::kParameter) continue;
      bool inside = false;
      for (const auto& [n, span] : facts.fields) {
        if (span.count >= 2 && i > span.openIndex && i < span.closeIndex) {
          sections[d.name].insert(n);
          inside = true;
        }
      }
      if (!inside) outside[d.name] = true;
    }
    ASSERT_EQ(facts.paramSections, sections) << text;
    for (const char* name : {"A", "B"}) {
      const bool only = sections.count(name) != 0 && !outside[name];
      ASSERT_EQ(facts.OnlyInsideSections(name), only) << text << " " << name;
    }
  }
}

bool SameDirective(const Directive& a, const Directive& b) {
  return a.open == b.open && a.end == b.end && a.keptFrom == b.keptFrom && a.anchor == b.anchor &&
         a.delimiter == b.delimiter && a.rawName == b.rawName && a.kind == b.kind &&
         a.font == b.font && a.fieldNumber == b.fieldNumber && a.name == b.name;
}

// The packed list gives back what it was given: shared delimiters, names inside and outside
// their raw names, offsets that stand for none, and offsets past 4 GiB after narrow ones.
TEST(DirectiveList, GivesBackWhatItWasGiven) {
  std::mt19937 random(7);
  static const char* const kDelimiters[] = {"#", "#", "@@", "", "{\\b}"};
  static const char* const kNames[] = {"P1", "", "NAME", "FONT=Arial,P1", "N{\\b}AME"};
  std::vector<Directive> given;
  DirectiveList list;
  for (std::size_t i = 0; i < 3000; ++i) {
    Directive d;
    const std::size_t base = i < 2000 ? i * 40 : (std::size_t{1} << 32) + i;
    d.open = random() % 5 == 0 ? kNone : base;
    d.end = d.open == kNone ? kNone : base + random() % 30;
    d.keptFrom = d.open == kNone ? kNone : d.end + random() % 3;
    d.anchor = d.open == kNone ? base - 1 : d.open;
    d.delimiter = kDelimiters[random() % 5];
    d.rawName = kNames[random() % 5];
    d.kind = static_cast<DirectiveKind>(random() % 7);
    d.font = random() % 2 == 0;
    d.fieldNumber = static_cast<std::int32_t>(random() % 2000) - 1000;
    d.name = random() % 3 == 0 ? std::string("OTHER") : d.rawName.substr(d.rawName.size() / 2);
    list.push_back(d);
    given.push_back(d);
    if (i == 1999 || i == 2999) {
      ASSERT_EQ(list.size(), given.size());
      for (std::size_t k = 0; k < given.size(); ++k)
        ASSERT_TRUE(SameDirective(list[k], given[k])) << k;
    }
  }
  const DirectiveList shared = list;
  std::size_t k = 0;
  for (const Directive& d : shared) ASSERT_TRUE(SameDirective(d, given[k++]));
  EXPECT_EQ(k, given.size());
  EXPECT_TRUE(DirectiveList().empty());
}

// A directive that stands in the list's text as written is kept as its offsets; every other
// (rescanned, told apart from the text, a name or number its kind does not have) whole. All come
// back as given, in a text of every byte value, and NameOf gives each one's name.
TEST(DirectiveList, KeepsWhatStandsInItsTextAsOffsets) {
  std::mt19937 random(11);
  static const char* const kDelimiters[] = {"#", "#", "@@", "", "\x02", "\x03"};
  static const std::string kNames[] = {
      "P1", "", "NAME", "FONT=Arial,P1", "N{\\b}AME", std::string("\x03x\x02\0y", 5)};
  std::string text;
  std::vector<Directive> given;
  for (std::size_t i = 0; i < 4000; ++i) {
    for (std::size_t k = random() % 4; k > 0; --k) text += static_cast<char>(random() % 256);
    Directive d;
    d.delimiter = kDelimiters[random() % 6];
    d.rawName = kNames[random() % 6];
    d.open = text.size();
    text += d.delimiter + d.rawName + d.delimiter;
    d.end = text.size();
    const std::size_t dropped = random() % 3 == 0 ? random() % 5 : 0;
    text.append(dropped, '}');
    d.keptFrom = d.end + dropped;
    d.anchor = d.open;
    d.kind = static_cast<DirectiveKind>(random() % 7);
    d.font = random() % 2 == 0;
    if (d.kind == DirectiveKind::kField) {
      d.fieldNumber = static_cast<std::int32_t>(random() % 3000) - 1000;
    } else {
      static const std::string kOthers[] = {"OTHER", "", "x"};
      d.name = random() % 2 == 0 ? d.rawName : kOthers[random() % 3];
    }
    switch (random() % 8) {
      case 0:  // rescanned
        d.open = d.end = d.keptFrom = kNone;
        d.anchor = given.empty() ? 0 : given.back().anchor;
        break;
      case 1:
        d.rawName += "z";
        break;
      case 2:
        d.fieldNumber = 7;
        break;
      case 3:
        d.name = "NAMED";
        break;
      case 4:
        d.anchor = d.open + 1;
        break;
      default:
        break;
    }
    given.push_back(d);
  }
  // Raw names and drops at the most a directive kept as offsets holds, and one byte more.
  for (const std::size_t size : {std::size_t{65535}, std::size_t{65536}}) {
    for (const bool drop : {false, true}) {
      Directive d;
      d.delimiter = "#";
      d.open = text.size();
      d.rawName = drop ? "D1" : std::string(size, 'N');
      text += "#" + d.rawName + "#";
      d.end = d.anchor = text.size();
      d.anchor = d.open;
      text.append(drop ? size : 0, 'x');
      d.keptFrom = text.size();
      d.kind = drop ? DirectiveKind::kField : DirectiveKind::kParameter;
      d.fieldNumber = drop ? 1 : 0;
      d.name = drop ? "" : d.rawName;
      given.push_back(d);
    }
  }
  DirectiveList list(text);
  for (const Directive& d : given) list.push_back(d);
  const DirectiveList shared = list;
  ASSERT_EQ(shared.size(), given.size());
  for (std::size_t k = 0; k < given.size(); ++k) {
    ASSERT_TRUE(SameDirective(shared[k], given[k])) << k;
    ASSERT_EQ(shared.NameOf(k), given[k].name) << k;
  }
}

// The index gives what a map of each name to its directives would: names of every byte, names
// alike in their first eight bytes, names repeated, the empty name; lookups of names it lacks.
// At hash base 1 names of the same bytes in another order collide, which the index must tell
// apart by their bytes.
TEST(ParamIndex, GivesWhatAMapOfTheNamesWould) {
  for (const std::uint64_t base : {std::uint64_t{0}, std::uint64_t{1}}) {
    SetNameHashBaseForTesting(base);
    std::mt19937 random(5);
    std::vector<std::string> names = {"",
                                      "A",
                                      "AB",
                                      "BA",
                                      "ABCDEFGH",
                                      "ABCDEFGHI",
                                      std::string("ABCDEFGH\0", 9),
                                      std::string("A\0", 2),
                                      std::string("\0A", 2),
                                      "\xff",
                                      "\x80"};
    for (int i = 0; i < 300; ++i) {
      std::string name(random() % 12, '\0');
      for (char& c : name) c = static_cast<char>(random() % 256);
      names.push_back(name);
      names.push_back("ABCDEFGH" + name);
    }
    DirectiveList list;
    std::map<std::string, std::vector<std::uint32_t>> expected;
    for (std::uint32_t i = 0; i < 5000; ++i) {
      Directive d;
      d.kind = random() % 4 == 0 ? DirectiveKind::kField : DirectiveKind::kParameter;
      d.name = d.kind == DirectiveKind::kParameter ? names[random() % names.size()] : "";
      d.rawName = d.name;
      d.delimiter = "#";
      list.push_back(d);
      if (d.kind == DirectiveKind::kParameter) expected[d.name].push_back(i);
    }
    const ParamIndex index(list);
    SCOPED_TRACE("base " + std::to_string(base));
    ASSERT_EQ(index.size(), expected.size());
    auto want = expected.begin();
    for (const auto& [name, indices] : index) {
      ASSERT_EQ(ShowMarkers(name), ShowMarkers(want->first));
      EXPECT_EQ(std::vector<std::uint32_t>(indices.begin(), indices.end()), want->second);
      ++want;
    }
    for (const std::string& name : names) {
      const bool present = expected.count(name) != 0;
      EXPECT_EQ(index.count(name), present ? 1u : 0u) << ShowMarkers(name);
      EXPECT_EQ(index.find(name) != index.end(), present);
      if (present) {
        EXPECT_EQ(index.at(name).front(), expected.at(name).front());
      }
      for (const std::string& absent : {name + "z", "\x01" + name}) {
        if (expected.count(absent) != 0) continue;
        EXPECT_EQ(index.count(absent), 0u);
        EXPECT_THROW(index.at(absent), std::out_of_range);
      }
    }
  }
  SetNameHashBaseForTesting(0);
}

}  // namespace
}  // namespace brindale
