#ifndef BRINDALE_ENGINE_DATA_LINE_PARSER_H_
#define BRINDALE_ENGINE_DATA_LINE_PARSER_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace brindale {

// Splits one parameter off a data line of the form "|N:name:value|N:name:value...".
// fieldNumber is the number of the line's prefix (0 when the line has none); name becomes the
// parameter's marker (0x03 name 0x03), or empty when no parameter is left; value is set to the
// encoded value only when a name was found. line is replaced by the unparsed rest, which begins
// with the same prefix text. Never fails.
void ParseDataLine(std::string& line, std::string& name, std::string& value,
                   std::int32_t& fieldNumber, bool rtfMode);

// The same on line from position pos, which is moved to the start of the rest instead of copying
// it, so a record with many parameters is parsed in one pass.
void ParseDataLineAt(const std::string& line, std::size_t& pos, std::string& name,
                     std::string& value, std::int32_t& fieldNumber, bool rtfMode);

// Encodes a data value for the report: the "_SYM" hex group, or RTF escaping and the
// "|EOL:"/"|EOP:" breaks.
std::string EncodeValue(std::string_view value, bool symbolName, bool rtfMode);

// Replaces every ch that text held when the call began by replacement.
void ReplaceChar(char ch, std::string_view replacement, std::string& text);

}  // namespace brindale

#endif  // BRINDALE_ENGINE_DATA_LINE_PARSER_H_
