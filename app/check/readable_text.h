// Text as the reader of a document sees it, for the checker's messages: RTF's Unicode and hex
// escapes and the bytes of a Windows code page decoded to characters, printed as UTF-8.
#ifndef BRINDALE_APP_CHECK_READABLE_TEXT_H_
#define BRINDALE_APP_CHECK_READABLE_TEXT_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/check/diagnostics.h"

namespace brindale {

inline constexpr std::int32_t kWesternCodePage = 1252;
inline constexpr std::int32_t kCyrillicCodePage = 1251;

// The code page a document's "\'xx" escapes and 8-bit bytes are read in: the one it declares,
// Western when it declares none (RTF's "\ansi"), 0 when it declares one not known here.
std::int32_t ReadingCodePage(std::int32_t declaredCodePage);

// The character a byte of a code page stands for; 0 for a byte the page leaves undefined or a
// page not known here. ASCII stands for itself in every page.
char32_t CodePageCharacter(unsigned char byte, std::int32_t codePage);

// The characters a reader sees of an RTF fragment, as VisibleRtfText finds them, but with
// "\uN" (and the fallback after it, "\ucN" bytes) and "\'xx" decoded, the escaped "\\", "\{"
// and "\}" as themselves, and paragraph, line, cell, row and tab marks as one blank. A hex
// escape or byte that codePage does not define stays as written.
std::u32string RtfCharacters(std::string_view rtf, std::int32_t codePage);

// Bytes of codePage as characters; a byte it does not define is U+FFFD.
std::u32string CodePageText(std::string_view bytes, std::int32_t codePage);

// The bytes of codePage that spell text; false when a character has none there.
bool ToCodePage(std::u32string_view text, std::int32_t codePage, std::string& bytes);

std::string Utf8(std::u32string_view text);
// Whether bytes are well-formed UTF-8 (shortest forms, no surrogates).
bool IsUtf8(std::string_view bytes);

// Characters for a message: as UTF-8, with line breaks, tabs and other control characters as
// Shown writes them, cut after limit characters with "...".
std::string ShownCharacters(std::u32string_view text, std::size_t limit = kShownTextLimit);
// ShownCharacters in double quotes.
std::string QuotedCharacters(std::u32string_view text);

}  // namespace brindale

#endif  // BRINDALE_APP_CHECK_READABLE_TEXT_H_
