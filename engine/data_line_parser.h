#ifndef BRINDALE_ENGINE_DATA_LINE_PARSER_H_
#define BRINDALE_ENGINE_DATA_LINE_PARSER_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace brindale {

// One parameter of a data line, as views into the line: the bare name (without marker bytes)
// and the value as written, not yet encoded.
struct DataField {
  std::string_view name;
  std::string_view rawValue;
  bool symbolName = false;  // the name begins with "_SYM"
  // No byte of the value may start an escape ('|', '\\', '{', '}'), so it encodes to itself
  // unless it is a symbol.
  bool plain = false;
};

// The number text of the last prefix read and its value.
struct NumberCache {
  std::string text;
  std::int32_t number = 0;
  bool valid = false;
};

// Whoever holds a line's bytes, when it can hand their memory over instead of a copy being made.
class LineKeeper {
 public:
  // The memory of the line last read, for part of it: the line's views stay valid while the
  // result lives. Null when that memory is more than twice the part, so a copy holds less.
  virtual std::shared_ptr<const void> KeepLine(std::string_view part) = 0;

 protected:
  ~LineKeeper() = default;
};

// A data line split once: its field number and its parameters in order, up to the first one
// without a name.
struct DataRecord {
  std::string_view line;
  std::int32_t fieldNumber = 0;
  std::vector<DataField> fields;
  // Set by a reader that has seen every byte of the line: no 0x02 or 0x03 byte in it.
  bool freeOfMarkerBytes = false;
  // Null unless the line's memory can be kept instead of copied.
  LineKeeper* lineKeeper = nullptr;
  // Kept from line to line when the record is reused.
  NumberCache numberCache;
};

// Where a value that begins text ends on a line whose prefix is prefix: the offset of the first
// copy of the prefix in text, or its size. prefix is a '|', the number text and a ':'; since
// its only '|' is its first byte, no copy can begin in text and end after it.
std::size_t ValueEndOffset(std::string_view text, std::string_view prefix);

// Splits line, which must outlive record. maxFields bounds how many parameters are taken (a
// parameter line uses its first only).
void ParseDataRecord(std::string_view line, DataRecord& record, std::size_t maxFields);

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

}  // namespace brindale

#endif  // BRINDALE_ENGINE_DATA_LINE_PARSER_H_
