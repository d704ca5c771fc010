// Every step here works on whole strings and searches from scratch; nothing is shared with the
// engine's data phase, parser, merge or writer, so the two fail independently. Only template
// preparation, the compiler and ToIntOrZero are the engine's own.
#include "tests/support/reference_merge.h"

#include <algorithm>

#include "engine/directive_compiler.h"
#include "engine/template_prep.h"

namespace brindale {
namespace {

constexpr char kHex[] = "0123456789ABCDEF";

// Byte 0x02 and the number in hex, padded to three digits: 26 gives 0x02 and "01A". For 0 to 999
// that makes four bytes, the length ReferenceStripMarkers takes for such a marker.
std::string Marker(std::int32_t n) {
  std::string digits;
  auto value = static_cast<std::uint32_t>(n);
  do {
    digits.insert(digits.begin(), kHex[value & 15]);
    value >>= 4;
  } while (value != 0);
  while (digits.size() < 3) digits.insert(digits.begin(), '0');
  return "\x02" + digits;
}

void Replace(std::string& buffer, const std::string& search, const std::string& replacement) {
  // An empty search would be found at every position and the loop would not end.
  if (search.empty()) return;
  std::size_t at = 0;
  while ((at = buffer.find(search, at)) != std::string::npos) {
    buffer.erase(at, search.size());
    buffer.insert(at, replacement);
    // Going on behind the inserted text keeps a replacement that contains search from being
    // replaced again without end.
    at += replacement.size();
  }
}

void ReplaceByte(char ch, const std::string& replacement, std::string& text) {
  std::size_t at = 0;
  while ((at = text.find(ch, at)) != std::string::npos) {
    text.erase(at, 1);
    text.insert(at, replacement);
    at += replacement.size();
  }
}

std::string Encode(const std::string& value, bool symbol, bool rtf) {
  if (symbol) {
    std::string out = "{\\f3\\lang1033\\langfe1049\\langnp1033 ";
    for (const char c : value) {
      const auto byte = static_cast<unsigned char>(c);
      out += {'\\', '\'', kHex[byte >> 4], kHex[byte & 15]};
    }
    return out + " }";
  }
  std::string out = value;
  if (rtf) {
    // The backslash must go first: after the brace, the escape \'7B would itself turn into
    // \'5C'7B. The breaks below come last, so the braces of {\par} are not escaped.
    ReplaceByte('\\', "\\'5C", out);
    ReplaceByte('{', "\\'7B", out);
    ReplaceByte('}', "\\'7D", out);
  }
  Replace(out, "|EOL:", rtf ? "{\\par}" : "\r\n");
  Replace(out, "|EOP:", rtf ? "{\\page}" : "\x0E");
  return out;
}

// Takes one parameter off the front of line: "|5:A:x|5:B:y" gives field 5, A between 0x03 bytes
// and x, and leaves "|5:B:y" for the next call. An early return leaves name empty, which ends the
// loop in RecordLine.
void Parse(std::string& line, std::string& name, std::string& value, std::int32_t& field,
           bool rtf) {
  field = 0;
  name.clear();
  const std::size_t colon = line.find(':');
  if (colon == std::string::npos || colon == 0) return;
  const std::string prefix = line.substr(0, colon + 1);
  if (prefix[0] != '|') return;
  field = ToIntOrZero(prefix.substr(1, prefix.size() - 2));
  line.erase(0, colon + 1);
  const std::size_t nameEnd = line.find(':');
  if (nameEnd == std::string::npos || nameEnd == 0) return;
  const std::string raw = line.substr(0, nameEnd);
  const bool symbol = raw.compare(0, 4, "_SYM") == 0;
  name = "\x03" + raw + "\x03";
  line.erase(0, nameEnd + 1);
  // Only the line's own prefix ends a value: in "|5:A:x|6:B:y" the value of A is "x|6:B:y".
  const std::size_t end = line.find(prefix);
  std::string text;
  if (end == std::string::npos) {
    text = line;
    line.clear();
  } else {
    text = line.substr(0, end);
    line.erase(0, end);
  }
  value = Encode(text, symbol, rtf);
}

// Text moves from the front of workTemplate to buffer, and Flush empties buffer into result. names
// and values run in parallel, and lastField is 0 until a record is written and again after a field
// 0 line.
struct Run {
  std::string workTemplate;
  std::string buffer;
  std::vector<std::string> names;
  std::vector<std::string> values;
  std::int32_t lastField = 0;
  int failingWrite = 0;
  int writeCalls = 0;
  ReferenceReport result;
};

void ApplyStored(Run& run) {
  for (std::size_t i = 0; i < run.names.size(); ++i) {
    Replace(run.buffer, run.names[i], run.values[i]);
  }
}

void Store(Run& run, const std::string& name, const std::string& value) {
  // A name met again keeps its place, so ApplyStored works in the order of first appearance with
  // the latest values.
  for (std::size_t i = 0; i < run.names.size(); ++i) {
    if (run.names[i] == name) {
      run.values[i] = value;
      return;
    }
  }
  run.names.push_back(name);
  run.values.push_back(value);
}

void MoveHead(Run& run, std::size_t count) {
  run.buffer += run.workTemplate.substr(0, count);
  run.workTemplate.erase(0, count);
}

void Flush(Run& run) {
  // Stripped whole before it is cut, so no marker pair is split between blocks; 5000 bytes left
  // make writes of 4096 and 904.
  std::string text = ReferenceStripMarkers(run.buffer);
  while (run.result.code == kOk && !text.empty()) {
    const std::size_t k = std::min<std::size_t>(text.size(), 4096);
    if (++run.writeCalls == run.failingWrite) {
      run.result.code = kErrReportWrite;
    } else {
      run.result.report += text.substr(0, k);
      run.result.writes.push_back(k);
    }
    text.erase(0, k);
  }
  run.buffer.clear();
}

void ParamLine(Run& run, const std::string& name, const std::string& value) {
  if (!name.empty()) {
    // Text is brought in only when buffer lacks the name, and up to the next 0x02, so the field
    // marker there stays whole in workTemplate.
    if (run.buffer.find(name) == std::string::npos) {
      const std::size_t at = run.workTemplate.find(name);
      if (at != std::string::npos) {
        std::size_t stop = run.workTemplate.find('\x02', at);
        if (stop == std::string::npos) stop = run.workTemplate.size();
        MoveHead(run, stop);
      }
    }
    Replace(run.buffer, name, value);
    Store(run, name, value);
  }
  run.lastField = 0;
}

void RecordLine(Run& run, std::int32_t field, std::string name, std::string value, std::string rest,
                bool rtf) {
  const std::string marker = Marker(field);
  const std::size_t open = run.workTemplate.find(marker);
  if (open == std::string::npos) return;
  const std::size_t close = run.workTemplate.find(marker, open + marker.size());
  if (close == std::string::npos) return;
  // open and close no longer hold once MoveHead runs, so the section is copied first. Appending
  // the copy leaves workTemplate as it is, so further records can repeat the section.
  const std::string section =
      run.workTemplate.substr(open + marker.size(), close - open - marker.size());
  // True for the first record written and the first after a field 0 line: the text in front of
  // field 1 goes out ahead of it, with the stored values filled in.
  if (run.lastField == 0) {
    const std::size_t first = run.workTemplate.find(Marker(1));
    if (first != std::string::npos && first != 0) MoveHead(run, first);
    ApplyStored(run);
  }
  run.buffer += section;
  while (!name.empty()) {
    Replace(run.buffer, name, value);
    std::int32_t unused = 0;
    Parse(rest, name, value, unused, rtf);
  }
  Flush(run);
  if (run.result.code != kOk) return;
  run.lastField = field;
}

}  // namespace

// A 0x02 marker spans four bytes, a 0x03 marker one. With m for 0x02 "001", "mabmc" gives "c" and
// "mab" gives "ab". After an erase i stays put, since the next text has moved up to it.
std::string ReferenceStripMarkers(std::string buffer) {
  std::size_t i = 0;
  while (i < buffer.size()) {
    if (buffer[i] != '\x02' && buffer[i] != '\x03') {
      ++i;
      continue;
    }
    const std::string marker = buffer.substr(i, buffer[i] == '\x03' ? 1 : 4);
    const std::size_t pair = buffer.find(marker, i + 1);
    if (pair == std::string::npos) {
      buffer.erase(i, marker.size());
    } else {
      buffer.erase(i, pair + marker.size() - i);
    }
  }
  return buffer;
}

ReferenceReport ReferenceGenerateReport(const std::string& templateText, const std::string& data,
                                        const LineCallback& lineCallback, int failingWrite,
                                        EnginePlatform& platform) {
  Run run;
  run.failingWrite = failingWrite;
  std::string text = templateText;
  std::string delimiter = "#";
  bool rtf = false;
  PrepareTemplate(text, delimiter, rtf);
  run.result.code = CompileDirectives(text, rtf, delimiter, platform);
  if (run.result.code != kOk) return run.result;
  run.workTemplate = text;

  bool oem = false;
  bool countFlag = false;
  std::size_t pos = 0;
  std::string line;
  while (pos < data.size()) {
    line.clear();
    while (true) {
      const bool got = pos < data.size();
      char c = got ? data[pos++] : '\0';
      // Line ends flip the flag and ordinary bytes clear it, so CR LF counts once: after "ab", CR
      // sets it and LF unsets it. The LF still yields an empty line, which the callback gets with
      // the same number.
      countFlag = !countFlag;
      if (!got || c == '\r' || c == '\n') break;
      if (oem) platform.OemToAnsi(&c, 1);
      line += c;
      countFlag = false;
    }
    if (countFlag) {
      run.result.lineNumber =
          static_cast<std::int32_t>(static_cast<std::uint32_t>(run.result.lineNumber) + 1u);
    }
    if (lineCallback) {
      run.result.code = lineCallback(run.result.lineNumber, line);
      if (run.result.code != kOk) return run.result;
    }
    if (line.empty() || line[0] == '#') continue;
    if (line.compare(0, 5, "|DOS:") == 0) {
      oem = true;
      continue;
    }
    if (line.compare(0, 5, "|WIN:") == 0) {
      oem = false;
      continue;
    }
    std::string name;
    std::string value;
    std::int32_t field = 0;
    Parse(line, name, value, field, rtf);
    if (field < 0 || field > 999) {
      run.result.code = kErrFieldNumber;
      return run.result;
    }
    if (field == 0) {
      ParamLine(run, name, value);
    } else {
      RecordLine(run, field, name, value, line, rtf);
      if (run.result.code != kOk) return run.result;
    }
  }
  // The rest of the template goes out after the last data line; Flush strips the sections left in
  // it together with their markers.
  MoveHead(run, run.workTemplate.size());
  ApplyStored(run);
  Flush(run);
  return run.result;
}

std::string ReferenceEncodeValue(const std::string& value, bool symbol, bool rtf) {
  return Encode(value, symbol, rtf);
}

void ReferenceParseDataLine(std::string& line, std::string& name, std::string& value,
                            std::int32_t& field, bool rtf) {
  Parse(line, name, value, field, rtf);
}

}  // namespace brindale
