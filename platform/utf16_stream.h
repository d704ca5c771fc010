// The Windows console's writer, apart from the rest of the platform layer so that a program that
// never writes to a console does not link the stream library for it.
#ifndef BRINDALE_PLATFORM_UTF16_STREAM_H_
#define BRINDALE_PLATFORM_UTF16_STREAM_H_

#include <cstddef>
#include <streambuf>
#include <string>
#include <string_view>

namespace brindale {

// UTF-8 text written as UTF-16, for a Windows console, which shows UTF-16 whatever its code
// page. A byte that begins no UTF-8 character (a file name or data byte of the ANSI code page)
// is taken as the character ansi gives for it. A character whose bytes come in two writes is
// held back until its last byte, or until a flush, which converts everything written.
class Utf16StreamBuf final : public std::streambuf {
 public:
  // Takes UTF-16 text; false when it could not be written.
  using Writer = bool (*)(void* context, const char16_t* text, std::size_t size);
  using AnsiCharacter = char16_t (*)(unsigned char byte);
  Utf16StreamBuf(Writer writer, void* context, AnsiCharacter ansi)
      : writer_(writer), context_(context), ansi_(ansi) {}

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* text, std::streamsize size) override;
  int sync() override;

 private:
  // Converts what has been written (all of it when final) and hands it on.
  bool Drain(bool final);

  Writer writer_;
  void* context_;
  AnsiCharacter ansi_;
  std::string bytes_;
  std::u16string wide_;
  bool failed_ = false;
};

// The UTF-16 of UTF-8 bytes, as Utf16StreamBuf writes it: appends the characters of bytes to
// wide and returns how many bytes it took; without final, a character cut off at the end is left.
std::size_t AppendUtf16(std::string_view bytes, bool final, Utf16StreamBuf::AnsiCharacter ansi,
                        std::u16string& wide);

}  // namespace brindale

#endif  // BRINDALE_PLATFORM_UTF16_STREAM_H_
