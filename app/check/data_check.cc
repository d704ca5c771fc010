// The line callback sees each line before the merge does: it classifies the line, checks what
// can be told from the line alone and begins its trace line; the merge observer then learns
// what the merge did. What needs the whole file (lost records, unset parameters, the file's
// encoding) is decided at the end.
#include "app/check/data_check.h"

#include <algorithm>
#include <optional>

#include "app/check/edit_distance.h"
#include "app/check/readable_text.h"
#include "app/check/repair.h"  // CodePageNames: how --fix writes a name
#include "app/check/rtf_text.h"
#include "app/check/structure.h"
#include "app/check/swapped_inputs.h"

namespace brindale {
namespace {

// At most this many names are compared for typing slips, so a template and data file with
// thousands of names cost no more than that.
constexpr std::size_t kSlipSearches = 200;
// Whether a file with no parameter or record line is a template shows in its first lines.
constexpr std::size_t kSniffLimit = 64 * 1024;

// Folds only the bytes A to Z, by range and not by locale, so bytes of 0x80 and above stay as they
// are. The text comes in by value, so the caller's string is untouched.
std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return text;
}

// What the template's directive of a name is when the name is a keyword of the compiler, so that
// no parameter can have it; empty for an ordinary name. kind and number say which directive of
// the template would be it.
std::string KeywordMeaning(const std::string& name, DirectiveKind& kind, std::int32_t& number) {
  // Cleared first, so that a caller reads 0 and no leftover when the name is not a field name.
  number = 0;
  if (name == kDateName) {
    kind = DirectiveKind::kDate;
    return "today's date";
  }
  if (name == kTimeName) {
    kind = DirectiveKind::kTime;
    return "the time of the run";
  }
  if (name == kPageBreakName) {
    kind = DirectiveKind::kPageBreak;
    return "a page break";
  }
  // Compares only the first bytes of the name; a name shorter than the prefix does not match. The
  // kind stays kParameter, so CheckKeywordNames cannot find this directive by kind and compares
  // its raw name instead.
  if (name.compare(0, kFontPrefix.size(), kFontPrefix) == 0) {
    kind = DirectiveKind::kParameter;
    return "a font file to register";
  }
  // An empty name is no hazard here: name[0] of an empty std::string is the null character.
  if (name[0] == '@') {
    kind = DirectiveKind::kDelimiter;
    return "a change of the delimiter";
  }
  // IsFieldName fills in number. A number below 1 is still a field directive, but one that pairs
  // up to no section, hence the two wordings.
  if (IsFieldName(name, &number)) {
    kind = DirectiveKind::kField;
    return number >= 1 ? "the start or end of section " + std::to_string(number)
                       : "a field directive that makes no section";
  }
  return std::string();
}

// True when any byte lies outside ASCII. The cast matters: where char is signed, such a byte is
// negative and would never compare as 0x80 or more.
bool HasLettersBeyondAscii(std::string_view name) {
  return std::any_of(name.begin(), name.end(),
                     [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// A name of the data as it reads in Windows-1251, the data's code page, quoted; others as
// ShownName writes them.
std::string DataNameShown(const std::string& name) {
  // A pure ASCII name reads the same in either code page, so it takes the shorter way through
  // ShownName.
  if (!HasLettersBeyondAscii(name)) return ShownName(name);
  return QuotedCharacters(CodePageText(name, kCyrillicCodePage));
}

// For a name of the data with letters outside ASCII that the template holds in no spelling.
std::string LettersHint(const std::string& name) {
  // Returns nothing for an ASCII name, so callers can append the result to a finding without a
  // test of their own.
  if (!HasLettersBeyondAscii(name)) return std::string();
  return "; a template's parameter name holds letters outside A to Z only as RTF escapes, "
         "which the data line must then spell: name the parameter in Latin letters in both "
         "files";
}

// The data's side of a name the template spells in escapes, for a data file made from CSV.
constexpr char kSpreadsheetNames[] =
    " (brindale-data --template TEMPLATE writes a spreadsheet's columns so)";

}  // namespace

// Holds references to facts, diagnostics and out, so all three must outlive this object.
// RunCheckOf fills in more of the facts from the OnRead callback while the check runs, and this
// object sees those changes through the same reference.
DataCheck::DataCheck(const TemplateFacts& facts, std::string dataFile, bool trace,
                     Diagnostics& diagnostics, std::ostream& out)
    : facts_(facts),
      dataFile_(std::move(dataFile)),
      diagnostics_(diagnostics),
      out_(out),
      trace_(facts, out, trace) {
  // Must run before the first line arrives: NoteEscapedName looks each unknown name of the data up
  // in the maps built here.
  FindEscapedNames();
}

// Builds three maps from the bytes a data line may hold to the template's spelling of the same
// letters: escapedNames_ for names the engine keeps in hex escapes, cleanedEscapes_ for names
// whose escapes it cleans away, and rewritableNames_ for names --fix would respell. Names with no
// letters beyond ASCII stay out of the first two.
void DataCheck::FindEscapedNames() {
  const std::int32_t page = ReadingCodePage(facts_.declaredCodePage);
  for (const auto& [name, indices] : facts_.params) {
    // The engine keeps a name with a hex escape as written, and a word processor writes a
    // Unicode escape with one as its fallback.
    if (name.find("\\'") == kNone) continue;
    std::string bytes;
    // The key is what a data line in Windows-1251 would hold. Read in that code page, the name
    // \'c8\'cc\'df becomes the three bytes C8 CC DF. A name that does not convert has no such
    // spelling and is passed over.
    if (!ToCodePage(RtfCharacters(name, page), kCyrillicCodePage, bytes)) continue;
    const bool letters = std::any_of(bytes.begin(), bytes.end(),
                                     [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    // If the template also holds the plain bytes as a parameter, a data line fills that one and
    // there is nothing to explain. When two escaped names give the same bytes, the first in the
    // map's order is kept.
    if (letters && facts_.params.count(bytes) == 0) escapedNames_.try_emplace(bytes, name);
  }
  // pandoc writes "\u1060?" and AbiWord "\uc0\u1060 ": with no hex escape in it the name is
  // cleaned, to "u1060" or to nothing, and shows its letters nowhere but in the document.
  for (std::size_t i = 0; i < facts_.directives.size(); ++i) {
    // This walk goes over the directives and not over params, because the cleaned name has lost
    // its letters and only rawName still shows them.
    const Directive d = facts_.directives[i];
    if (d.kind != DirectiveKind::kParameter || d.rawName.find("\\u") == kNone ||
        d.rawName.find("\\'") != kNone)
      continue;
    std::string bytes;
    if (!ToCodePage(RtfCharacters(d.rawName, page), kCyrillicCodePage, bytes)) continue;
    const bool letters = std::any_of(bytes.begin(), bytes.end(),
                                     [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    // Keeps the directive's index rather than its name: the cleaned name may be empty, and the
    // index still leads to the raw text and the place. The first directive with these letters
    // wins.
    if (letters && facts_.params.count(bytes) == 0) cleanedEscapes_.try_emplace(bytes, i);
  }
  // The names --fix writes in hex escapes of the code page, where a data line spells them so.
  for (const Directive& d : facts_.directives) {
    // Leaves out directives that have no place in the original text and those whose delimiter
    // holds a brace or a backslash. CheckEscapedNames applies the same tests before it offers
    // --fix, so a change here belongs there too.
    if (d.kind != DirectiveKind::kParameter || d.open == kNone || d.rawName.find("\\u") == kNone ||
        d.delimiter.find_first_of("{}\\") != kNone)
      continue;
    // One raw name can give several spellings, and each leads back to the same parameter. A
    // spelling that is itself a parameter of the template is left out, since a data line with it
    // fills that parameter.
    for (const std::string& spelling : CodePageNames(d.rawName, RewriteCodePage())) {
      if (facts_.params.count(spelling) == 0) rewritableNames_.try_emplace(spelling, d.name);
    }
  }
}

// The answer can change while the data is read: UndeclaredCharsetLine stays 0 until NoteAnsiText
// has noted a line, and from then on an undeclared template may count as Cyrillic.
std::int32_t DataCheck::RewriteCodePage() const {
  // As the repair reads the template: Western unless it declares another, or Cyrillic once the
  // data shows that --fix declares that code page for it.
  if (facts_.declaredCodePage > 0) return facts_.declaredCodePage;
  // Both halves are needed: the data must show the need for a declaration, and the template must
  // have a spot where one can be written. With no such spot the template goes on being read as
  // Western.
  if (UndeclaredCharsetLine() != 0 &&
      CodePageDeclarationOf(facts_.original, facts_.directives).at != kNone)
    return kCyrillicCodePage;
  return kWesternCodePage;
}

// Returns true when the name is the template's own in other letters; the caller then leaves out
// its "no parameter" finding, and CheckEscapedNames or CheckCleanedEscapes explains the mismatch
// once the whole file is read. Names kept in hex escapes are tried first, then the rewritable
// ones, then the cleaned ones.
bool DataCheck::NoteEscapedName(std::int32_t number, const std::string& plain) {
  for (const auto* names : {&escapedNames_, &rewritableNames_}) {
    const auto escaped = names->find(plain);
    if (escaped == names->end()) continue;
    // Keyed by the template's name, so a parameter gets one finding however many lines spell it,
    // and that finding names the first of those lines.
    escapedNameLines_.try_emplace(escaped->second, number, plain);
    return true;
  }
  const auto cleaned = cleanedEscapes_.find(plain);
  if (cleaned == cleanedEscapes_.end()) return false;
  cleanedEscapeLines_.try_emplace(cleaned->second, number, plain);
  return true;
}

// Turns what NoteEscapedName gathered for cleaned names into findings, one for each directive
// index, placed at the directive in the template. It waits for the end of the data because a later
// line may still set the cleaned name.
void DataCheck::CheckCleanedEscapes() {
  for (const auto& [index, line] : cleanedEscapeLines_) {
    const Directive d = facts_.directives[index];
    // If the data also sets the name as the engine cleaned it, the parameter is filled. An empty
    // name skips this test, since no data line can set it.
    if (!d.name.empty() && (setByParamLine_.count(d.name) != 0 || setByRecord_.count(d.name) != 0))
      continue;
    const auto& [number, spelling] = line;
    const std::string letters =
        QuotedCharacters(RtfCharacters(d.rawName, ReadingCodePage(facts_.declaredCodePage)));
    std::string text = "the parameter " + letters +
                       " is saved as Unicode escapes without a hex "
                       "escape (" +
                       Quoted(d.rawName) + "), which the engine cleans ";
    const std::string where = dataFile_ + ":" + std::to_string(number);
    // The two cases need different advice. An empty name cannot be written in the data, so only
    // renaming helps; a cleaned name such as "u1060" can be written there as it stands.
    if (d.name.empty()) {
      text += "to an empty name, so no data line can fill it and the data's " + letters + " (" +
              where + ") fills nothing: name the parameter in Latin letters in both files";
    } else {
      text += "to " + ShownName(d.name) + ", so the data's " + letters + " (" + where +
              ") does not fill it and the report leaves it out: write the name in the data as " +
              ShownName(d.name) + kSpreadsheetNames +
              ", or name the parameter in Latin letters in both files";
    }
    diagnostics_.AddAt(d.anchor, Severity::kWarning, std::move(text));
  }
}

// The same for names the engine keeps in escapes. The finding depends on whether the data already
// uses a spelling that --fix would write: then --fix alone brings the two files together,
// otherwise the data has to change as well.
void DataCheck::CheckEscapedNames() {
  for (const auto& [name, line] : escapedNameLines_) {
    // A line somewhere in the data uses the template's own escaped spelling, so the parameter is
    // filled.
    if (setByParamLine_.count(name) != 0 || setByRecord_.count(name) != 0) continue;
    const auto& [number, spelling] = line;
    const std::string where = dataFile_ + ":" + std::to_string(number);
    const std::string letters =
        QuotedCharacters(RtfCharacters(name, ReadingCodePage(facts_.declaredCodePage)));
    std::string text = "the parameter name " + Quoted(name) + " is " + letters +
                       " written in RTF escapes, which the engine keeps as they are written, so ";
    const Directive& first = facts_.directives[facts_.params.at(name).front()];
    // Stays empty when --fix would not rewrite this name; the text below then offers the
    // template's present spelling instead of a repair.
    std::vector<std::string> spellings;
    if (first.open != kNone && name.find("\\u") != kNone &&
        first.delimiter.find_first_of("{}\\") == kNone)
      spellings = CodePageNames(first.rawName, RewriteCodePage());
    // Compares with the spelling from the data line that was noted first, byte for byte.
    if (std::find(spellings.begin(), spellings.end(), spelling) != spellings.end()) {
      text +=
          "the data's " + Quoted(spelling) + " (" + where +
          "), the same letters in hex escapes of code page " + std::to_string(RewriteCodePage()) +
          ", does not fill it; brindale-check --fix OUT rewrites the name as the data spells it";
    } else {
      text += "the data's " + letters + " (" + where +
              ") does not fill it and the report leaves it out; Brindale reads letters outside A "
              "to Z in a name only as escapes: name the parameter in Latin letters in both files, "
              "or write the name in the data as " +
              (spellings.empty() ? "the template has it, " + Quoted(name) + kSpreadsheetNames
                                 : Quoted(spellings.front()) +
                                       ", and brindale-check --fix OUT rewrites the template's "
                                       "name to match");
    }
    diagnostics_.AddAt(first.anchor, Severity::kWarning, std::move(text));
  }
}

// Opens the file, lets the engine read and merge it with this object as the observer, closes it,
// and then reports. OnLine runs for each line delivered and OnMergeStep for what the merge does,
// so lineNumber_ already holds the current line when a merge step arrives.
void DataCheck::Run(EnginePlatform& platform, const ErrorText& errorText) {
  FileId dataFile = kNoFile;
  FileKey key;
  if (const int error = platform.OpenFile(dataFile_, FileMode::kReadExisting, &dataFile, &key);
      error != 0) {
    diagnostics_.AddLine(0, Severity::kError,
                         "cannot open the data file" + ReasonOf(errorText, error));
    return;
  }
  if (trace_.Enabled()) out_ << dataFile_ << ": what the merge does with each line\n";
  std::int32_t lineNumber = 0;
  const LineCallback callback = [this](std::int32_t number, const std::string& line) {
    OnLine(number, line);
    return 0;
  };
  // InspectData sets lineNumber to where it got to, also when it fails; the findings below and the
  // summary rely on it.
  const EngineError code =
      InspectData(platform, dataFile, facts_.inspected, callback, *this, lineNumber);
  platform.CloseFile(dataFile);
  // The finding for this code was added in CheckFieldsLine, when the line came in. Here only the
  // trace still has to say how the line ended, and it must do so before trace_.Finish.
  if (code == kErrFieldNumber) {
    trace_.SetWhat("stops the run with code " + std::to_string(kErrFieldNumber) +
                   ": field out of range");
  }
  trace_.Finish();
  // A failed read does not end the check: the finding names the last line reached, and Finish
  // still judges the lines up to there.
  if (code == kErrDataFile) {
    diagnostics_.AddLine(lineNumber, Severity::kError,
                         "the data file could not be read past this line");
  } else if (code == kErrFatal) {
    diagnostics_.AddLine(lineNumber, Severity::kError,
                         std::string("the end of the data file could not be tested ") +
                             (lineNumber == 0 ? "before its first line" : "after this line") +
                             "; brindale stops there with code " + std::to_string(kErrFatal));
  }
  // The summary is written whether or not a trace was asked for. The two counts need not add up to
  // the number of lines: comments, empty lines, code-page switches and ignored lines are in
  // neither.
  const auto lines = static_cast<std::size_t>(lineNumber);
  out_ << dataFile_ << ": " << lines << (lines == 1 ? " line" : " lines") << ", " << paramLines_
       << (paramLines_ == 1 ? " parameter line" : " parameter lines") << ", " << recordLines_
       << (recordLines_ == 1 ? " record line" : " record lines") << "\n";
  // Runs after a stop in mid-file too, so the checks of the whole file then speak of the lines
  // that were read.
  Finish(platform);
}

std::int32_t DataCheck::LineSetting(const std::string& name) const {
  if (const auto set = setByParamLine_.find(name); set != setByParamLine_.end()) return set->second;
  if (const auto set = setByRecord_.find(name); set != setByRecord_.end()) return set->second;
  return 0;
}

// Called for every line the reader delivers, before the merge acts on it. Switch lines change
// oemMode_ for the lines after them, and only lines that may carry fields go on to
// CheckFieldsLine.
void DataCheck::OnLine(std::int32_t number, const std::string& line) {
  // The reader hands out the second byte of a CR LF as an empty line under the same number; it
  // is no line of its own (only an empty line can go uncounted).
  const bool ownLine = linesDelivered_ == 0 || number != lineNumber_;
  if (ownLine) trace_.StartLine(number);
  lineNumber_ = number;
  // Counts deliveries, not lines, so the empty second half of a CR LF counts as well.
  // CheckLookAlikes takes a count of 1 to mean the first line, so this must be raised before the
  // line is dispatched.
  const std::size_t index = linesDelivered_++;
  // Only the encoding checks read this view. The kind of the line and its fields are taken from
  // the line itself, as the engine gets it.
  const std::string_view text = index == 0 ? encoding_.FirstLine(number, line) : line;
  // Gathers text for CheckSwapped, which looks at it only if the file turns out to hold no
  // parameter or record line; gathering therefore stops at the first of those. The size test also
  // keeps the subtraction below from wrapping.
  if (paramLines_ + recordLines_ == 0 && sniffed_.size() < kSniffLimit) {
    // Only the first bytes of a long line: a copy of a whole line of 1 GB doubled the memory.
    sniffed_.append(line, 0, kSniffLimit - sniffed_.size());
    // The line end is added after the cut, so the sample can pass the limit by one byte: with
    // 65,530 bytes held and a line of 100, six bytes and the line end make 65,537.
    sniffed_ += '\n';
  }
  // Tested before the switch lines are handled, so a line counts under the mode in force when it
  // arrives: the line that turns OEM mode off is still noted as an OEM line, the one that turns it
  // on is not.
  if (oemMode_) encoding_.NoteOemLine(number);
  switch (KindOfDataLine(line)) {
    case DataLineKind::kEmpty:
      // The empty second half of a CR LF must not label anything: StartLine was not called for it,
      // so the label would replace that of the line it belongs to.
      if (ownLine) trace_.SetLabel("empty");
      return;
    case DataLineKind::kComment:
      trace_.SetLabel("comment");
      return;
    case DataLineKind::kOemSwitch:
      // A switch repeated while OEM mode is on changes nothing and is not noted again; one that
      // follows a switch back to ANSI is.
      if (!oemMode_) encoding_.NoteOemSwitch(number, index);
      oemMode_ = true;
      trace_.SetLabel(std::string(kOemSwitchLine), "OEM code page from the next line");
      return;
    case DataLineKind::kAnsiSwitch:
      oemMode_ = false;
      trace_.SetLabel(std::string(kAnsiSwitchLine), "ANSI code page from the next line");
      return;
    case DataLineKind::kFields:
      if (!oemMode_) encoding_.NoteAnsiLine(number, text);
      NoteAnsiText(number, text);
      CheckFieldsLine(number, line);
      return;
  }
}

// Sorts a line into out of range, parameter, record or neither, and keeps the records' names for
// the checks in Finish. What can be told from the line at once is reported at once.
void DataCheck::CheckFieldsLine(std::int32_t number, const std::string& line) {
  InspectedLine parsed = InspectDataLine(line);
  const std::int32_t field = parsed.fieldNumber;
  // Comes before the range test, so a line with a number out of range can get a finding about its
  // prefix as well.
  CheckLookAlikes(number, line, field);
  if (field < 0 || field > kMaxFieldNumber) {
    trace_.SetLabel("record " + std::to_string(field));
    diagnostics_.AddLine(
        number, Severity::kError,
        "field number " + std::to_string(field) + " is out of range (0 to " +
            std::to_string(kMaxFieldNumber) + "): the engine stops here with code " +
            std::to_string(kErrFieldNumber) + " (" + Quoted(EngineErrorText(kErrFieldNumber)) +
            "); later lines are not merged");
    // The line is neither counted nor are its names noted, since the engine merges nothing from
    // it.
    return;
  }
  if (field == 0) {
    if (parsed.names.empty()) {
      trace_.SetLabel("other", "sets nothing");
      const std::size_t colon = line.find(':');
      // Warns only where something follows the colon. When no name was found, "|0:" ends at its
      // colon and passes in silence, while "|0:x" has its colon at index 2 and a length of 4, so
      // it is warned of.
      if (line[0] == '|' && colon != kNone && colon + 1 < line.size()) {
        diagnostics_.AddLine(number, Severity::kWarning,
                             "this parameter line has no name (at least one byte before a second "
                             "colon), so it sets nothing");
      }
      return;
    }
    trace_.SetLabel("parameter");
    // lineBreaks runs parallel to names. Field 0 in the key marks a value from a parameter line,
    // which CheckPageBreakLines looks for outside the sections and not inside one.
    if (parsed.lineBreaks.front()) lineBreakValues_.try_emplace({0, parsed.names.front()}, number);
    parsed.names.resize(1);  // a parameter line sets its first parameter only
    trace_.SetNames(parsed.names);
    CheckParamLine(number, parsed.names.front());
    return;
  }
  ++recordLines_;
  trace_.SetLabel("record " + std::to_string(field));
  fieldsWithRecords_.insert(field);
  if (field == lastRecordField_) recordsInARow_.try_emplace(field, lastRecordLine_, number);
  lastRecordField_ = field;
  lastRecordLine_ = number;
  const bool hasSection = facts_.HasSection(field);
  for (std::size_t k = 0; k < parsed.names.size(); ++k) {
    const std::string& plain = parsed.names[k];
    // Noted even when the section or the parameter does not exist: LineSetting and the search for
    // typing slips need every name the records use, above all those that fit nothing.
    setByRecord_.try_emplace(plain, number);
    if (parsed.lineBreaks[k]) lineBreakValues_.try_emplace({field, plain}, number);
    // The order matters: a keyword is noted even on a record without a section. Beyond that, names
    // on such a record are skipped, because the merge reports the whole record as ignored and a
    // finding for each name would repeat it.
    if (NoteKeyword(number, plain) || !hasSection) continue;
    if (facts_.params.count(plain) == 0 && NoteEscapedName(number, plain)) continue;
    // Catches two cases that Finish words differently: the template has no such parameter at all,
    // or has it but not in this record's section.
    const auto in = facts_.paramSections.find(plain);
    if (in == facts_.paramSections.end() || in->second.count(field) == 0)
      fieldNotInSection_[{field, plain}].push_back(number);
  }
  // Moves the names away, so it has to stay after the loop that reads them.
  trace_.SetNames(std::move(parsed.names));
}

// Goes through the reasons why a parameter line may set nothing, from the most specific to the
// most general, and stops at the first that holds, so a line gets no second explanation for the
// same name.
void DataCheck::CheckParamLine(std::int32_t number, const std::string& plain) {
  ++paramLines_;
  setByParamLine_.try_emplace(plain, number);
  if (NoteKeyword(number, plain)) return;
  if (facts_.params.count(plain) == 0 && NoteEscapedName(number, plain)) return;
  if (facts_.params.find(plain) == facts_.params.end()) {
    // A name repeated over many lines is reported at its first line only.
    if (!reportedAbsent_.insert(plain).second) return;
    // The first hint that applies is used. A name broken by formatting is a certain match and a
    // similar name is a guess, so the guess comes second; this order also saves one of the limited
    // slip searches.
    std::string hint = BrokenSource(plain);
    if (hint.empty()) hint = SimilarTemplateName(plain);
    if (hint.empty()) hint = LettersHint(plain);
    diagnostics_.AddLine(number, Severity::kWarning,
                         "the template has no parameter " + DataNameShown(plain) +
                             "; this line sets nothing" + hint);
    return;
  }
  // The insertion doubles as the test for a repeat: the second line for the same name ends here.
  if (facts_.paramSections.count(plain) == 0 || !checkedInsideOnly_.insert(plain).second) return;
  if (!facts_.OnlyInsideSections(plain)) return;
  // A name may occur in several sections; the finding names just the first of them as its example.
  const std::string n = std::to_string(*facts_.paramSections.at(plain).begin());
  diagnostics_.AddLine(number, Severity::kWarning,
                       ShownName(plain) + " occurs only inside section " + n +
                           ": a parameter line never fills a section's copies (give it on the "
                           "record lines, \"|" +
                           n + ":" + ShownName(plain) + ":...\")");
}

// Remembers the first line that holds bytes beyond ASCII and is not valid UTF-8, with one word of
// it. Later lines change nothing, since one example is enough for the finding.
void DataCheck::NoteAnsiText(std::int32_t number, std::string_view line) {
  if (firstAnsiTextLine_ != 0) return;
  const auto high = std::find_if(line.begin(), line.end(),
                                 [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
  if (high == line.end() || IsUtf8(line)) return;
  firstAnsiTextLine_ = number;
  // The word around the first such byte, as an example of what the report shows.
  auto apart = [](char c) { return c == ' ' || c == '|' || c == ':' || c == '\t'; };
  // Widens from the first high byte to the left and then to the right, to at most 24 bytes in all.
  // In "|0:NAME:" followed by a four-letter Cyrillic word and a space, the start stays at index 8
  // and the end moves to 12.
  std::size_t from = static_cast<std::size_t>(high - line.begin());
  std::size_t to = from;
  while (from > 0 && !apart(line[from - 1]) && to - from < 24) --from;
  while (to < line.size() && !apart(line[to]) && to - from < 24) ++to;
  ansiTextSample_ = std::string(line.substr(from, to - from));
}

// Returns the line of the example, or 0 when there is nothing to warn of. It needs an RTF template
// with a font table and no declared code page, and data with such a line. RewriteCodePage relies
// on the same answer, so the finding and the names offered by --fix follow one rule.
std::int32_t DataCheck::UndeclaredCharsetLine() const {
  if (firstAnsiTextLine_ == 0 || !facts_.inspected.rtfMode || facts_.declaredCodePage != 0 ||
      facts_.original.find("\\fonttbl") == kNone)
    return 0;
  // With no \fcharset anywhere, no font declares a character set, and there is no need to look for
  // the font of a value.
  if (facts_.original.find("\\fcharset") == kNone) return firstAnsiTextLine_;
  // Where some fonts declare one, a value in a font that declares none is read as Western.
  return FirstValueFont(facts_, [](std::int32_t charset) { return charset < 0; })
             ? firstAnsiTextLine_
             : 0;
}

void DataCheck::CheckUndeclaredCharset() {
  if (UndeclaredCharsetLine() == 0) return;
  // This is found for certain, since UndeclaredCharsetLine returns 0 for a template without a font
  // table. It is the place of the finding unless a single font can be blamed below.
  std::size_t at = facts_.original.find("\\fonttbl");
  std::string fonts = "the fonts declare";
  if (facts_.original.find("\\fcharset") != kNone) {
    if (const auto font =
            FirstValueFont(facts_, [](std::int32_t charset) { return charset < 0; })) {
      at = font->at;
      fonts = "the font of " + ShownName(font->name) + " declares";
    }
  }
  // The test RewriteCodePage makes as well: --fix is offered only where there is a spot for the
  // declaration.
  const bool fixable =
      CodePageDeclarationOf(facts_.original, facts_.directives).at != std::string_view::npos;
  // The sample is read twice, as it was meant and as a viewer shows it. The byte C8, for one, is a
  // Cyrillic letter in Windows-1251 and an E with a grave accent in Windows-1252.
  diagnostics_.AddAt(
      at, Severity::kWarning,
      fonts +
          " no character set (\\fcharset) and the document no code page "
          "(\\ansicpg), so viewers read the data's Windows-1251 text as Western letters: " +
          QuotedCharacters(CodePageText(ansiTextSample_, kCyrillicCodePage)) + " (" + dataFile_ +
          ":" + std::to_string(firstAnsiTextLine_) + ") shows as " +
          QuotedCharacters(CodePageText(ansiTextSample_, kWesternCodePage)) +
          "; write \\ansicpg1251 after \"{\\rtf1\\ansi\" in the template's first line" +
          (fixable ? " (--fix writes it)" : "") +
          ", or save the template as RTF from a word processor");
}

// The engine writes a line break of a value as "{\par}", which keeps the paragraph's properties:
// in a paragraph with a page break before it, each line of the value starts a page. A copy of a
// section that begins inside its first paragraph takes that paragraph's properties only the
// first time; the copies after it go on in the properties the section ends in.
void DataCheck::CheckPageBreakLines() {
  // Works in two passes: first it collects the places where values with line breaks land, then it
  // has the formatting at all of them mapped in one walk and judges each. Without such values the
  // walk is spared.
  if (lineBreakValues_.empty() || !facts_.inspected.rtfMode) return;
  // Compares indices of directives and leaves out the opening and closing ones themselves. A field
  // with fewer than two directives makes no section.
  auto inSection = [](const SectionSpan& span, std::size_t k) {
    return span.count >= 2 && k > span.openIndex && k < span.closeIndex;
  };
  struct Place {
    std::int32_t field = 0;
    const std::string* name = nullptr;
    std::int32_t line = 0;
    std::size_t directive = 0;
    std::size_t query = 0;  // of the directive; then the section's open and close
  };
  std::vector<Place> places;
  std::vector<std::size_t> queries;
  // Each point of the walk costs memory; a template holds few directives of one name, so one
  // dense with directives is looked at in its first ones only.
  constexpr std::size_t kMaxQueries = 3 * 1024;
  for (const auto& [key, line] : lineBreakValues_) {
    const auto& [field, name] = key;
    const auto params = facts_.params.find(name);
    if (params == facts_.params.end()) continue;
    const auto span = facts_.fields.find(field);
    if (field != 0 && (span == facts_.fields.end() || span->second.count < 2)) continue;
    for (const std::size_t k : params->second) {
      const Directive d = facts_.directives[k];
      if (d.open == kNone) continue;
      // A record fills only the copies of its own section, and a parameter line only what lies
      // outside every section. Other occurrences of the name do not take this value.
      const bool lands = field != 0
                             ? inSection(span->second, k)
                             : std::none_of(facts_.fields.begin(), facts_.fields.end(),
                                            [&](const auto& f) { return inSection(f.second, k); });
      if (!lands) continue;
      // Makes room for the three queries a record's place may need, so that a place is never
      // stored with only part of them. At three each, 1,024 such places fit.
      if (queries.size() + 3 > kMaxQueries) break;
      // The index is taken before the pushes below, so query is the directive, query + 1 the
      // section's opening and query + 2 its closing. The pointer to the name stays valid because
      // lineBreakValues_ does not change here.
      places.push_back({field, &name, line, k, queries.size()});
      queries.push_back(d.open);
      if (field == 0) continue;
      const Directive open = facts_.directives[span->second.openIndex];
      queries.push_back(std::max(open.keptFrom, open.end));
      queries.push_back(facts_.directives[span->second.closeIndex].open);
    }
  }
  if (places.empty()) return;
  // The points are read by the index at which each query was pushed, so queries must not be sorted
  // or thinned out before this call.
  const Structure structure = MapFormatting(facts_.original, facts_.directives, queries);
  std::set<std::pair<std::int32_t, std::string>> told;
  for (const Place& place : places) {
    const StructurePoint& at = structure.points[place.query];
    // Starts from the case where all copies behave alike: the formatting at the value itself
    // decides for the first copy and for the later ones.
    bool first = BreaksPageBefore(at);
    bool later = first;
    if (place.field != 0) {
      const StructurePoint& open = structure.points[place.query + 1];
      const StructurePoint& close = structure.points[place.query + 2];
      // The section begins inside a paragraph and the value stands in that same paragraph, which
      // equal unitsEnded shows. Later copies then carry on with the formatting at the section's
      // close. With 4 paragraphs ended at the opening and 5 at the value, the value has a
      // paragraph of its own and this step is skipped.
      if (!open.atUnitStart && open.unitsEnded == at.unitsEnded && !at.atUnitStart)
        later = BreaksPageBefore(close);
    }
    // One finding for a field and name is enough, even when the value lands in several such
    // paragraphs.
    if ((!first && !later) || !told.insert({place.field, *place.name}).second) continue;
    const Directive d = facts_.directives[place.directive];
    const std::string n = std::to_string(place.field);
    std::string copies;
    // A parameter line has no copies, so the phrase stays empty for it. The case of neither copy
    // breaking the page was left behind above.
    if (place.field != 0) {
      copies = first && later ? "in every copy of section " + n + " "
               : first        ? "in the first copy of section " + n + " "
                              : "in the copies of section " + n + " after the first ";
    }
    // --fix is offered only when it repairs this section's opening and the directive also lies in
    // one of the page-break ranges it rewrites, start included and end excluded. RunCheckOf fills
    // both sets from the OnRead callback, which Finish calls first.
    bool fixable = false;
    if (place.field != 0 &&
        facts_.fixedByRepair.count(
            facts_.directives[facts_.fields.at(place.field).openIndex].open) != 0) {
      for (const auto& [from, end] : facts_.pageBreaksFixedByRepair)
        fixable = fixable || (d.open >= from && d.open < end);
    }
    diagnostics_.AddAt(
        d.anchor, Severity::kWarning,
        "the value of " + ShownName(*place.name) + " (" + dataFile_ + ":" +
            std::to_string(place.line) +
            ") has line breaks (|EOL:) and lands in a paragraph that breaks the page before it; "
            "each line break begins a paragraph of the same formatting, so " +
            copies + "every line of the value starts a page of its own" +
            (fixable ? " (--fix writes the page break as a page break at the paragraph's start, "
                       "which the lines do not repeat)"
                     : "; keep the value out of that paragraph: give the paragraph with the page "
                       "break text of its own (a date, a heading) and the value a paragraph "
                       "after it"));
  }
}

// Notes a name of the data that the compiler takes for a directive of its own, and returns true so
// that the caller does not also report it as an absent parameter.
bool DataCheck::NoteKeyword(std::int32_t number, const std::string& plain) {
  // A name the template holds as a parameter is one, whatever it looks like.
  if (facts_.params.count(plain) != 0) return false;
  DirectiveKind kind = DirectiveKind::kParameter;
  std::int32_t field = 0;
  if (KeywordMeaning(plain, kind, field).empty()) return false;
  std::vector<std::int32_t>& lines = keywordLines_[plain];
  // Lines arrive in rising order, so a look at the last one is enough to list a line once when one
  // record gives the name twice.
  if (lines.empty() || lines.back() != number) lines.push_back(number);
  return true;
}

// Writes one finding for each keyword, at the first line that uses it, with the others listed. If
// the template holds the directive, the finding quotes it and gives its place; otherwise it says
// what such a directive would be.
void DataCheck::CheckKeywordNames() {
  for (const auto& [name, lines] : keywordLines_) {
    DirectiveKind kind = DirectiveKind::kParameter;
    std::int32_t field = 0;
    const std::string meaning = KeywordMeaning(name, kind, field);
    std::optional<Directive> written;
    std::size_t index = 0;
    for (; index < facts_.directives.size(); ++index) {
      const Directive d = facts_.directives[index];
      // Fields are matched by number. A font or delimiter directive is matched by its raw name,
      // since its kind alone would also match other names. Dates, times and page breaks have one
      // name each, so the kind is enough.
      const bool same = kind == DirectiveKind::kField ? d.kind == kind && d.fieldNumber == field
                        : kind == DirectiveKind::kParameter || kind == DirectiveKind::kDelimiter
                            ? d.open != kNone && d.rawName == name
                            : d.kind == kind;
      if (same) {
        written = d;
        break;
      }
    }
    // Quotes the directive as the template writes it when its place is known, and otherwise puts
    // it together from its delimiter and raw name.
    const std::string directive =
        !written ? "#" + name + "#"
        : written->open != kNone
            ? facts_.original.substr(written->open, written->end - written->open)
            : written->delimiter + written->rawName + written->delimiter;
    std::string where;
    if (written) {
      // index still holds the position where the search above stopped. Where sections are nested,
      // the last one in the map's order is named, and a field directive is not said to lie in its
      // own section.
      for (const auto& [n, span] : facts_.fields) {
        if (span.count >= 2 && index > span.openIndex && index < span.closeIndex && n != field)
          where = ", in every copy of section " + std::to_string(n);
      }
    }
    // These keywords are recognised by how they begin, so a "_" at the end would not free the
    // name. Keywords that must match as a whole, such as the date, are freed by it.
    const bool prefix = kind == DirectiveKind::kDelimiter ||
                        (kind == DirectiveKind::kParameter && name[0] == kFontPrefix[0]);
    diagnostics_.AddLine(
        lines.front(), Severity::kWarning,
        Shown(name) + " cannot be a parameter name: " +
            (written ? "the template's " + Shown(directive) + " (" + facts_.Place(written->anchor) +
                           ") is " + meaning + where + ", whatever the data says"
                     : "a directive " + Shown(directive) + " is " + meaning) +
            ", so this value shows nowhere (" + LineList(lines) +
            "); to fill it from the data, give it another name in both files" +
            (prefix ? ", one that does not begin with " + Quoted(kind == DirectiveKind::kDelimiter
                                                                     ? std::string_view("@")
                                                                     : kFontPrefix)
                    : ", such as " + Shown(name) + "_"));
  }
}

// Reports lines that resemble something they are not: a "|" that does not come first, a code-page
// switch in the wrong case, and a prefix that is no number or an unusual way to write one. It
// changes no state apart from adding findings.
void DataCheck::CheckLookAlikes(std::int32_t number, const std::string& line, std::int32_t field) {
  if (line[0] != '|') {
    // A byte-order mark has its own finding.
    if (line.find('|') != kNone && !(linesDelivered_ == 1 && encoding_.ByteOrderMark())) {
      diagnostics_.AddLine(number, Severity::kWarning,
                           "this line does not begin with \"|\", so it is neither a parameter nor "
                           "a record and is ignored");
    }
    return;
  }
  // Switch lines that KindOfDataLine recognises do not reach this point, so what matches once case
  // is ignored is one the engine does not obey. Only as many bytes as the switch has are compared,
  // so text after it does not hide the slip.
  for (const std::string_view switchLine : {kOemSwitchLine, kAnsiSwitchLine}) {
    const std::string start = line.substr(0, switchLine.size());
    if (Lower(start) != Lower(std::string(switchLine))) continue;
    diagnostics_.AddLine(number, Severity::kWarning,
                         Quoted(start) + " is no code-page switch (only " + Quoted(switchLine) +
                             " in upper case is); the line is ignored");
    return;
  }
  const std::size_t colon = line.find(':');
  if (colon == kNone) return;
  const std::string prefix = line.substr(0, colon + 1);
  // The colon is at index 1 or later, because the line begins with "|", so the length cannot wrap
  // below zero.
  const std::string numberText = line.substr(1, colon - 1);
  if (field == 0) {
    // "|:" and "|00:" are ordinary ways to reach field 0 and pass in silence; a prefix such as
    // "|abc:" does not.
    if (!numberText.empty() && numberText.find_first_not_of('0') != kNone) {
      diagnostics_.AddLine(
          number, Severity::kWarning,
          "the prefix " + Quoted(prefix) + " is not a field number, so this is a parameter line");
    }
    return;
  }
  // The usual way to write the number that was read. For "|01:" read as field 1 this is "|1:", and
  // the difference matters because further parameters on the line must repeat the first prefix
  // exactly.
  const std::string canonical = "|" + std::to_string(field) + ":";
  if (prefix == canonical) return;
  // If the usual form turns up later on the line, it was probably meant to begin another parameter
  // but ends up in a value, which is worth a warning. Without it the odd prefix does no harm and
  // gets a note.
  const bool swallows = line.find(canonical, colon + 1) != kNone;
  diagnostics_.AddLine(
      number, swallows ? Severity::kWarning : Severity::kNote,
      "the prefix " + Quoted(prefix) + " reads as field " + std::to_string(field) +
          "; only the same text " + Quoted(prefix) + " starts the line's further parameters" +
          (swallows ? ", so " + Quoted(canonical) + " later on the line is part of a value" : ""));
}

// Scans the compiled template once and keeps the offsets of the markers for each field. Later
// calls return at once, so callers may ask whenever they need the offsets.
void DataCheck::FindMarkers() {
  if (markersFound_) return;
  markersFound_ = true;
  // A marker holds one 0x02 byte, so reading one at every such byte finds what the merge's own
  // search for each field would.
  const std::string& compiled = facts_.inspected.compiled;
  for (std::size_t at = compiled.find(kFieldMarkerByte); at != kNone;
       at = compiled.find(kFieldMarkerByte, at + 1)) {
    const std::int32_t field = FieldNumberAt(compiled, at);
    // The scan moves forward, so the offsets of each field come out in rising order; the binary
    // searches in HasSectionFrom and FollowGaps depend on that.
    if (field >= 1 && field <= kMaxFieldNumber) markerOffsets_[field].push_back(at);
  }
}

// Tells whether a whole section of the field, two markers, still lies at or after front. With
// markers at 100 and 400, a front of 100 gives true, while 101 leaves one marker and gives false.
bool DataCheck::HasSectionFrom(std::int32_t field, std::size_t front) {
  FindMarkers();
  const auto spot = markerOffsets_.find(field);
  if (spot == markerOffsets_.end()) return false;
  const auto& offsets = spot->second;
  const auto first = std::lower_bound(offsets.begin(), offsets.end(), front);
  return offsets.end() - first >= 2;
}

// Finds the stretches of visible text between neighbouring outermost sections, once, on the first
// merge step. Offsets in a Gap are those of the compiled template, which the merge head moves
// through; the two directive indices lead back to the original text.
void DataCheck::FindGaps() {
  if (gapsFound_) return;
  gapsFound_ = true;
  FindMarkers();
  struct Placed {
    std::size_t open;
    std::size_t close;
    std::int32_t field;
  };
  std::vector<Placed> sections;
  for (const auto& [n, offsets] : markerOffsets_) {
    const auto span = facts_.fields.find(n);
    // A section counts only if both the compiled text and the directives show a pair for it, since
    // the gap needs offsets from the one and places from the other.
    if (offsets.size() < 2 || span == facts_.fields.end() || span->second.count < 2) continue;
    sections.push_back({offsets[0], offsets[1], n});
  }
  std::sort(sections.begin(), sections.end(),
            [](const Placed& a, const Placed& b) { return a.open < b.open; });
  // Only text outside every section: a section inside another has no gap of its own.
  std::size_t reach = 0;
  // last is the section that ends farthest on so far, and 0 before the first. With section 1 at
  // 100 to 400, section 2 at 200 to 300 and section 3 at 600, section 2 changes nothing and the
  // one gap runs from the end of 1's closing marker to 600.
  std::int32_t last = 0;
  for (const Placed& section : sections) {
    if (last != 0 && section.open > reach) {
      Gap gap;
      gap.before = last;
      gap.after = section.field;
      gap.start = reach;
      gap.end = section.open;
      gap.closeIndex = facts_.fields.at(last).closeIndex;
      gap.openIndex = facts_.fields.at(section.field).openIndex;
      const Directive& closing = facts_.directives[gap.closeIndex];
      const Directive& opening = facts_.directives[gap.openIndex];
      // GapText cuts the original between these two directives, so both must have a place there
      // and stand in that order. A gap with nothing to see is dropped, because nobody would miss
      // it.
      if (closing.open != kNone && opening.open != kNone && closing.keptFrom <= opening.open &&
          !GapText(gap).empty()) {
        // The index is taken before the gap is added. Gaps are found in rising order of start, so
        // the order of the indices is also the order in the template; FollowGaps relies on this.
        untouched_.insert(gaps_.size());
        gaps_.push_back(gap);
      }
    }
    if (section.close + kFieldMarkerSize > reach) {
      reach = section.close + kFieldMarkerSize;
      last = section.field;
    }
  }
}

// Returns the gap's text in quotes for a finding, or nothing when the report would show nothing
// there. FindGaps uses the empty result as its test, so the visibility rules here decide which
// gaps are followed at all.
std::string DataCheck::GapText(const Gap& gap) const {
  const Directive& closing = facts_.directives[gap.closeIndex];
  const Directive& opening = facts_.directives[gap.openIndex];
  const std::string_view original(facts_.original);
  const std::string_view text = original.substr(closing.keptFrom, opening.open - closing.keptFrom);
  bool visible = false;
  for (std::size_t i = gap.closeIndex + 1; i < gap.openIndex; ++i) {
    const Directive& d = facts_.directives[i];
    // What a directive stands for shows too: a value, a date, a page break.
    if ((d.kind == DirectiveKind::kParameter && facts_.separators.count(d.name) == 0) ||
        d.kind == DirectiveKind::kDate || d.kind == DirectiveKind::kTime ||
        d.kind == DirectiveKind::kPageBreak || d.kind == DirectiveKind::kEscape)
      visible = true;
  }
  const bool rtf = facts_.inspected.rtfMode;
  // Directives do not show as what they are written as, but what they stand for does.
  std::size_t from = closing.keptFrom;
  // Looks at the written pieces between the directives. The loop runs up to and including the
  // opening directive of the next section, so that the last piece before it is not missed.
  for (std::size_t i = gap.closeIndex + 1; i <= gap.openIndex && !visible; ++i) {
    const Directive& d = facts_.directives[i];
    if (d.open == kNone) continue;
    const std::string_view piece = original.substr(from, d.open - from);
    // Only blank or not blank matters here, so the code page is of no account; the text to be
    // shown is read in the template's own code page further down.
    visible = rtf ? RtfCharacters(piece, kWesternCodePage).find_first_not_of(U" \t") !=
                        std::u32string::npos
                  : piece.find_first_not_of(" \t\r\n") != kNone;
    from = d.keptFrom;
  }
  if (!visible) return std::string();
  if (!rtf) {
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    return Quoted(text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1));
  }
  const std::u32string shown = RtfCharacters(text, ReadingCodePage(facts_.declaredCodePage));
  const std::size_t first = shown.find_first_not_of(U' ');
  if (first == std::u32string::npos) return std::string();
  return QuotedCharacters(
      std::u32string_view(shown).substr(first, shown.find_last_not_of(U' ') - first + 1));
}

// Follows each gap through three states: untouched, overtaken by a record that comes out ahead of
// it, and written once the merge head passes its start. CheckOvertakenText later reports from what
// is stored in the gap.
void DataCheck::FollowGaps(const MergeStep& step) {
  FindGaps();
  if (gaps_.empty()) return;
  std::vector<std::string> notes;
  // What waits in the template comes out when the head passes it.
  while (step.headTo > step.headFrom && !waiting_.empty() &&
         gaps_[*waiting_.begin()].start < step.headTo) {
    // waiting_ is ordered by index and so by place, which makes its first entry the next one the
    // head can reach; the loop may stop at the first gap still ahead.
    Gap& gap = gaps_[*waiting_.begin()];
    waiting_.erase(waiting_.begin());
    // 0 means that only the end of the data wrote the text; CheckOvertakenText words that case
    // differently.
    gap.writtenAt = step.kind == MergeStep::Kind::kFinish ? 0 : lineNumber_;
    // A parameter line that moves the head exactly to the gap's end wrote this text and no more,
    // so giving that line earlier is all the finding needs to advise.
    gap.writtenOnItsOwn = step.kind == MergeStep::Kind::kParameter && step.headTo == gap.end;
    notes.push_back("the text between sections " + std::to_string(gap.before) + " and " +
                    std::to_string(gap.after) + " comes only now, after the records from line " +
                    std::to_string(gap.overtakenAt) + " on");
  }
  if (step.kind == MergeStep::Kind::kRecord) {
    const auto& offsets = markerOffsets_[step.fieldNumber];
    // The first marker of the record's field that the head has not passed, which is where the
    // record's copy belongs. If there is none, no gap is overtaken.
    const auto open = std::lower_bound(offsets.begin(), offsets.end(), step.headTo);
    // Skips the gaps that begin before the head. With the head at 400, a gap from 410 to 600 and
    // the field's marker at 600, the gap begins late enough and ends at the marker, so this record
    // overtakes it.
    const std::size_t from = static_cast<std::size_t>(
        std::lower_bound(gaps_.begin(), gaps_.end(), step.headTo,
                         [](const Gap& gap, std::size_t at) { return gap.start < at; }) -
        gaps_.begin());
    for (auto it = untouched_.lower_bound(from);
         it != untouched_.end() && open != offsets.end() && gaps_[*it].end <= *open;) {
      Gap& gap = gaps_[*it];
      gap.overtakenAt = lineNumber_;
      gap.overtakenBy = step.fieldNumber;
      waiting_.insert(*it);
      notes.push_back("ahead of the text between sections " + std::to_string(gap.before) + " and " +
                      std::to_string(gap.after) + ", not written yet");
      // Taking the gap out of untouched_ means it is overtaken once at most: the first record to
      // do so is the one blamed, and later steps do not look at it again.
      it = untouched_.erase(it);
    }
  }
  for (std::string& note : notes) trace_.AddToStep(std::move(note));
}

// Lists the sections the head has left behind in this step and notes the line that did it. The end
// of the data also moves the head, but no record can be lost after it, so that step is ignored.
std::vector<std::int32_t> DataCheck::SectionsTaken(const MergeStep& step) {
  std::vector<std::int32_t> taken;
  if (step.headTo <= step.headFrom || step.kind == MergeStep::Kind::kFinish) return taken;
  for (const auto& [n, span] : facts_.fields) {
    if (n > kMaxFieldNumber || span.count < 2 || sectionLeftAt_.count(n) != 0) continue;
    // A section is taken when a whole one lay ahead before the step and none does after it. The
    // test on sectionLeftAt_ above keeps the first line responsible.
    if (HasSectionFrom(n, step.headFrom) && !HasSectionFrom(n, step.headTo)) {
      sectionLeftAt_[n] = lineNumber_;
      // Finish words the blame differently for a record and for a parameter line, so the kind of
      // the step is kept beside its line.
      sectionLeftByRecord_[n] = step.kind != MergeStep::Kind::kParameter;
      taken.push_back(n);
    }
  }
  return taken;
}

// Called by the merge after OnLine has seen the same line. The sections taken must be known first,
// for the ignored record and for the trace; FollowGaps comes last because it adds its notes to the
// step that DescribeStep has begun.
void DataCheck::OnMergeStep(const MergeStep& step) {
  std::vector<std::int32_t> taken = SectionsTaken(step);
  if (step.kind == MergeStep::Kind::kIgnoredRecord) {
    const auto left = sectionLeftAt_.find(step.fieldNumber);
    // An ignored record either comes too late for a section that some earlier line took, and is
    // then filed under that line, or belongs to a section that was not taken and is reported as
    // missing from the template.
    if (left != sectionLeftAt_.end()) {
      lostRecords_[left->second][step.fieldNumber].push_back(lineNumber_);
    } else {
      recordsWithoutSection_[step.fieldNumber].push_back(lineNumber_);
    }
  }
  trace_.DescribeStep(step, std::move(taken), sectionLeftAt_);
  FollowGaps(step);
}

std::string DataCheck::GapPuller(const Gap& gap) const {
  // A parameter whose first directive is in the text pulls the template up to the next section.
  for (std::size_t i = gap.closeIndex + 1; i < gap.openIndex; ++i) {
    const Directive d = facts_.directives[i];
    // Only the first occurrence of a name will do. If the parameter also stands earlier in the
    // template, that occurrence is the first, and this one is no handle on the text.
    if (d.kind == DirectiveKind::kParameter && !d.name.empty() &&
        facts_.params.at(d.name).front() == i)
      return d.name;
  }
  return std::string();
}

// The parameters that CheckOvertakenText will ask the user to set. It skips the same gaps as that
// method, those not overtaken and those a parameter line wrote by themselves, so the two must be
// changed together.
std::set<std::string> DataCheck::NamesAskedFor() const {
  std::set<std::string> names;
  for (const Gap& gap : gaps_) {
    if (gap.overtakenAt == 0 || gap.writtenOnItsOwn) continue;
    if (std::string puller = GapPuller(gap); !puller.empty()) names.insert(std::move(puller));
  }
  return names;
}

// Writes one finding for each overtaken gap, at the record that came out ahead of it, with one of
// three remedies: move the line that writes the text, add a line for a parameter in it, or add
// such a parameter to the template.
void DataCheck::CheckOvertakenText() {
  for (const Gap& gap : gaps_) {
    if (gap.overtakenAt == 0) continue;
    const std::string between = "the text between sections " + std::to_string(gap.before) +
                                " and " + std::to_string(gap.after) + " (" + GapText(gap) + ")";
    std::string text = "this record of field " + std::to_string(gap.overtakenBy) +
                       " comes out before " + between + ", which has not been written yet: ";
    if (gap.writtenAt > 0) {
      text += "line " + std::to_string(gap.writtenAt) +
              " writes it only then, after every record from this line on";
    } else {
      text += "only the end of the data writes it, after every record from this line on";
    }
    const std::string puller = GapPuller(gap);
    if (gap.writtenOnItsOwn) {
      text += "; give line " + std::to_string(gap.writtenAt) + " before this line";
    } else if (!puller.empty()) {
      text += "; a parameter line for " + Shown(puller) +
              " before this line (\"|0:" + Shown(puller) +
              ":\" and its value) writes it in its place";
    } else {
      // A made-up name that says where the text stands: for the text before section 3 it is
      // BEFORE3.
      const std::string name = "BEFORE" + std::to_string(gap.after);
      text +=
          "; no parameter line can write it in its place, since it holds no parameter of its "
          "own: add one, such as #" +
          name + "#, and give \"|0:" + name + ":\" before this line";
    }
    diagnostics_.AddLine(gap.overtakenAt, Severity::kWarning, std::move(text));
  }
}

// Reports what could not be judged before the last line. It reads the maps and sets that OnLine
// and OnMergeStep filled and adds the findings that depend on the whole file.
void DataCheck::Finish(EnginePlatform& platform) {
  // Has to come first: the callback in RunCheckOf works out what --fix repairs, and
  // CheckPageBreakLines and CheckRowsSplitIntoTables look at that to decide whether to offer it.
  if (onRead_) onRead_();
  CheckSwapped(platform);
  // Grouped by the line at fault and then by section, so a line that takes two sections out of
  // reach gets a finding for each, with that section's lost records listed.
  for (const auto& [culprit, fields] : lostRecords_) {
    for (const auto& [n, lines] : fields) {
      const std::string number = std::to_string(n);
      diagnostics_.AddLine(
          culprit, Severity::kWarning,
          (sectionLeftByRecord_[n]
               ? "this record line moves the template head up to section 1 and section " + number +
                     " goes with it"
               : "this parameter line pulls the template past section " + number) +
              ", which still receives records: " +
              (lines.size() == 1 ? "the record of " + LineList(lines) + " is lost"
                                 : "the records of " + LineList(lines) + " are lost"));
    }
  }
  encoding_.Finish(dataFile_, facts_, platform, diagnostics_);
  // One finding for each missing section, at its first record, with the other lines in the list,
  // so that a long data file does not repeat it for every record.
  for (const auto& [field, lines] : recordsWithoutSection_) {
    const std::string n = std::to_string(field);
    diagnostics_.AddLine(lines.front(), Severity::kWarning,
                         "the template has no section " + n + ": records of field " + n +
                             " are ignored (" + LineList(lines) + ")");
  }
  for (const auto& [key, lines] : fieldNotInSection_) {
    const std::string n = std::to_string(key.first);
    // The name may exist elsewhere in the template; then the section is the mistake and not the
    // name, and the hints about spelling would mislead.
    const bool inTemplate = facts_.params.count(key.second) != 0;
    diagnostics_.AddLine(lines.front(), Severity::kWarning,
                         inTemplate ? ShownName(key.second) + " is not in section " + n +
                                          ", so it fills no record's copy (" + LineList(lines) + ")"
                                    : "the template has no parameter " + DataNameShown(key.second) +
                                          ": this field of records of field " + n +
                                          " fills nothing (" + LineList(lines) + ")" +
                                          BrokenSource(key.second) + LettersHint(key.second));
  }
  CheckKeywordNames();
  CheckUndeclaredCharset();
  CheckPageBreakLines();
  CheckEscapedNames();
  CheckCleanedEscapes();
  CheckOvertakenText();
  CheckUnsetParams();
  CheckRowsSplitIntoTables();
}

// Speaks up only when no line was of use as data and the first bytes carry the sign of a template.
// An empty file gives no sample and passes.
void DataCheck::CheckSwapped(EnginePlatform& platform) {
  if (paramLines_ + recordLines_ != 0 || sniffed_.empty()) return;
  const std::string sign = TemplateSign(sniffed_, platform);
  if (sign.empty()) return;
  diagnostics_.AddLine(0, Severity::kError,
                       "this file reads as a template, not a data file: " + sign +
                           ", and none of its lines is a parameter or record line; " +
                           std::string(kSwappedAdvice));
}

// A section of table rows that also holds the table's end and the empty paragraph after it:
// records of it that follow each other each come out as a table of their own (a group's items
// when no totals band follows them).
void DataCheck::CheckRowsSplitIntoTables() {
  if (!facts_.inspected.rtfMode) return;
  const std::string_view rtf = facts_.original;
  // Matches a whole control word: a letter right after it means a longer word, so "\row" is not
  // found in "\rowd".
  auto wordAt = [&rtf](std::size_t at, std::string_view word) {
    const std::size_t end = at + word.size();
    return rtf.substr(at, word.size()) == word && (end >= rtf.size() || !IsRtfLetter(rtf[end]));
  };
  for (const auto& [field, lines] : recordsInARow_) {
    const auto section = facts_.fields.find(field);
    if (section == facts_.fields.end() || section->second.count < 2) continue;
    const Directive& open = facts_.directives[section->second.openIndex];
    const Directive& close = facts_.directives[section->second.closeIndex];
    // Both ends need a place in the original, and the close must come after the open, since the
    // text between them is searched backwards and cut below.
    if (open.open == kNone || close.open == kNone || close.open <= open.end) continue;
    // Looks backwards for the last whole "\row" of the section. Each round starts one byte before
    // the last hit, so it always moves on, and row is above open.end there, so row - 1 cannot
    // wrap.
    std::size_t row = close.open;
    while (row > open.end && (row = rtf.rfind("\\row", row - 1)) != kNone && row >= open.end &&
           !wordAt(row, "\\row")) {
    }
    // The loop also ends when nothing was found or the search ran out of the section, so the hit
    // is tested again before it is used.
    if (row == kNone || row < open.end || !wordAt(row, "\\row")) continue;
    // The 4 is the length of "\row". What remains is the text between the last row and the
    // section's closing directive.
    const std::string_view after = rtf.substr(row + 4, close.open - row - 4);
    bool paragraphEnd = false;
    for (std::size_t at = after.find("\\par"); at != kNone; at = after.find("\\par", at + 1)) {
      const std::size_t end = at + 4;
      if (end >= after.size() || !IsRtfLetter(after[end])) paragraphEnd = true;
    }
    // Only a paragraph end with nothing visible beside it makes the case this finding describes;
    // "\pard" does not count as a paragraph end, because a letter follows "\par" in it.
    if (!paragraphEnd || VisibleRtfText(after).find_first_not_of(" \t") != kNone) continue;
    const bool fixed = facts_.fixedByRepair.count(close.open) != 0;
    // Placed at the second record of the first pair, since that is where the second table begins.
    diagnostics_.AddLine(
        lines.second, Severity::kWarning,
        "this record of field " + std::to_string(field) + " follows another one (line " +
            std::to_string(lines.first) + "), and section " + std::to_string(field) +
            " ends its table (it holds the table's end and the empty paragraph after it, at " +
            facts_.Place(row) + "): each record comes out as a table of its own; " +
            (fixed ? "--fix ends the section at the end of its last row, so that the rows make "
                     "one table"
                   : "end the section at the end of its last row, before the table's end, so "
                     "that the rows make one table that the text after it ends"));
  }
}

// Template parameters no data line sets.
void DataCheck::CheckUnsetParams() {
  for (const auto& [name, indices] : facts_.params) {
    if (name.empty()) continue;
    // Comes before the test for set names, because a hidden parameter is the opposite case: it is
    // worth a warning when the data does set it, and not when it does not.
    const auto hidden = facts_.hiddenNames.find(name);
    if (hidden != facts_.hiddenNames.end()) {
      CheckHiddenParam(name, hidden->second);
      continue;
    }
    if (setByParamLine_.count(name) != 0 || setByRecord_.count(name) != 0) continue;
    if (facts_.brokenNames.count(name) != 0) continue;  // reported with its hint
    if (escapedNameLines_.count(name) != 0) continue;   // reported with the data's spelling
    // cleanedEscapeLines_ is keyed by directive index, so the name has to be looked up through the
    // directive. CheckCleanedEscapes has already explained these.
    if (std::any_of(cleanedEscapeLines_.begin(), cleanedEscapeLines_.end(),
                    [this, &name = name](const auto& entry) {
                      return facts_.directives[entry.first].name == name;
                    }))
      continue;
    std::string which;
    if (facts_.OnlyInsideSections(name)) {
      // A section that receives no record is left out on purpose; its fields need no data.
      for (const std::int32_t n : facts_.paramSections.at(name)) {
        // Collects only the sections that do receive records. For a name in sections 1 and 2 with
        // records of field 2 alone, the text becomes "no record of field 2 gives it".
        if (fieldsWithRecords_.count(n) != 0)
          which += (which.empty() ? "" : ", ") + std::to_string(n);
      }
      if (which.empty()) continue;
      which = " (no record of field " + which + " gives it)";
    }
    const std::size_t at = facts_.directives[indices.front()].anchor;
    // A note and not a warning, since the report simply leaves a separator out when nothing sets
    // it.
    if (facts_.separators.count(name) != 0) {
      diagnostics_.AddAt(at, Severity::kNote,
                         "no data line sets the parameter " + ShownName(name) + which +
                             ": right after a field directive it is taken for a separator, and "
                             "the report leaves it out");
      continue;
    }
    // A slip is one fault, warned of at the data line that makes it; here it is only a note.
    const std::string similar = SimilarDataName(name);
    diagnostics_.AddAt(at, similar.empty() ? Severity::kWarning : Severity::kNote,
                       "no data line sets the parameter " + ShownName(name) + which + similar);
  }
}

// A name only inside destinations, such as AbiWord's "#000000; ...#" in its cell properties:
// left unset, the report drops it there and nothing shows; set, its value goes where no reader
// shows it.
void DataCheck::CheckHiddenParam(const std::string& name, std::size_t group) {
  // Takes the earlier line of the two maps, with 0 for none, so the finding stands at the first
  // line that sets the name in either way.
  std::int32_t line = 0;
  for (const auto* set : {&setByParamLine_, &setByRecord_}) {
    const auto found = set->find(name);
    if (found != set->end() && (line == 0 || found->second < line)) line = found->second;
  }
  if (line == 0) return;
  const std::string_view rtf = facts_.original;
  // Works out how much of the group's opening to quote. For a group that begins with "{\*" and a
  // further control word, word is the asterisk and ControlEnd gives the end of the word behind it.
  // Blanks at the end are trimmed afterwards.
  const std::size_t word = group + 2;
  const std::size_t wordEnd =
      word + 1 < rtf.size() && rtf[word + 1] == '\\' ? ControlEnd(rtf, word + 1) : word + 1;
  std::string opening(rtf.substr(group, wordEnd - group));
  while (!opening.empty() && opening.back() == ' ') opening.pop_back();
  diagnostics_.AddLine(line, Severity::kWarning,
                       "this line sets the parameter " + ShownName(name) +
                           ", which the template holds only inside the RTF group " +
                           Quoted(opening) + " (" + facts_.Place(group) +
                           "), whose text no reader shows: the report writes the value there, "
                           "unseen");
}

// Finds the template's broken name that would read as plain without the stray control letters, and
// gives its place. It returns nothing when there is none, so the result can be appended or tested
// for emptiness.
std::string DataCheck::BrokenSource(const std::string& plain) const {
  for (const auto& [broken, stripped] : facts_.brokenNames) {
    if (stripped != plain) continue;
    return " (" + facts_.Place(facts_.directives[facts_.params.at(broken).front()].anchor) +
           " reads " + Quoted(broken) + ": word-processor formatting broke the name)";
  }
  return std::string();
}

std::string DataCheck::SimilarTemplateName(const std::string& plain) {
  // The count is shared with SimilarDataName, so both directions together make at most 200
  // searches; after that the findings come without a suggestion.
  if (++slipSearches_ > kSlipSearches) return std::string();
  for (const auto& [name, indices] : facts_.params) {
    // A name that a parameter line has already set has its value and is unlikely to be the one
    // meant here.
    if (name.empty() || setByParamLine_.count(name) != 0) continue;
    // The first name that counts as a slip is taken, in the map's order, even if a later one would
    // be closer.
    if (IsSlipOf(plain, name)) {
      return "; did you mean " + ShownName(name) + " (" +
             facts_.Place(facts_.directives[indices.front()].anchor) + ")?";
    }
  }
  return std::string();
}

std::string DataCheck::SimilarDataName(const std::string& name) {
  if (++slipSearches_ > kSlipSearches) return std::string();
  for (const auto* set : {&setByParamLine_, &setByRecord_}) {
    for (const auto& [dataName, line] : *set) {
      // A data name that the template does hold fills its own parameter and is no misspelling of
      // another.
      if (facts_.params.count(dataName) != 0) continue;
      if (IsSlipOf(dataName, name)) {
        return " (line " + std::to_string(line) + " of the data sets " + ShownName(dataName) + ")";
      }
    }
  }
  return std::string();
}

// Words the finding for a name broken by formatting. RunCheckOf calls it after the data check and
// passes the line that sets the stripped name; 0, for no such line or no data file, leaves out the
// question at the end.
std::string BrokenNameText(const std::string& name, const std::string& stripped,
                           std::int32_t lineSetting) {
  std::string text = "the parameter name " + Quoted(name) +
                     " keeps the letters of RTF control words that a word processor put into "
                     "it; without them it reads " +
                     Quoted(stripped);
  if (lineSetting != 0) {
    text +=
        "; did you mean " + Shown(stripped) + ", set at line " + std::to_string(lineSetting) + "?";
  }
  return text;
}

}  // namespace brindale
