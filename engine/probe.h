// The one window through which tools that explain templates and data files (brindale-check) see
// the engine: they run the engine's own preparation, compiler, reader and merge with observers,
// and take every rule they reason about (limits, line kinds, name shapes, marker texts, message
// texts) from here, so the explanation cannot drift from what the engine does.
#ifndef BRINDALE_ENGINE_PROBE_H_
#define BRINDALE_ENGINE_PROBE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/data_line_kind.h"      // DataLineKind, KindOfDataLine, the switch lines
#include "engine/directive_compiler.h"  // DirectiveObserver and the names the pass knows
#include "engine/engine_error.h"        // codes and EngineErrorText
#include "engine/limits.h"              // kMaxFieldNumber, kFileBlockSize
#include "engine/line_callback.h"       // LineCallback
#include "engine/markers.h"             // marker bytes, FieldMarkerText, kUpperHexDigits
#include "engine/merge.h"               // MergeObserver, MergeStep
#include "engine/name_hash.h"           // HashName, keyed for the process
#include "engine/read_whole.h"          // ReadWhole, as the template is read
#include "engine/template_prep.h"       // kCharsetFrom, kCharsetTo
#include "engine/value_encoding.h"      // kLineBreakEscape, kPageBreakEscape
#include "platform/engine_platform.h"

namespace brindale {

// A template as the engine prepares and compiles it.
struct InspectedTemplate {
  bool rtfMode = false;
  // The WorkTemplate; when code is kErrStructure, the text as compiled up to the open directive.
  std::string compiled;
  EngineError code = kOk;
};

// Prepares templateText (RTF mode, charset substitution) and compiles it as a run would, telling
// observer about every directive. The offsets the observer gets are those of the prepared text.
InspectedTemplate InspectTemplate(std::string templateText, EnginePlatform& platform,
                                  DirectiveObserver& observer);

// Runs the data phase of a run on dataFile (open for reading) against a compiled template:
// every line goes to lineCallback, every merge step to observer, and the report goes to a file
// that is never opened, so platform must accept writes to kNoFile (ReadOnlyPlatform drops them).
// lineNumber counts as in a run. Returns what the data phase returns.
EngineError InspectData(EnginePlatform& platform, FileId dataFile,
                        const InspectedTemplate& compiled, const LineCallback& lineCallback,
                        MergeObserver& observer, std::int32_t& lineNumber);

// A data line's field number and the names of its parameters (without marker bytes), as the
// engine's parser reads them: a parameter line uses the first name only.
struct InspectedLine {
  std::int32_t fieldNumber = 0;
  std::vector<std::string> names;
  // For each name: its value holds a line break escape that the encoding turns into one.
  std::vector<bool> lineBreaks;
};
InspectedLine InspectDataLine(std::string_view line);

// The field number of the four-byte FieldMarker (fields 1 to 4095) that begins at offset of a
// compiled template, or 0 when none begins there (a 0x02 byte of the text itself).
std::int32_t FieldNumberAt(std::string_view compiled, std::size_t offset);

// How the engine reads a parameter name that a program writes into data lines.
struct ParamNameReading {
  // A template directive of exactly these bytes is that parameter, and a data line reads the
  // name whole.
  bool whole = false;
  // What the template's name cleaning leaves of it, for a name that is not whole.
  std::string cleaned;
  // Its value is written as "_SYM" hex escapes: no break escape and no RTF escaping apply.
  bool symbol = false;
};
ParamNameReading ReadParamName(std::string_view name);

// A template's parameter directives as a run compiles it (no font registered): each one's name
// as written between its delimiters and the name of the marker it becomes. Empty, with compiled
// false, when a directive is never closed.
struct TemplateParam {
  std::string rawName;
  std::string name;
};
std::vector<TemplateParam> TemplateParams(std::string templateText, bool& compiled);

// Whether value, written after a name on a data line whose prefix is prefix (a '|', the number
// text and a ':'), is read whole: up to the next copy of the prefix and no further.
bool CarriedWhole(std::string_view prefix, std::string_view value);

// Whether an ordinary (not "_SYM") value reaches the report as its own text, escaped for RTF
// only: no break escape in it.
bool EncodesAsText(std::string_view value);

}  // namespace brindale

#endif  // BRINDALE_ENGINE_PROBE_H_
