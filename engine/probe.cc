// The engine's steps run for a tool that explains them: the same calls a run makes, with the
// observers attached and the report sent nowhere.
#include "engine/probe.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/data_line_parser.h"
#include "engine/data_phase.h"

namespace brindale {
namespace {

// A compile of one name: no file, no font registered, any clock.
class NameOnlyPlatform final : public EnginePlatform {
 public:
  // A nonzero return is an error number, as ReadWhole takes it: opening, reading and writing fail
  // here, while the end test, the size and closing succeed.
  int OpenFile(const std::string&, FileMode, FileId*, FileKey*) override { return 1; }
  int TruncateFile(FileId) override { return 1; }
  int ReadFile(FileId, char*, std::size_t, std::size_t* got) override {
    *got = 0;
    return 1;
  }
  int WriteFile(FileId, const char*, std::size_t, std::size_t* written) override {
    *written = 0;
    return 1;
  }
  // At the end from the start, so a loop that tests for the end first, as ReadWhole does, stops
  // before the failing read.
  int AtEnd(FileId, bool* atEnd) override {
    *atEnd = true;
    return 0;
  }
  int FileSize(FileId, std::uint64_t* size) override {
    *size = 0;
    return 0;
  }
  int CloseFile(FileId) override { return 0; }
  void OemToAnsi(char*, std::size_t) override {}
  void RegisterFont(const std::string&) override {}
  LocalClock Now() override { return {}; }
  char TimeSeparator() override { return ':'; }
};

class DirectiveList final : public DirectiveObserver {
 public:
  void OnDirective(const DirectiveEvent& event) override {
    // Both vectors grow together: entry i of each describes the same directive.
    kinds.push_back(event.kind);
    fonts.push_back(event.font);
  }
  void OnUnclosed(std::size_t) override { unclosed = true; }
  std::vector<DirectiveKind> kinds;
  std::vector<bool> fonts;
  bool unclosed = false;
};

class ParamList final : public DirectiveObserver {
 public:
  void OnDirective(const DirectiveEvent& event) override {
    // Other directives pass unrecorded, so the list alone does not show whether the template held
    // any.
    if (event.kind == DirectiveKind::kParameter)
      params.push_back({std::string(event.rawName), std::string(event.name)});
  }
  void OnUnclosed(std::size_t) override { unclosed = true; }
  std::vector<TemplateParam> params;
  bool unclosed = false;
};

}  // namespace

InspectedTemplate InspectTemplate(std::string templateText, EnginePlatform& platform,
                                  DirectiveObserver& observer) {
  InspectedTemplate result;
  std::string delimiter{kFirstDelimiter};
  PrepareTemplate(templateText, delimiter, result.rtfMode);
  // Runs after PrepareTemplate, whose delimiter and RTF mode it takes, and rewrites templateText
  // in place.
  result.code = CompileDirectives(templateText, result.rtfMode, delimiter, platform, &observer);
  // Moved only now that the text is compiled, and whatever the code, so a failed compile still
  // hands back its text.
  result.compiled = std::move(templateText);
  return result;
}

EngineError InspectData(EnginePlatform& platform, FileId dataFile,
                        const InspectedTemplate& compiled, const LineCallback& lineCallback,
                        MergeObserver& observer, std::int32_t& lineNumber) {
  ParamStore store;
  // On the heap, as in a run: its section table is more than a limited stack may grow by.
  const auto merge = std::make_unique<MergeState>(compiled.compiled, store, compiled.rtfMode,
                                                  ReportSink{platform, kNoFile});
  // Set before the phase runs. The merge state ends with this call, so observer need only live
  // until the return.
  merge->observer = &observer;
  DataPhase phase{platform, dataFile, lineCallback, lineNumber, *merge, compiled.rtfMode};
  return RunDataPhase(phase);
}

InspectedLine InspectDataLine(std::string_view line) {
  DataRecord record;
  ParseDataRecord(line, record);
  InspectedLine result;
  result.fieldNumber = record.fieldNumber;
  for (const DataField& field : record.fields) {
    // One entry goes into names and one into lineBreaks per field, so an index fits both.
    result.names.emplace_back(field.name);
    result.lineBreaks.push_back(!field.symbolName &&
                                field.rawValue.find(kLineBreakEscape) != std::string_view::npos);
  }
  return result;
}

// Tries the name on both sides, as a directive and as a data line, and compares what comes back
// with the bytes given.
ParamNameReading ReadParamName(std::string_view name) {
  ParamNameReading reading;
  const std::string text(name);
  reading.cleaned = CleanDirectiveName(text);
  // The template side: the directive between two first delimiters compiles to the name's own
  // marker and to nothing else.
  NameOnlyPlatform platform;
  DirectiveList directives;
  std::string compiled = std::string(kFirstDelimiter) + text + std::string(kFirstDelimiter);
  std::string delimiter{kFirstDelimiter};
  // The order matters: the compile comes first, as it fills directives and rewrites compiled, and
  // the count of one is tested before entry 0 is read.
  const bool templateWhole =
      CompileDirectives(compiled, false, delimiter, platform, &directives) == kOk &&
      !directives.unclosed && directives.kinds.size() == 1 &&
      directives.kinds[0] == DirectiveKind::kParameter && !directives.fonts[0] &&
      compiled == ParamMarkerText(name);
  // The data side: a line ends at CR or LF, and the parser takes the name up to its colon.
  const bool oneLine = std::memchr(text.data(), '\r', text.size()) == nullptr &&
                       std::memchr(text.data(), '\n', text.size()) == nullptr;
  // For the name "a:b" the line is "|1:a:b:", the parser stops at the first colon and reads "a",
  // so the name is not whole.
  const std::string line = "|1:" + text + ":";
  DataRecord record;
  ParseDataRecord(line, record);
  const bool dataWhole =
      oneLine && !HasMarkerByte(name) && record.fields.size() == 1 && record.fields[0].name == name;
  reading.whole = templateWhole && dataWhole;
  // Testing dataWhole first guarantees that fields[0] exists. A name can be a symbol here and
  // still fail the template side.
  reading.symbol = dataWhole && record.fields[0].symbolName;
  return reading;
}

std::vector<TemplateParam> TemplateParams(std::string templateText, bool& compiled) {
  NameOnlyPlatform platform;
  ParamList list;
  // The compile must finish before list.unclosed is read, which the order of the two tests
  // ensures.
  compiled = InspectTemplate(std::move(templateText), platform, list).code == kOk && !list.unclosed;
  // Parameters seen before the failure are dropped, so a caller never gets a partial list.
  if (!compiled) list.params.clear();
  return std::move(list.params);
}

bool CarriedWhole(std::string_view prefix, std::string_view value) {
  // With prefix "|1:" the value "5|1:6" ends at offset 1, not at its size 5, so it is not carried
  // whole.
  return ValueEndOffset(value, prefix) == value.size();
}

bool EncodesAsText(std::string_view value) {
  // A value without '|' is answered without encoding it; any other must come back from the encoder
  // byte for byte.
  if (value.find('|') == std::string_view::npos) return true;
  return EncodeValue(value, false, false) == value;
}

// Reads the digits after the marker byte as base 16, then checks the result against the marker
// text for that number. The digits "01F" give 0, then 1, then 1 * 16 + 15 = 31.
std::int32_t FieldNumberAt(std::string_view compiled, std::size_t offset) {
  if (offset + kFieldMarkerSize > compiled.size() || compiled[offset] != kFieldMarkerByte) return 0;
  std::int32_t n = 0;
  for (std::size_t i = offset + 1; i < offset + kFieldMarkerSize; ++i) {
    // The digit's position in the table is its value; a byte not among the 16 means this is no
    // marker.
    const char* digit = std::char_traits<char>::find(kUpperHexDigits, 16, compiled[i]);
    if (digit == nullptr) return 0;
    n = n * 16 + static_cast<std::int32_t>(digit - kUpperHexDigits);
  }
  // Only the marker text the engine writes for n counts.
  if (n < 1) return 0;
  // Zero has returned above, so FieldMarkerText is asked only for numbers from 1.
  return compiled.compare(offset, kFieldMarkerSize, FieldMarkerText(n)) == 0 ? n : 0;
}

}  // namespace brindale
