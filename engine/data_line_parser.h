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
  // KeepLine for a part that is to be rewritten in place as size bytes: the memory is grown to
  // hold them, and at is where the part then begins, writable; the line's views are no longer
  // valid. Null, with nothing changed, when that memory would be more than twice size.
  virtual std::shared_ptr<const void> KeepLineToRewrite(std::string_view part, std::size_t size,
                                                        char*& at) = 0;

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

// Splits line, which must outlive record, into its field number and every parameter up to the
// first one without a name (a parameter line uses its first only).
void ParseDataRecord(std::string_view line, DataRecord& record);

}  // namespace brindale

#endif  // BRINDALE_ENGINE_DATA_LINE_PARSER_H_
