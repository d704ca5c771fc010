// What a data line is, told from its first bytes before anything is parsed: the data phase and
// the tools that explain a data file go by this one rule.
#ifndef BRINDALE_ENGINE_DATA_LINE_KIND_H_
#define BRINDALE_ENGINE_DATA_LINE_KIND_H_

#include <string_view>

namespace brindale {

// A line that begins with this byte is a comment, whatever the template's delimiter.
inline constexpr char kCommentByte = '#';
// Lines that switch the OEM conversion on and off from the next line; the rest of the line is
// ignored. Compared byte for byte: "|dos:" is an ordinary line.
inline constexpr std::string_view kOemSwitchLine = "|DOS:";
inline constexpr std::string_view kAnsiSwitchLine = "|WIN:";

enum class DataLineKind { kEmpty, kComment, kOemSwitch, kAnsiSwitch, kFields };

inline DataLineKind KindOfDataLine(std::string_view line) {
  if (line.empty()) return DataLineKind::kEmpty;
  if (line[0] == kCommentByte) return DataLineKind::kComment;
  if (line.substr(0, kOemSwitchLine.size()) == kOemSwitchLine) return DataLineKind::kOemSwitch;
  if (line.substr(0, kAnsiSwitchLine.size()) == kAnsiSwitchLine) return DataLineKind::kAnsiSwitch;
  return DataLineKind::kFields;
}

}  // namespace brindale

#endif  // BRINDALE_ENGINE_DATA_LINE_KIND_H_
