/*
 * Finds out which encoding a text is in and rewrites it in Windows-1251. EncodingDetector::Feed
 * runs a UTF-8 check and two letter scores side by side, carrying its state from block to block,
 * and Result weighs them once all blocks are in. AppendAs1251 decodes the source to code points
 * and looks them up in a reverse table. That table is built from the one CodePointOf1251 reads, so
 * the two directions agree.
 */
#include "app/data/text_encoding.h"

#include <array>
#include <cstdio>
#include <cstring>

namespace brindale {
namespace {

// The characters of the bytes 0x80 to 0xFF; 0 where the code page has none.
// clang-format off
constexpr std::array<std::uint16_t, 128> kWindows1251High = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x0000, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // B8
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,  // C0
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,  // C8
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,  // D0
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,  // D8
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,  // E0
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,  // E8
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,  // F0
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,  // F8
};
// The same for CP866, indexed by byte - 0x80. It has a character for every byte, so lookups need
// no check for 0.
constexpr std::array<std::uint16_t, 128> kCp866High = {
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,  // 80
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,  // 88
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,  // 90
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,  // 98
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,  // A0
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,  // E0
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,  // E8
    0x0401, 0x0451, 0x0404, 0x0454, 0x0407, 0x0457, 0x040E, 0x045E,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x2116, 0x00A4, 0x25A0, 0x00A0,  // F8
};
// How often each Russian letter, а to я, occurs in text, in tenths of a per cent.
constexpr std::array<std::int16_t, 32> kLetterFrequency = {
    80, 16, 45, 17, 30, 85, 9, 16, 74, 12, 35, 44, 32, 67, 110, 28,
    47, 55, 63, 26, 3, 10, 5, 14, 7, 4, 1, 19, 17, 3, 6, 20,
};
// clang-format on

// What a character says for the reading that gives it: Russian letters by their frequency,
// box drawing (which no spreadsheet cell holds) against it.
std::int16_t LetterScore(std::uint16_t c) {
  // The 32 small letters are contiguous and in the order of kLetterFrequency, and so are the
  // capitals below. Ё and ё lie outside both ranges and get a score of their own.
  if (c >= 0x0430 && c <= 0x044F) return kLetterFrequency[c - 0x0430];
  if (c >= 0x0410 && c <= 0x042F) return kLetterFrequency[c - 0x0410];
  if (c == 0x0401 || c == 0x0451) return 1;
  // This is what separates the two readings: the Windows-1251 capitals, bytes 0xC0 to 0xDF, all
  // fall in this range when read as CP866.
  if (c >= 0x2500 && c <= 0x25FF) return -50;
  return 0;
}

// A score for each high byte under each reading, worked out beforehand so that Feed needs only a
// lookup per byte.
struct ScoreTables {
  std::array<std::int16_t, 128> windows1251{};
  std::array<std::int16_t, 128> cp866{};
};

const ScoreTables& Scores() {
  static const ScoreTables tables = [] {
    ScoreTables t;
    for (std::size_t i = 0; i < 128; ++i) {
      t.windows1251[i] = LetterScore(kWindows1251High[i]);
      t.cp866[i] = LetterScore(kCp866High[i]);
    }
    return t;
  }();
  return tables;
}

// Code point to Windows-1251 byte for the characters above 0x7F; 0 where it has none.
const std::array<std::uint8_t, 0x10000>& To1251Table() {
  static const auto table = [] {
    std::array<std::uint8_t, 0x10000> t{};
    for (std::size_t i = 0; i < 128; ++i) {
      // The byte with no character is passed over, or its 0 would enter it as the form of code
      // point 0. The stored bytes are all 0x80 or more, so 0 is free to mean none.
      if (kWindows1251High[i] != 0) t[kWindows1251High[i]] = static_cast<std::uint8_t>(0x80 + i);
    }
    return t;
  }();
  return table;
}

bool AppendCodePoint(std::uint32_t c, std::string& out) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
    return true;
  }
  // The table ends at 0xFFFF, so larger code points must be turned away before the lookup.
  if (c >= 0x10000) return false;
  const std::uint8_t byte = To1251Table()[c];
  if (byte == 0) return false;
  out.push_back(static_cast<char>(byte));
  return true;
}

// The length of the UTF-8 sequence at p (at most end) and its code point, or 0 when the bytes
// there are no well-formed sequence.
std::size_t DecodeUtf8(const unsigned char* p, const unsigned char* end, std::uint32_t& c) {
  // Reads p[0] before any length check, so p must be below end.
  const unsigned char b = p[0];
  std::size_t n = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (b >= 0xC2 && b <= 0xDF) {
    n = 2;
    c = b & 0x1Fu;
  } else if (b >= 0xE0 && b <= 0xEF) {
    n = 3;
    c = b & 0x0Fu;
    // The narrower bounds apply to the second byte only. After 0xE0 and 0xF0 they shut out
    // overlong forms, after 0xED the surrogates, and after 0xF4 anything above U+10FFFF.
    if (b == 0xE0) low = 0xA0;
    if (b == 0xED) high = 0x9F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    n = 4;
    c = b & 0x07u;
    if (b == 0xF0) low = 0x90;
    if (b == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // A sequence cut off by the end counts as malformed, so a caller that splits its text must split
  // between characters.
  if (static_cast<std::size_t>(end - p) < n) return 0;
  for (std::size_t i = 1; i < n; ++i) {
    if (p[i] < low || p[i] > high) return 0;
    low = 0x80;
    high = 0xBF;
    // E2 82 AC: 0x02, then 0x82, then 0x20AC.
    c = (c << 6) | (p[i] & 0x3Fu);
  }
  return n;
}

}  // namespace

SourceEncoding EncodingFromName(std::string_view name) {
  // Hyphens and underscores are dropped and ASCII capitals lowered, so "Windows-1251" and
  // "windows_1251" both compare as "windows1251".
  std::string lower;
  for (const char c : name) {
    if (c != '-' && c != '_') lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  }
  if (lower == "utf8") return SourceEncoding::kUtf8;
  if (lower == "1251" || lower == "cp1251" || lower == "windows1251") {
    return SourceEncoding::kWindows1251;
  }
  if (lower == "866" || lower == "cp866" || lower == "ibm866") return SourceEncoding::kCp866;
  return SourceEncoding::kUnknown;
}

std::string_view EncodingName(SourceEncoding encoding) {
  switch (encoding) {
    case SourceEncoding::kUtf8:
      return "UTF-8";
    case SourceEncoding::kWindows1251:
      return "Windows-1251";
    case SourceEncoding::kCp866:
      return "CP866";
    case SourceEncoding::kUnknown:
      break;
  }
  return "unknown";
}

void EncodingDetector::Feed(const char* bytes, std::size_t size) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes);
  const unsigned char* const end = p + size;
  if (!started_) {
    started_ = true;
    // 0xFF and 0xFE cannot occur in UTF-8, so the loop below clears utf8Valid_ and Result gets as
    // far as this flag.
    if (size >= 2 && ((p[0] == 0xFF && p[1] == 0xFE) || (p[0] == 0xFE && p[1] == 0xFF))) {
      utf16_ = true;
    }
    if (std::string_view(bytes, size).starts_with(kUtf8ByteOrderMark)) {
      byteOrderMark_ = true;
      // The mark is stepped over so that its three bytes add nothing to the letter scores.
      p += kUtf8ByteOrderMark.size();
    }
  }
  const ScoreTables& scores = Scores();
  for (; p != end; ++p) {
    const unsigned char b = *p;
    if (b < 0x80) {
      // An ASCII byte where a continuation byte is due breaks the sequence.
      if (pending_ != 0) utf8Valid_ = false;
      pending_ = 0;
      continue;
    }
    // Counted even while the text still passes as UTF-8: a later byte may disprove that, and
    // earlier blocks are not seen again.
    ++highBytes_;
    score1251_ += scores.windows1251[b - 0x80];
    score866_ += scores.cp866[b - 0x80];
    if (kWindows1251High[b - 0x80] == 0) valid1251_ = false;
    if (!utf8Valid_) continue;
    // pending_ and the bounds are members, so a sequence may begin in one block and end in the
    // next.
    if (pending_ > 0) {
      if (b < lowBound_ || b > highBound_) {
        utf8Valid_ = false;
        continue;
      }
      --pending_;
      lowBound_ = 0x80;
      highBound_ = 0xBF;
      continue;
    }
    lowBound_ = 0x80;
    highBound_ = 0xBF;
    // These ranges must match those of DecodeUtf8, or a file taken for UTF-8 here could fail as
    // malformed during conversion.
    if (b >= 0xC2 && b <= 0xDF) {
      pending_ = 1;
    } else if (b >= 0xE0 && b <= 0xEF) {
      pending_ = 2;
      if (b == 0xE0) lowBound_ = 0xA0;
      if (b == 0xED) highBound_ = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      pending_ = 3;
      if (b == 0xF0) lowBound_ = 0x90;
      if (b == 0xF4) highBound_ = 0x8F;
    } else {
      utf8Valid_ = false;
    }
  }
}

SourceEncoding EncodingDetector::Result(std::string& reason) const {
  // A text that ends in the middle of a sequence is not UTF-8.
  const bool utf8 = utf8Valid_ && pending_ == 0;
  if (byteOrderMark_) {
    if (utf8) return SourceEncoding::kUtf8;
    reason = "it begins with the UTF-8 byte-order mark but is not UTF-8 text";
    return SourceEncoding::kUnknown;
  }
  // Pure ASCII reads the same in all three encodings, so UTF-8 is as good an answer as the others.
  if (highBytes_ == 0 || utf8) return SourceEncoding::kUtf8;
  if (utf16_) {
    reason = "it looks like UTF-16, which is not read: save it as UTF-8";
    return SourceEncoding::kUnknown;
  }
  // Each reading must give clearly more Russian text than the other, and some at all.
  constexpr std::int64_t kLeast = 200;
  // An undefined byte rules Windows-1251 out: -1 is below kLeast and counts as 0 when CP866 is
  // compared with it.
  const std::int64_t s1251 = valid1251_ ? score1251_ : -1;
  const std::int64_t s866 = score866_;
  // The winner needs at least twice the other score: 900 against 400 is decided, 900 against 500
  // is not. A negative rival counts as 0, which leaves kLeast as the only hurdle.
  if (s1251 >= kLeast && s1251 >= 2 * (s866 > 0 ? s866 : 0)) return SourceEncoding::kWindows1251;
  if (s866 >= kLeast && s866 >= 2 * (s1251 > 0 ? s1251 : 0)) return SourceEncoding::kCp866;
  reason = "it is not UTF-8, and it reads as Windows-1251 and as CP866 alike";
  return SourceEncoding::kUnknown;
}

bool AppendAs1251(std::string_view text, SourceEncoding from, std::string& out,
                  ConversionFailure& failure) {
  const auto* const begin = reinterpret_cast<const unsigned char*>(text.data());
  const unsigned char* const end = begin + text.size();
  const unsigned char* p = begin;
  if (from == SourceEncoding::kWindows1251) {
    // The source is already in the target encoding, so only 0x98, the byte without a character,
    // can fail. The text is then appended whole or not at all. An empty view may hold a null
    // pointer, which memchr must not be given.
    const void* undefined = text.empty() ? nullptr : std::memchr(text.data(), 0x98, text.size());
    if (undefined == nullptr) {
      out.append(text);
      return true;
    }
    failure.offset = static_cast<std::size_t>(static_cast<const char*>(undefined) - text.data());
    failure.codePoint = -1;
    return false;
  }
  while (p != end) {
    // ASCII runs are copied whole.
    const unsigned char* run = p;
    while (run != end && *run < 0x80) ++run;
    out.append(reinterpret_cast<const char*>(p), static_cast<std::size_t>(run - p));
    p = run;
    if (p == end) break;
    std::uint32_t c = 0;
    std::size_t n = 1;
    // A shortcut for two-byte sequences: D0 96 gives 0x10 << 6 | 0x16, which is U+0416. A lead
    // byte with a wrong second byte falls through to DecodeUtf8 and is refused there.
    if (from == SourceEncoding::kUtf8 && p + 1 != end && *p >= 0xC2 && *p <= 0xDF &&
        (p[1] & 0xC0) == 0x80) {
      // Two bytes, as all of Cyrillic: no bounds beyond the continuation byte's.
      c = ((*p & 0x1Fu) << 6) | (p[1] & 0x3Fu);
      n = 2;
    } else if (from == SourceEncoding::kCp866) {
      c = kCp866High[*p - 0x80];
    } else {
      n = DecodeUtf8(p, end, c);
      if (n == 0) {
        failure.offset = static_cast<std::size_t>(p - begin);
        failure.codePoint = -1;
        return false;
      }
    }
    // A character can be valid in the source and still have no place here, such as the CP866 line
    // U+2502. Its code point is then reported instead of -1.
    if (!AppendCodePoint(c, out)) {
      failure.offset = static_cast<std::size_t>(p - begin);
      failure.codePoint = static_cast<std::int32_t>(c);
      return false;
    }
    // n counts source bytes, not output bytes, which keeps failure.offset a position in the
    // source.
    p += n;
  }
  return true;
}

std::uint32_t CodePointOf1251(unsigned char byte) {
  if (byte < 0x80) return byte;
  const std::uint16_t c = kWindows1251High[byte - 0x80];
  // The table's 0 only marks a gap; returned as it is, it would read as the NUL character.
  return c == 0 ? 0xFFFD : c;
}

std::string CodePointText(std::int32_t codePoint) {
  // Room enough for "U+", the eight hex digits a 32-bit value can need, and the final zero.
  char text[16];
  std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(codePoint));
  return text;
}

}  // namespace brindale
