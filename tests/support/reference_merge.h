// A deliberately plain data phase for cross-checks: the line reader one byte at a time, the
// parser, the merge and the marker stripping written the way they read, with erase and insert on
// whole strings and a search from the front for every step. Quadratic; small inputs only.
#ifndef BRINDALE_TESTS_SUPPORT_REFERENCE_MERGE_H_
#define BRINDALE_TESTS_SUPPORT_REFERENCE_MERGE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/report_engine.h"
#include "platform/engine_platform.h"

namespace brindale {

struct ReferenceReport {
  EngineError code = kOk;
  std::int32_t lineNumber = 0;
  std::string report;               // the bytes written
  std::vector<std::size_t> writes;  // the size of every successful write call, in order
};

// The whole run after the files are open: template preparation and the engine's compiler, then
// the plain data phase. failingWrite: the write call (1 = the first) that fails, 0 for none.
// platform gives the clock, the time separator and the OEM table.
ReferenceReport ReferenceGenerateReport(const std::string& templateText, const std::string& data,
                                        const LineCallback& lineCallback, int failingWrite,
                                        EnginePlatform& platform);

// The plain stripping rule alone: erase a marker with the text up to its next copy, or alone.
std::string ReferenceStripMarkers(std::string buffer);

// A data value encoded the plain way: the "_SYM" hex group, or the RTF specials escaped one after
// another, then the line breaks, then the page breaks.
std::string ReferenceEncodeValue(const std::string& value, bool symbol, bool rtf);

// One parameter of a data line the plain way, with copies and erases: field is the number of the
// line's prefix, name the parameter's marker or empty when none is left, value its encoded value
// (left as it was when no name is found), and line is replaced by the unparsed rest.
void ReferenceParseDataLine(std::string& line, std::string& name, std::string& value,
                            std::int32_t& field, bool rtf);

}  // namespace brindale

#endif  // BRINDALE_TESTS_SUPPORT_REFERENCE_MERGE_H_
