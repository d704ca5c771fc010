// brindale-check --fix: a repaired copy of a template that a word processor wrote. Names that
// formatting broke are written as they read, sections are moved to the starts of their rows or
// paragraphs, and field directives are written so that what they drop shows nothing. Every
// other byte stays as it was.
#ifndef BRINDALE_APP_CHECK_REPAIR_H_
#define BRINDALE_APP_CHECK_REPAIR_H_

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/check/check_request.h"
#include "app/check/rtf_text.h"
#include "app/check/structure.h"
#include "platform/engine_platform.h"
#include "platform/front_end_platform.h"

namespace brindale {

class DataCheck;

// What the repair needs of the checker's facts about a template and its data.
struct RepairFacts {
  std::string_view text;  // as saved, in the TemplateFacts it came from
  bool rtf = false;
  bool unclosed = false;
  DirectiveList directives;
  std::vector<SectionSpan> sections;
  std::int32_t codePage = 1252;  // the template's \ansicpg
  bool haveData = false;
  // Every name of the template, or of its repaired copy, that a data line sets.
  std::set<std::string> namesSet;
  // Parameter directive -> its name with Unicode escapes written as code page bytes, where the
  // engine then reads a name a data line sets.
  std::map<std::size_t, std::string> nameRewrites;
  // Where the data's Windows-1251 text is first seen ("data.txt:3") when the template declares
  // no code page and the fonts its values are set in no character set, so that viewers show
  // that text as Western letters: --fix then declares the Cyrillic code page. Empty otherwise.
  std::string cyrillicDataAt;
  // Field -> two of its record lines that follow each other in the data: a band of rows whose
  // records come so must not end its table, or each would be a table of its own.
  std::map<std::int32_t, std::pair<std::int32_t, std::int32_t>> recordsInARow;
  // The facts text views, when CollectRepairFacts made them.
  std::shared_ptr<const TemplateFacts> owner;
};

// Where --fix writes the Cyrillic code page into a template that declares none, or why it may
// not: the bytes of its directives are none of its text.
CodePageDeclaration CodePageDeclarationOf(std::string_view text, const DirectiveList& directives);

// The directives and sections of the checker's facts, which must outlive it; no data.
RepairFacts RepairFactsOf(const TemplateFacts& facts);

struct RepairNote {
  std::size_t offset = 0;  // in the template as saved
  bool fixed = true;       // false: the place was left alone, and why
  std::string text;
};

struct Repair {
  std::string text;
  std::vector<RepairNote> notes;  // in the order of the template
  // The paragraphs whose page break before is written as a page break at their start, which the
  // lines of a value do not repeat: [from, end) in the template as saved.
  std::vector<std::pair<std::size_t, std::size_t>> pageBreakUnits;
  // The word that makes the document's first part run on from a page before, taken out; kNone
  // when it stays.
  std::size_t runsOnWord = kNone;
};

Repair RepairTemplate(const RepairFacts& facts);

// Offsets of the directives that RepairTemplate moves or rewrites in the template of facts, with
// what data (AddDataFacts) says of the data file, or with none: where the checker may offer --fix;
// and, when pageBreakUnits is given, the paragraphs whose page break it writes so that the lines
// of a value do not repeat it, and in runsOnWord where it takes out the first part's running on
// (Repair::runsOnWord).
std::set<std::size_t> RepairedPlaces(
    const TemplateFacts& facts,
    std::vector<std::pair<std::size_t, std::size_t>>* pageBreakUnits = nullptr,
    std::size_t* runsOnWord = nullptr, const RepairFacts* data = nullptr);

// What the data file, as data checked it, tells the repair of the template of facts: the names
// its lines set, the rewrites of names, the code page. Only these fields of repair are set.
void AddDataFacts(const TemplateFacts& facts, const DataCheck& data, const std::string& dataFile,
                  EnginePlatform& platform, RepairFacts& repair);

// A parameter name with Unicode escapes (\u1060\'3f) written in the hex escapes of the code
// page's bytes, lower case first and then upper case; empty when a character is not in it.
std::vector<std::string> CodePageNames(std::string_view rawName, std::int32_t codePage);

// The name a broken parameter name reads as, and the formatting that came between its letters,
// in order. False when it holds a hex escape (the engine keeps such names as written).
bool SplitBrokenName(std::string_view rawName, std::string& name, std::string& formatting);

// Runs the checks without a word of output and hands over what the repair needs; false when the
// template cannot be read.
bool CollectRepairFacts(const CheckRequest& request, EnginePlatform& platform, RepairFacts& facts);

// --fix up to its write: refuses an OUT that is one of the inputs, repairs, replaces OUT through
// system.ReplaceFile and prints one line per repair. True when OUT was written (its check is the
// caller's); false after one error line, with OUT as it was. platform reads the inputs.
// written, when given, receives the bytes written.
bool RunFix(const CheckRequest& request, EnginePlatform& platform, FrontEndPlatform& system,
            std::ostream& out, std::string* written = nullptr);

}  // namespace brindale

#endif  // BRINDALE_APP_CHECK_REPAIR_H_
