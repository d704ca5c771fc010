// The encodings a CSV file comes in, how to tell them apart, and their text in Windows-1251,
// the code page of Brindale's data files.
#ifndef BRINDALE_APP_DATA_TEXT_ENCODING_H_
#define BRINDALE_APP_DATA_TEXT_ENCODING_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace brindale {

enum class SourceEncoding { kUnknown, kUtf8, kWindows1251, kCp866 };

// "utf-8", "1251", "866" and their usual spellings, in any case.
SourceEncoding EncodingFromName(std::string_view name);
std::string_view EncodingName(SourceEncoding encoding);

inline constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

// Reads a whole file, block by block, and says in which encoding it is written: UTF-8 when
// every byte reads as UTF-8, else Windows-1251 or CP866 by which one gives Russian text.
class EncodingDetector {
 public:
  // The first block holds the file's first three bytes, or the whole file.
  void Feed(const char* bytes, std::size_t size);
  // kUnknown when the bytes do not decide; reason then says why.
  SourceEncoding Result(std::string& reason) const;

 private:
  bool started_ = false;
  bool byteOrderMark_ = false;
  bool utf16_ = false;
  // UTF-8 validity: continuation bytes still expected and the bounds of the next one.
  bool utf8Valid_ = true;
  int pending_ = 0;
  unsigned char lowBound_ = 0x80;
  unsigned char highBound_ = 0xBF;
  std::uint64_t highBytes_ = 0;
  bool valid1251_ = true;
  // Letter statistics of the two single-byte readings, in tenths of a per cent.
  std::int64_t score1251_ = 0;
  std::int64_t score866_ = 0;
};

// Where a text could not be converted: the byte offset in the source text, and the character
// (its code point) that Windows-1251 has no form for, or -1 for bytes that are not text in the
// source encoding at all.
struct ConversionFailure {
  std::size_t offset = 0;
  std::int32_t codePoint = -1;
};

// Appends text, in encoding from, to out in Windows-1251. Returns false, out partly appended,
// at the first character that has no Windows-1251 form.
bool AppendAs1251(std::string_view text, SourceEncoding from, std::string& out,
                  ConversionFailure& failure);

// The character of a Windows-1251 byte; U+FFFD for the one byte that has none.
std::uint32_t CodePointOf1251(unsigned char byte);

// "U+20AC" for a code point.
std::string CodePointText(std::int32_t codePoint);

}  // namespace brindale

#endif  // BRINDALE_APP_DATA_TEXT_ENCODING_H_
