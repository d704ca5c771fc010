// The data file against the template: the engine's own reader and merge run over it with a line
// callback and a merge observer, and the findings come from what each line is and what the
// merge did with it.
#ifndef BRINDALE_APP_CHECK_DATA_CHECK_H_
#define BRINDALE_APP_CHECK_DATA_CHECK_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/check/check_request.h"
#include "app/check/data_encoding.h"
#include "app/check/diagnostics.h"
#include "app/check/template_facts.h"
#include "app/check/trace.h"

namespace brindale {

class DataCheck final : public MergeObserver {
 public:
  DataCheck(const TemplateFacts& facts, std::string dataFile, bool trace, Diagnostics& diagnostics,
            std::ostream& out);

  // Reads and merges the data file, prints the trace (when asked) and the count of lines, and
  // adds the findings. platform must never write.
  // A data file that cannot be opened is told with the reason errorText gives.
  void Run(EnginePlatform& platform, const ErrorText& errorText = ErrorText());

  // The first data line that sets name, by a parameter line or else by a record; 0 for none.
  std::int32_t LineSetting(const std::string& name) const;
  // The parameters whose lines the warnings of the data order ask for, so that the text between
  // two sections they stand in is written in its place.
  std::set<std::string> NamesAskedFor() const;

  // The first line of Windows-1251 text when the template declares no code page and the fonts
  // (or a font a parameter is set in) no character set, so that viewers show that text as
  // Western letters; 0 for none.
  std::int32_t UndeclaredCharsetLine() const;

  // Field -> the first two of its record lines that follow each other with no record of another
  // field between them.
  const std::map<std::int32_t, std::pair<std::int32_t, std::int32_t>>& RecordsInARow() const {
    return recordsInARow_;
  }

  // then runs once the data is read, before the findings: what the data sets is known by then,
  // and the findings that offer --fix need to know where the repair, with that data, repairs.
  void OnRead(std::function<void()> then) { onRead_ = std::move(then); }

  void OnMergeStep(const MergeStep& step) override;

 private:
  void OnLine(std::int32_t number, const std::string& line);
  void CheckFieldsLine(std::int32_t number, const std::string& line);
  void CheckParamLine(std::int32_t number, const std::string& name);
  // Names of the template written in RTF escapes, by the Windows-1251 bytes of their letters.
  void FindEscapedNames();
  // Whether plain, a name the template lacks, is one of them; notes the line.
  bool NoteEscapedName(std::int32_t number, const std::string& plain);
  void CheckEscapedNames();
  void CheckCleanedEscapes();
  // The code page --fix writes Unicode escapes of names in.
  std::int32_t RewriteCodePage() const;
  void NoteAnsiText(std::int32_t number, std::string_view line);
  // Notes a name the data sets that the compiler reads as a keyword; true when it is one.
  bool NoteKeyword(std::int32_t number, const std::string& plain);
  void CheckKeywordNames();
  // Windows-1251 text under fonts that declare no character set.
  void CheckUndeclaredCharset();
  // Values with line breaks in a paragraph that breaks the page before it.
  void CheckPageBreakLines();
  void CheckLookAlikes(std::int32_t number, const std::string& line, std::int32_t field);
  // The sections a step moved out of the template while they could still receive records.
  std::vector<std::int32_t> SectionsTaken(const MergeStep& step);
  bool HasSectionFrom(std::int32_t field, std::size_t front);
  void Finish(EnginePlatform& platform);
  void CheckSwapped(EnginePlatform& platform);
  void CheckUnsetParams();
  void CheckRowsSplitIntoTables();
  void CheckHiddenParam(const std::string& name, std::size_t group);

  // For a name the template lacks: where a broken name would have read as it, or empty.
  std::string BrokenSource(const std::string& plain) const;
  // For a name the template lacks: a template name one slip away, or empty.
  std::string SimilarTemplateName(const std::string& plain);
  // For a template name no line sets: a name the data sets one slip away, or empty.
  std::string SimilarDataName(const std::string& name);

  const TemplateFacts& facts_;
  std::function<void()> onRead_;
  const std::string dataFile_;
  Diagnostics& diagnostics_;
  std::ostream& out_;
  Trace trace_;

  std::int32_t lineNumber_ = 0;  // the line being handled
  std::size_t linesDelivered_ = 0;
  bool oemMode_ = false;
  std::size_t paramLines_ = 0;
  std::size_t recordLines_ = 0;
  std::size_t slipSearches_ = 0;
  std::set<std::int32_t> fieldsWithRecords_;
  // Field -> the first two record lines of it with no record of another field between them.
  std::map<std::int32_t, std::pair<std::int32_t, std::int32_t>> recordsInARow_;
  std::int32_t lastRecordField_ = -1;
  std::int32_t lastRecordLine_ = 0;
  std::map<std::string, std::int32_t> setByParamLine_;  // name -> first line
  std::map<std::string, std::int32_t> setByRecord_;     // name -> first line
  std::map<std::int32_t, std::vector<std::int32_t>> recordsWithoutSection_;
  std::map<std::pair<std::int32_t, std::string>, std::vector<std::int32_t>> fieldNotInSection_;
  std::set<std::string> reportedAbsent_;
  std::map<std::string, std::vector<std::int32_t>> keywordLines_;  // name -> lines setting it
  // (field, name) -> the first line whose value for it holds a line break; field 0 for a
  // parameter line.
  std::map<std::pair<std::int32_t, std::string>, std::int32_t> lineBreakValues_;
  std::map<std::string, std::string> escapedNames_;  // 1251 bytes -> the template's name
  // Hex escapes of the template's code page -> the name in Unicode escapes that --fix rewrites
  // to them when a data line spells them.
  std::map<std::string, std::string> rewritableNames_;
  // The template's name -> the data's first line that spells its letters, and that spelling.
  std::map<std::string, std::pair<std::int32_t, std::string>> escapedNameLines_;
  // Unicode escapes without a hex escape, which the cleaning turns into other letters or into
  // nothing: 1251 bytes -> the directive; and the directive -> the data's line and spelling.
  std::map<std::string, std::size_t> cleanedEscapes_;
  std::map<std::size_t, std::pair<std::int32_t, std::string>> cleanedEscapeLines_;
  // The first line of 8-bit text that is not UTF-8, and a word of it.
  std::int32_t firstAnsiTextLine_ = 0;
  std::string ansiTextSample_;
  std::set<std::string> checkedInsideOnly_;  // each name is looked at once

  // The first lines of a file with no parameter or record line yet, to tell whether it is a
  // template.
  std::string sniffed_;
  DataEncoding encoding_;

  // Offsets of each field's marker in the compiled template, found in one pass when first
  // needed.
  void FindMarkers();
  bool markersFound_ = false;
  std::map<std::int32_t, std::vector<std::size_t>> markerOffsets_;

  // Text between two sections that records can overtake: when a record of a later section is
  // written while that text still waits in the template, the record comes out before it.
  struct Gap {
    std::int32_t before = 0;     // the section it follows
    std::int32_t after = 0;      // the section it precedes
    std::size_t start = 0;       // in the compiled template
    std::size_t end = 0;         // the opening marker of after
    std::size_t closeIndex = 0;  // directives: the closing one of before, the opening one of after
    std::size_t openIndex = 0;
    std::int32_t overtakenAt = 0;  // the first record line written ahead of it
    std::int32_t overtakenBy = 0;  // its field
    std::int32_t writtenAt = -1;   // the line whose step wrote it; 0: the end of the data
    bool writtenOnItsOwn = false;  // that step stopped right at its end
  };
  void FindGaps();
  // The reported gaps a step moved out of the template, and the gaps a record overtakes.
  void FollowGaps(const MergeStep& step);
  std::string GapText(const Gap& gap) const;
  // The parameter whose line writes the gap in its place: its first directive is there.
  std::string GapPuller(const Gap& gap) const;
  void CheckOvertakenText();
  bool gapsFound_ = false;
  std::vector<Gap> gaps_;            // by position
  std::set<std::size_t> untouched_;  // gaps no record has overtaken yet
  std::set<std::size_t> waiting_;    // gaps overtaken and not yet written
  // Field -> the line whose step took its section out of the template.
  std::map<std::int32_t, std::int32_t> sectionLeftAt_;
  std::map<std::int32_t, bool> sectionLeftByRecord_;
  // Culprit line -> field -> lines of the records lost.
  std::map<std::int32_t, std::map<std::int32_t, std::vector<std::int32_t>>> lostRecords_;
};

// The warning about a name that formatting broke; lineSetting is where the data sets the name
// it reads as (0 for nowhere).
std::string BrokenNameText(const std::string& name, const std::string& stripped,
                           std::int32_t lineSetting);

}  // namespace brindale

#endif  // BRINDALE_APP_CHECK_DATA_CHECK_H_
