// Helpers that the platform implementations share; not for the engine or the front end.
#ifndef BRINDALE_PLATFORM_INTERNAL_H_
#define BRINDALE_PLATFORM_INTERNAL_H_

#include <cstddef>
#include <streambuf>
#include <string>
#include <string_view>

namespace brindale {

// A box's text as a console shows it: "Brindale: " first, CR LF and lone CR as LF, one LF at
// the end. The POSIX build and the Windows console twin both write this.
std::string RenderBoxText(const std::string& text);

// The Windows viewer fallback: WordPad under the ProgramFiles folder, or empty when that value is
// one byte or shorter.
std::string WordPadFallback(const std::string& programFiles);

// Environment lookup over "NAME=value" entries, names compared without regard to ASCII case.
std::string FindEnvEntry(const char* const* entries, const std::string& name);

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

#endif  // BRINDALE_PLATFORM_INTERNAL_H_
