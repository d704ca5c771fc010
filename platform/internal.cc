// The parts of the platform layer that the implementations share.
#include "platform/internal.h"

namespace brindale {
namespace {

bool AsciiEqualIgnoringCase(char a, char b) {
  auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
  return lower(a) == lower(b);
}

}  // namespace

std::string RenderBoxText(const std::string& text) {
  std::string out = "Brindale: ";
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      out += '\n';
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out += text[i];
    }
  }
  out += '\n';
  return out;
}

std::string WordPadFallback(const std::string& programFiles) {
  if (programFiles.size() <= 1) return std::string();
  return programFiles + "\\Windows NT\\Accessories\\wordpad.exe";
}

std::string FindEnvEntry(const char* const* entries, const std::string& name) {
  if (entries == nullptr) return std::string();
  for (; *entries != nullptr; ++entries) {
    const std::string entry = *entries;
    const std::size_t equals = entry.find('=');
    if (equals == std::string::npos || equals != name.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < equals && same; ++i)
      same = AsciiEqualIgnoringCase(entry[i], name[i]);
    if (same) return entry.substr(equals + 1);
  }
  return std::string();
}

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
