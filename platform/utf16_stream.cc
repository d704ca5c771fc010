// UTF-8 to UTF-16 for the Windows console.
#include "platform/utf16_stream.h"

namespace brindale {

namespace {

// The number of bytes of the well-formed UTF-8 character at the start of bytes (shortest form,
// no surrogate, at most U+10FFFF) and its code point; 0 when none begins there, and -1 when
// bytes end inside one that is well-formed so far.
int Utf8CharacterAt(std::string_view bytes, char32_t& code) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) {
    code = lead;
    return 1;
  }
  int size = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    size = 2;
    code = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    size = 3;
    code = lead & 0x0Fu;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    size = 4;
    code = lead & 0x07u;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  for (int i = 1; i < size; ++i) {
    if (static_cast<std::size_t>(i) >= bytes.size()) return -1;
    const unsigned char next = byte(static_cast<std::size_t>(i));
    if (next < low || next > high) return 0;
    low = 0x80;
    high = 0xBF;
    code = (code << 6) | (next & 0x3Fu);
  }
  return size;
}

}  // namespace

std::size_t AppendUtf16(std::string_view bytes, bool final, Utf16StreamBuf::AnsiCharacter ansi,
                        std::u16string& wide) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    char32_t code = 0;
    const int size = Utf8CharacterAt(bytes.substr(i), code);
    if (size < 0 && !final) break;
    if (size <= 0) {
      wide += ansi(static_cast<unsigned char>(bytes[i]));
      ++i;
      continue;
    }
    if (code >= 0x10000) {
      code -= 0x10000;
      wide += static_cast<char16_t>(0xD800 + (code >> 10));
      wide += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
    } else {
      wide += static_cast<char16_t>(code);
    }
    i += static_cast<std::size_t>(size);
  }
  return i;
}

Utf16StreamBuf::int_type Utf16StreamBuf::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  const char byte = traits_type::to_char_type(c);
  return xsputn(&byte, 1) == 1 ? c : traits_type::eof();
}

std::streamsize Utf16StreamBuf::xsputn(const char* text, std::streamsize size) {
  // Written on in blocks, so that a long listing is not held whole.
  constexpr std::size_t kBlock = 8192;
  if (failed_) return 0;
  bytes_.append(text, static_cast<std::size_t>(size));
  if (bytes_.size() >= kBlock && !Drain(false)) return 0;
  return size;
}

int Utf16StreamBuf::sync() {
  return Drain(true) ? 0 : -1;
}

bool Utf16StreamBuf::Drain(bool final) {
  if (failed_) return false;
  wide_.clear();
  bytes_.erase(0, AppendUtf16(bytes_, final, ansi_, wide_));
  if (!wide_.empty() && !writer_(context_, wide_.data(), wide_.size())) failed_ = true;
  return !failed_;
}

}  // namespace brindale
