// What the bytes of a data file say of how it was saved: UTF-8 (with or without a byte-order
// mark) where Brindale reads single bytes, Windows-1251 text after "|DOS:", or high bytes under
// a template that declares another code page.
#ifndef BRINDALE_APP_CHECK_DATA_ENCODING_H_
#define BRINDALE_APP_CHECK_DATA_ENCODING_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/check/diagnostics.h"
#include "app/check/template_facts.h"

namespace brindale {

// A file name as one word of a POSIX shell command: as it is when it holds nothing the shell
// reads, otherwise in single quotes.
std::string ShellWord(std::string_view name);

// The font a parameter is set in, by the "\fN" and "\plain" in effect at its directive, and the
// character set that font declares once the engine writes "\fcharset0" as Cyrillic (204); -1
// when it declares none. Viewers show a byte of 0x80 and above by that character set, and only
// where there is none by the document's code page.
struct ValueFont {
  std::size_t at = kNone;  // the parameter's directive
  std::string name;        // the parameter
  std::int32_t charset = -1;
};
// The first parameter, in the order of the template, whose font's character set is wanted.
std::optional<ValueFont> FirstValueFont(const TemplateFacts& facts,
                                        const std::function<bool(std::int32_t)>& wanted);

class DataEncoding {
 public:
  // The first line of the file, as delivered; returns it without a byte-order mark.
  std::string_view FirstLine(std::int32_t number, std::string_view line);
  bool ByteOrderMark() const { return byteOrderMark_; }
  // A line read in ANSI mode that goes to the parser.
  void NoteAnsiLine(std::int32_t number, std::string_view line);
  // A "|DOS:" line, index-th of the lines delivered, that switches OEM mode on.
  void NoteOemSwitch(std::int32_t number, std::size_t index);
  // A line read in OEM mode.
  void NoteOemLine(std::int32_t number) { oemStretches_.back().numbers.push_back(number); }

  // Adds the findings. The lines read in OEM mode are read once more as the file holds them,
  // since the engine hands them out converted.
  void Finish(const std::string& dataFile, const TemplateFacts& facts, EnginePlatform& platform,
              Diagnostics& diagnostics);

 private:
  void CheckOemStretches(const std::string& dataFile, EnginePlatform& platform,
                         Diagnostics& diagnostics);
  // The command that makes the data file one Brindale reads; fromUtf8: its text is converted too.
  std::string ConversionCommand(const std::string& dataFile, bool fromUtf8) const;
  // Whether the data reads as UTF-8 where the report needs another code page: an RTF template,
  // one that declares a code page other than UTF-8, or a plain one whose own text is not UTF-8.
  bool Utf8Garbled(const TemplateFacts& facts) const;

  // Whether the first line begins with a UTF-8 byte-order mark; its number when it holds more.
  bool byteOrderMark_ = false;
  std::int32_t markedLine_ = 0;
  // Bytes of 0x80 and above in ANSI mode, and whether they all read as UTF-8.
  bool highBytesSeen_ = false;
  bool highBytesUtf8_ = true;
  std::int32_t firstHighLine_ = 0;
  std::int32_t firstUtf8Line_ = 0;
  // The lines read in OEM mode after one "|DOS:" line: the index of the first among all lines
  // delivered, and the number of each.
  struct OemStretch {
    std::int32_t switchLine = 0;
    std::size_t firstIndex = 0;
    std::vector<std::int32_t> numbers;
  };
  std::vector<OemStretch> oemStretches_;
};

}  // namespace brindale

#endif  // BRINDALE_APP_CHECK_DATA_ENCODING_H_
