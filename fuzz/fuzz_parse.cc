// The data line parser and its value encoding on arbitrary bytes. Byte 0 picks the mode (bit 0:
// RTF) and whether the line was read after "|DOS:" (bit 1: its bytes are converted from the OEM
// code page first, as the reader does); the rest is one data line. The line is split by
// ParseDataRecord, as the data phase splits it, and each parameter encoded by EncodeValue; the
// plain reference (tests/support/reference_merge.h) takes the same line one parameter at a time
// with copies and erases; any difference aborts. Also checked: the record is the same whether its
// number cache is fresh or was filled by another line, names hold no colon, the rest after each
// parameter begins with the line's prefix, a value called plain encodes to itself, and an encoded
// value is at most 4 * n + 39 bytes for n raw bytes (RTF escapes and the "_SYM" hex group are four
// bytes a byte, the group adds 39).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/data_line_parser.h"
#include "engine/value_encoding.h"
#include "platform/fake_platform.h"
#include "tests/support/bytes.h"
#include "tests/support/reference_merge.h"

namespace {

// Long lines only repeat what short ones reach; the reference is quadratic.
constexpr std::size_t kMaxInput = 16 * 1024;

[[noreturn]] void Fail(const char* what, const std::string& engine, const std::string& reference) {
  std::fprintf(stderr, "parser and reference differ in %s\nengine:    %s\nreference: %s\n", what,
               brindale::ShowMarkers(engine).c_str(), brindale::ShowMarkers(reference).c_str());
  std::abort();
}

void Compare(const std::string& line, const brindale::DataRecord& record, bool rtfMode) {
  std::string rest = line;
  const std::string prefix = line.substr(0, line.find(':') + 1);
  for (std::size_t i = 0;; ++i) {
    std::string name = "(untouched)";
    std::string value = "(untouched)";
    std::int32_t fieldNumber = -1;
    brindale::ReferenceParseDataLine(rest, name, value, fieldNumber, rtfMode);
    if (i == 0 && fieldNumber != record.fieldNumber) {
      Fail("field number", std::to_string(record.fieldNumber), std::to_string(fieldNumber));
    }
    if (i == record.fields.size()) {
      if (!name.empty()) Fail("the parameters' count", std::to_string(i), name);
      return;
    }
    if (name.empty()) Fail("the parameters' count", std::to_string(record.fields.size()), "");
    const brindale::DataField& field = record.fields[i];
    const std::string engineName = "\x03" + std::string(field.name) + "\x03";
    if (engineName != name) Fail("name", engineName, name);
    if (field.name.find(':') != std::string_view::npos) Fail("the name's form", engineName, "");
    const std::string encoded = brindale::EncodeValue(field.rawValue, field.symbolName, rtfMode);
    if (encoded != value) Fail("value", encoded, value);
    if (encoded.size() > 4 * field.rawValue.size() + 39) Fail("the value's bound", encoded, "");
    if (field.plain && !field.symbolName && encoded != field.rawValue) {
      Fail("a plain value", encoded, std::string(field.rawValue));
    }
    const std::size_t valueEnd =
        static_cast<std::size_t>(field.rawValue.data() + field.rawValue.size() - line.data());
    if (line.substr(valueEnd) != rest) Fail("rest", line.substr(valueEnd), rest);
    if (!rest.empty() && rest.compare(0, prefix.size(), prefix) != 0) {
      Fail("the rest's prefix", rest, prefix);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0 || size > kMaxInput) return 0;
  const bool rtfMode = (data[0] & 1) != 0;
  const bool oemMode = (data[0] & 2) != 0;
  std::string line(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (oemMode) {
    brindale::FakePlatform fake;
    fake.OemToAnsi(line.data(), line.size());
  }

  brindale::DataRecord fresh;
  brindale::ParseDataRecord(line, fresh);
  Compare(line, fresh, rtfMode);
  // The data phase reuses one record, whose number cache holds the previous line's prefix.
  brindale::DataRecord reused;
  brindale::ParseDataRecord("|1:a:b", reused);
  brindale::ParseDataRecord(line, reused);
  Compare(line, reused, rtfMode);
  return 0;
}
