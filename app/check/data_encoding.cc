// UTF-8 is told by well-formed sequences, Windows-1251 after "|DOS:" by its capitals (code page
// 866's pseudo-graphics) and small letters with none of the letters only code page 866 has.
#include "app/check/data_encoding.h"

#include <algorithm>
#include <functional>
#include <map>
#include <optional>

#include "app/check/rtf_text.h"

namespace brindale {
namespace {

constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";
constexpr std::int32_t kUtf8CodePage = 65001;
constexpr std::int32_t kCyrillicCharset = 204;

// Whether the bytes from i start a well-formed UTF-8 sequence of two to four bytes; sets len.
bool Utf8SequenceAt(std::string_view text, std::size_t i, std::size_t& len) {
  const auto c = static_cast<unsigned char>(text[i]);
  // Lead bytes start at C2 because C0 and C1 could only begin overlong forms of ASCII, and end at
  // F4 because higher ones would pass U+10FFFF. Bytes 80 to BF are continuation bytes and cannot
  // start a sequence.
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3;
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4;
  } else {
    return false;
  }
  // A sequence cut off by the end of the line does not count as UTF-8. The caller uses len only
  // when the result is true.
  if (i + len > text.size()) return false;
  for (std::size_t k = 1; k < len; ++k) {
    if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
  }
  return true;
}

// Bytes 0x80 to 0xAF are code page 866's letters, except those that Windows-1251 text holds too
// as punctuation (ellipsis, quotes, dashes, no-break space, the letter Yo, guillemet).
bool Is866LetterOnly(unsigned char c) {
  // Code page 866 has letters at 0xE0 to 0xEF as well, but Windows-1251 has small letters there,
  // so those bytes tell nothing and are left out.
  if (c < 0x80 || c > 0xAF) return false;
  switch (c) {
    case 0x85:
    case 0x93:
    case 0x94:
    case 0x96:
    case 0x97:
    case 0xA0:
    case 0xA8:
    case 0xAB:
      return false;
    default:
      return true;
  }
}

std::string OtherCharsetText(const TemplateFacts& facts, const ValueFont& font) {
  return "bytes of 0x80 and above are read in ANSI mode and copied as they are, while the font "
         "of " +
         ShownName(font.name) + " (" + facts.Place(font.at) + ") declares the character set " +
         std::to_string(font.charset) + " (\\fcharset" + std::to_string(font.charset) +
         "), so they will show as that character set's letters there";
}

// Whether every byte of 0x80 and above in text belongs to a well-formed UTF-8 sequence.
bool ReadsAsUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    std::size_t len = 1;
    if (static_cast<unsigned char>(text[i]) >= 0x80 && !Utf8SequenceAt(text, i, len)) return false;
    i += len;
  }
  return true;
}

// The character set each font of the font table declares, -1 for none.
std::map<std::int32_t, std::int32_t> FontCharsets(std::string_view rtf) {
  std::map<std::int32_t, std::int32_t> charsets;
  const std::size_t table = rtf.find("{\\fonttbl");
  if (table == kNone) return charsets;
  const std::size_t end = DestinationEnd(rtf, table);
  std::int32_t font = -1;
  for (std::size_t i = table + 1; i < end;) {
    if (rtf[i] != '\\') {
      ++i;
      continue;
    }
    const std::size_t next = ControlEnd(rtf, i);
    std::size_t digits = i + 1;
    while (digits < next && IsRtfLetter(rtf[digits])) ++digits;
    const std::string_view word = rtf.substr(i + 1, digits - i - 1);
    std::int32_t number = 0;
    bool numbered = false;
    for (std::size_t k = digits; k < next && rtf[k] >= '0' && rtf[k] <= '9' && number < 100000;
         ++k) {
      number = number * 10 + (rtf[k] - '0');
      numbered = true;
    }
    if (word == "f" && numbered) {
      font = number;
      charsets.try_emplace(font, -1);
    } else if (word == "fcharset" && numbered && font >= 0) {
      charsets[font] = number == 0 ? kCyrillicCharset : number;
    }
    i = next;
  }
  return charsets;
}

}  // namespace

// The fonts of the font table and style sheet stay in their own groups.
std::optional<ValueFont> FirstValueFont(const TemplateFacts& facts,
                                        const std::function<bool(std::int32_t)>& wanted) {
  const std::string_view rtf(facts.original);
  std::int32_t defaultFont = 0;
  if (const std::size_t deff = rtf.find("\\deff"); deff != kNone) {
    for (std::size_t k = deff + 5;
         k < rtf.size() && rtf[k] >= '0' && rtf[k] <= '9' && defaultFont < 100000; ++k) {
      defaultFont = defaultFont * 10 + (rtf[k] - '0');
    }
  }
  const std::map<std::int32_t, std::int32_t> charsets = FontCharsets(rtf);
  std::vector<std::int32_t> stack = {defaultFont};
  std::size_t i = 0;
  for (const Directive& d : facts.directives) {
    if (d.kind != DirectiveKind::kParameter || d.open == kNone || d.open < i) continue;
    while (i < d.open) {
      const char c = rtf[i];
      if (c == '{') {
        stack.push_back(stack.back());
      } else if (c == '}') {
        if (stack.size() > 1) stack.pop_back();
      } else if (c == '\\') {
        const std::size_t next = std::min(ControlEnd(rtf, i), d.open);
        if (rtf.substr(i, 6) == "\\plain" && (i + 6 >= rtf.size() || !IsRtfLetter(rtf[i + 6]))) {
          stack.back() = defaultFont;
        } else if (i + 2 < next && rtf[i + 1] == 'f' && rtf[i + 2] >= '0' && rtf[i + 2] <= '9') {
          std::int32_t font = 0;
          for (std::size_t k = i + 2; k < next && rtf[k] >= '0' && rtf[k] <= '9' && font < 100000;
               ++k) {
            font = font * 10 + (rtf[k] - '0');
          }
          stack.back() = font;
        }
        i = next;
        continue;
      }
      ++i;
    }
    const auto found = charsets.find(stack.back());
    const std::int32_t charset = found == charsets.end() ? -1 : found->second;
    if (wanted(charset)) return ValueFont{d.open, d.name, charset};
    i = d.end;
  }
  return std::nullopt;
}

// Makes a file name usable as one word of the shell commands in the findings. Names of plain
// characters stay as they are, others are put in single quotes, and an empty name becomes a pair
// of quotes.
std::string ShellWord(std::string_view name) {
  const bool plain = !name.empty() && name.find_first_not_of(
                                          "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                          "0123456789._/+-=:,@%") == std::string_view::npos;
  if (plain) return std::string(name);
  std::string word = "'";
  for (const char c : name) {
    // A single quote cannot be escaped inside single quotes, so the word is closed, an escaped
    // quote added and the word opened again: it's becomes 'it'\''s'.
    if (c == '\'') {
      word += "'\\''";
    } else {
      word += c;
    }
  }
  return word + "'";
}

// The result is a view into the caller's line and lives no longer than that line.
std::string_view DataEncoding::FirstLine(std::int32_t number, std::string_view line) {
  if (line.substr(0, kUtf8ByteOrderMark.size()) != kUtf8ByteOrderMark) return line;
  byteOrderMark_ = true;
  line.remove_prefix(kUtf8ByteOrderMark.size());
  // A line that holds the mark alone loses no content, so it gets no finding; byteOrderMark_ is
  // set all the same, because ConversionCommand must still strip the mark.
  if (!line.empty()) markedLine_ = number;
  return line;
}

// Walks the bytes of 0x80 and above and tries each as the start of a UTF-8 sequence. D0 9F passes
// as one letter; CF F0 fails, since F0 is no continuation byte. One such failure clears
// highBytesUtf8_ for the whole file.
void DataEncoding::NoteAnsiLine(std::int32_t number, std::string_view line) {
  for (std::size_t i = 0; i < line.size();) {
    if (static_cast<unsigned char>(line[i]) < 0x80) {
      ++i;
      continue;
    }
    if (!highBytesSeen_) {
      highBytesSeen_ = true;
      firstHighLine_ = number;
    }
    std::size_t len = 0;
    if (Utf8SequenceAt(line, i, len)) {
      if (firstUtf8Line_ == 0) firstUtf8Line_ = number;
      i += len;
    } else {
      highBytesUtf8_ = false;
      ++i;
    }
  }
}

// The stretch begins with the line after the switch, hence index + 1; its list of line numbers
// starts empty.
void DataEncoding::NoteOemSwitch(std::int32_t number, std::size_t index) {
  oemStretches_.push_back({number, index + 1, {}});
}

std::string DataEncoding::ConversionCommand(const std::string& dataFile, bool fromUtf8) const {
  const std::string file = ShellWord(dataFile);
  if (!byteOrderMark_) return "iconv -f UTF-8 -t CP1251 " + file + " > converted.txt";
  // iconv stops at the mark, which code page 1251 lacks, so it goes first.
  return "sed '1s/^\\xEF\\xBB\\xBF//' " + file + (fromUtf8 ? " | iconv -f UTF-8 -t CP1251" : "") +
         " > converted.txt";
}

bool DataEncoding::Utf8Garbled(const TemplateFacts& facts) const {
  if (!highBytesSeen_ || !highBytesUtf8_ || facts.declaredCodePage == kUtf8CodePage) return false;
  // A plain template is copied byte for byte: UTF-8 data in a template whose own text is UTF-8
  // (or plain ASCII) and that declares no other code page comes out as it went in.
  return facts.inspected.rtfMode || facts.declaredCodePage != 0 || !ReadsAsUtf8(facts.original);
}

void DataEncoding::Finish(const std::string& dataFile, const TemplateFacts& facts,
                          EnginePlatform& platform, Diagnostics& diagnostics) {
  const std::int32_t declared = facts.declaredCodePage;
  if (markedLine_ != 0) {
    diagnostics.AddLine(markedLine_, Severity::kWarning,
                        "this line begins with a UTF-8 byte-order mark (the bytes EF BB BF), "
                        "which the engine reads as part of the line, so the line is not read as "
                        "what it shows and is ignored: convert the file with \"" +
                            ConversionCommand(dataFile, Utf8Garbled(facts)) +
                            "\" and give that file instead");
  }
  CheckOemStretches(dataFile, platform, diagnostics);
  if (!highBytesSeen_) return;
  if (Utf8Garbled(facts)) {
    const std::string why = facts.inspected.rtfMode
                                ? "; Brindale's strings are single-byte, so its letters would "
                                  "come out garbled"
                                : ", while the template's own text or its declared charset is "
                                  "not UTF-8, so the report would mix the two and its letters "
                                  "come out garbled";
    diagnostics.AddLine(firstUtf8Line_, Severity::kWarning,
                        "the data reads as UTF-8 (the first such line is this one)" + why +
                            ": convert the file with \"" + ConversionCommand(dataFile, true) +
                            "\" and give that file instead");
  } else if (!highBytesUtf8_ && declared == 0 && facts.inspected.rtfMode) {
    // Without a code page a font of no charset shows Western letters (the data check says so);
    // one of a charset other than Cyrillic shows its own.
    const auto shown = FirstValueFont(
        facts, [](std::int32_t charset) { return charset >= 0 && charset != kCyrillicCharset; });
    if (shown)
      diagnostics.AddLine(firstHighLine_, Severity::kWarning, OtherCharsetText(facts, *shown));
  } else if (!highBytesUtf8_ && declared != 0 && declared != 1251) {
    std::string where;
    if (facts.inspected.rtfMode && declared != kUtf8CodePage) {
      // Viewers go by the character set of the font a value is set in, and only where it
      // declares none by the code page: the first value they do not show as Cyrillic tells.
      const auto shown =
          FirstValueFont(facts, [](std::int32_t charset) { return charset != kCyrillicCharset; });
      if (!shown) return;
      const std::string font =
          "the font of " + ShownName(shown->name) + " (" + facts.Place(shown->at) + ") declares ";
      if (shown->charset >= 0) {
        diagnostics.AddLine(firstHighLine_, Severity::kWarning, OtherCharsetText(facts, *shown));
        return;
      }
      where = ", and " + font + "no character set";
    }
    // Bytes that are not UTF-8 show as no letters at all under a UTF-8 declaration.
    diagnostics.AddLine(
        firstHighLine_, Severity::kWarning,
        "bytes of 0x80 and above are read in ANSI mode and copied as they are, "
        "while the template declares " +
            facts.declaredCodePageText + " (" + facts.Place(facts.declaredCodePageAt) + ")" +
            where + ": " +
            (declared == kUtf8CodePage
                 ? "they are not UTF-8, so readers show them as replacement "
                   "marks; convert the file with \"iconv -f CP1251 -t UTF-8 " +
                       ShellWord(dataFile) + " > converted.txt\" and give that file instead"
                 : std::string("they will show as that code page's letters")));
  }
}

// Reads the file a second time as raw bytes and tallies the high bytes of each OEM stretch. If the
// file cannot be opened again, this check is left out without a finding.
void DataEncoding::CheckOemStretches(const std::string& dataFile, EnginePlatform& platform,
                                     Diagnostics& diagnostics) {
  if (oemStretches_.empty()) return;
  FileId file = kNoFile;
  FileKey key;
  if (platform.OpenFile(dataFile, FileMode::kReadExisting, &file, &key) != 0) return;
  struct Tally {
    std::size_t capitals = 0;  // Windows-1251 capitals: code page 866's pseudo-graphics
    std::size_t small = 0;     // Windows-1251 small letters
    std::size_t oemLetters = 0;
    std::int32_t firstCapitalLine = 0;
  };
  std::vector<Tally> tallies(oemStretches_.size());
  // Every CR and LF ends one delivered line, as the engine's reader cuts them.
  std::size_t index = 0;  // of the line the next byte belongs to
  std::size_t stretch = 0;
  char block[kFileBlockSize];
  // Reading ends as soon as the last stretch is complete, so the rest of the file is not read.
  while (stretch < oemStretches_.size()) {
    bool atEnd = false;
    std::size_t got = 0;
    if (platform.AtEnd(file, &atEnd) != 0 || atEnd) break;
    if (platform.ReadFile(file, block, sizeof block, &got) != 0 || got == 0) break;
    for (std::size_t i = 0; i < got && stretch < oemStretches_.size(); ++i) {
      const auto c = static_cast<unsigned char>(block[i]);
      const OemStretch& s = oemStretches_[stretch];
      if (c == '\r' || c == '\n') {
        if (++index >= s.firstIndex + s.numbers.size()) ++stretch;
        continue;
      }
      if (c < 0x80 || index < s.firstIndex) continue;
      Tally& tally = tallies[stretch];
      if (c >= 0xC0 && c <= 0xDF) {
        // The old value of the counter is tested, so the line number is stored for the first
        // capital only.
        if (tally.capitals++ == 0) tally.firstCapitalLine = s.numbers[index - s.firstIndex];
      } else if (c >= 0xE0) {
        ++tally.small;
      } else if (Is866LetterOnly(c)) {
        ++tally.oemLetters;
      }
    }
  }
  platform.CloseFile(file);
  for (std::size_t k = 0; k < tallies.size(); ++k) {
    const Tally& tally = tallies[k];
    // One letter found only in code page 866 clears the stretch. The Russian word for "hello" in
    // Windows-1251 is CF F0 E8 E2 E5 F2, one capital and five small letters, and is reported; in
    // code page 866 it is 8F E0 A8 A2 A5 E2, with no byte in the capitals' range, and is not.
    if (tally.capitals == 0 || tally.small == 0 || tally.oemLetters != 0) continue;
    diagnostics.AddLine(oemStretches_[k].switchLine, Severity::kWarning,
                        "the lines after this " + Quoted(kOemSwitchLine) +
                            " read as Windows-1251 text, not as code page 866: the conversion "
                            "turns their capitals into pseudo-graphics (the first at line " +
                            std::to_string(tally.firstCapitalLine) +
                            ") and their small letters into other letters; leave out " +
                            Quoted(kOemSwitchLine) + " for text saved in Windows-1251");
  }
}

}  // namespace brindale
