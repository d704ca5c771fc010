// The data line parser and its value encoding on arbitrary bytes. Byte 0 picks the mode (bit 0:
// RTF) and whether the line was read after "|DOS:" (bit 1: its bytes are converted from the OEM
// code page first, as the reader does); the rest is one data line. Every parameter of the line
// is taken, as the merge engine does, by both entry points and by a plain reference that follows
// the written rules with copies and erases; any difference aborts. Also checked: the calls end
// (each one with a name consumes bytes), names are markers without a colon inside, the rest
// begins with the line's prefix, and an encoded value is at most 4 * n + 39 bytes for n raw
// bytes (RTF escapes and the "_SYM" hex group are four bytes a byte, the group adds 39).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/data_line_parser.h"
#include "engine/directive_compiler.h"
#include "platform/fake_platform.h"
#include "tests/support/bytes.h"

namespace {

// Long lines only repeat what short ones reach; the reference is quadratic.
constexpr std::size_t kMaxInput = 16 * 1024;

[[noreturn]] void Fail(const char* what, const std::string& engine, const std::string& reference) {
  std::fprintf(stderr, "parser and reference differ in %s\nengine:    %s\nreference: %s\n", what,
               brindale::ShowMarkers(engine).c_str(), brindale::ShowMarkers(reference).c_str());
  std::abort();
}

void ReplaceEvery(std::string& text, const std::string& search, const std::string& replacement) {
  std::size_t at = 0;
  while ((at = text.find(search, at)) != std::string::npos) {
    text.replace(at, search.size(), replacement);
    at += replacement.size();
  }
}

std::string ReferenceEncode(const std::string& raw, bool symbol, bool rtfMode) {
  if (symbol) {
    std::string out = "{\\f3\\lang1033\\langfe1049\\langnp1033 ";
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (const char c : raw) {
      const auto byte = static_cast<unsigned char>(c);
      out += "\\'";
      out += kHex[byte >> 4];
      out += kHex[byte & 0x0F];
    }
    return out + " }";
  }
  std::string out;
  for (const char c : raw) {
    if (rtfMode && c == '\\') {
      out += "\\'5C";
    } else if (rtfMode && c == '{') {
      out += "\\'7B";
    } else if (rtfMode && c == '}') {
      out += "\\'7D";
    } else {
      out += c;
    }
  }
  ReplaceEvery(out, "|EOL:", rtfMode ? "{\\par}" : "\r\n");
  ReplaceEvery(out, "|EOP:", rtfMode ? "{\\page}" : "\x0E");
  return out;
}

// The parser's steps as written: find, copy, erase.
void ReferenceParse(std::string& line, std::string& name, std::string& value,
                    std::int32_t& fieldNumber, bool rtfMode, std::size_t* rawValueSize) {
  fieldNumber = 0;
  name.clear();
  std::size_t colon = line.find(':');
  if (colon == std::string::npos || colon == 0) return;
  const std::string prefix = line.substr(0, colon + 1);
  if (prefix[0] != '|') return;
  fieldNumber = brindale::ToIntOrZero(prefix.substr(1, prefix.size() - 2));
  line.erase(0, prefix.size());
  colon = line.find(':');
  if (colon == std::string::npos || colon == 0) return;
  const std::string rawName = line.substr(0, colon);
  const bool symbol = rawName.rfind("_SYM", 0) == 0;
  name = "\x03" + rawName + "\x03";
  line.erase(0, colon + 1);
  const std::size_t next = line.find(prefix);
  const std::string raw = line.substr(0, next);
  line.erase(0, next == std::string::npos ? line.size() : next);
  *rawValueSize = raw.size();
  value = ReferenceEncode(raw, symbol, rtfMode);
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

  std::string rest = line;  // ParseDataLine's line, replaced by its rest
  std::size_t pos = 0;      // ParseDataLineAt's position in line
  std::string referenceRest = line;
  std::size_t calls = 0;
  const std::string prefix = line.substr(0, line.find(':') + 1);
  while (true) {
    std::string name = "(untouched)";
    std::string value = "(untouched)";
    std::string atName = "(untouched)";
    std::string atValue = "(untouched)";
    std::string referenceName = "(untouched)";
    std::string referenceValue = "(untouched)";
    std::int32_t fieldNumber = -1;
    std::int32_t atFieldNumber = -1;
    std::int32_t referenceFieldNumber = -1;
    std::size_t rawValueSize = 0;
    const std::size_t restBefore = rest.size();
    brindale::ParseDataLine(rest, name, value, fieldNumber, rtfMode);
    brindale::ParseDataLineAt(line, pos, atName, atValue, atFieldNumber, rtfMode);
    ReferenceParse(referenceRest, referenceName, referenceValue, referenceFieldNumber, rtfMode,
                   &rawValueSize);

    if (name != referenceName) Fail("name", name, referenceName);
    if (value != referenceValue) Fail("value", value, referenceValue);
    if (rest != referenceRest) Fail("rest", rest, referenceRest);
    if (fieldNumber != referenceFieldNumber) {
      Fail("field number", std::to_string(fieldNumber), std::to_string(referenceFieldNumber));
    }
    if (atName != name || atValue != value || atFieldNumber != fieldNumber) {
      Fail("the positional entry", atName + ":" + atValue, name + ":" + value);
    }
    if (line.substr(pos) != rest) Fail("the positional rest", line.substr(pos), rest);

    if (name.empty()) break;
    if (name.size() < 3 || name.front() != '\x03' || name.back() != '\x03' ||
        name.substr(1, name.size() - 2).find(':') != std::string::npos) {
      Fail("the name's form", name, "");
    }
    if (value.size() > 4 * rawValueSize + 39) Fail("the value's bound", value, "");
    if (!rest.empty() && rest.compare(0, prefix.size(), prefix) != 0) {
      Fail("the rest's prefix", rest, prefix);
    }
    // A call that finds a name consumes at least the name and its colon, so the calls end.
    if (rest.size() >= restBefore) Fail("progress", rest, "");
    if (++calls > line.size()) std::abort();
  }
  return 0;
}
