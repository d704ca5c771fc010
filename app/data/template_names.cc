/*
 * Finds template parameters by the characters a reader sees, whatever RTF escapes spell them. Load
 * takes the parameters from TemplateParams, decodes each raw spelling with ShownName and keeps the
 * result beside the compiled name. NamesShowing turns a Windows-1251 name into code points and
 * compares it with those entries, so it finds only what the last Load kept.
 */
#include "app/data/template_names.h"

#include <algorithm>
#include <cstdint>

#include "app/data/text_encoding.h"
#include "engine/probe.h"

namespace brindale {
namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The number of a control word's parameter at i (an optional '-' and digits), moving i past it
// and past the one space that may end the word; false when there are no digits.
bool ReadParameter(std::string_view raw, std::size_t& i, std::int32_t& value) {
  const bool negative = i < raw.size() && raw[i] == '-';
  if (negative) ++i;
  const std::size_t digits = i;
  std::int64_t n = 0;
  // Ten digits at most keep n well inside 64 bits; an eleventh makes the check below refuse the
  // number.
  while (i < raw.size() && raw[i] >= '0' && raw[i] <= '9' && i - digits < 10) {
    n = n * 10 + (raw[i] - '0');
    ++i;
  }
  if (i == digits || (i < raw.size() && raw[i] >= '0' && raw[i] <= '9')) return false;
  if (i < raw.size() && raw[i] == ' ') ++i;
  value = static_cast<std::int32_t>(negative ? -n : n);
  return true;
}

// A hex escape "\'hh" at i: its byte, moving i past it.
bool ReadHexEscape(std::string_view raw, std::size_t& i, unsigned char& byte) {
  // Each refusal comes before i moves, so ShownName can try its other branches from the same
  // place.
  if (i + 3 >= raw.size() || raw[i] != '\\' || raw[i + 1] != '\'') return false;
  const int high = HexValue(raw[i + 2]);
  const int low = HexValue(raw[i + 3]);
  if (high < 0 || low < 0) return false;
  byte = static_cast<unsigned char>(high * 16 + low);
  i += 4;
  return true;
}

bool DeclaresCyrillicPage(std::string_view text) {
  // The header's code page: the first "\ansicpg" of the document.
  constexpr std::string_view kWord = "\\ansicpg";
  const std::size_t at = text.find(kWord);
  if (at == std::string_view::npos) return false;
  std::size_t i = at + kWord.size();
  std::int32_t page = 0;
  return ReadParameter(text, i, page) && page == 1251;
}

}  // namespace

bool ShownName(std::string_view raw, bool cyrillicPage, std::u32string& shown) {
  shown.clear();
  std::int32_t fallback = 1;
  const auto character = [&](unsigned char byte) {
    if (byte < 0x80) {
      shown += static_cast<char32_t>(byte);
      return true;
    }
    if (!cyrillicPage) return false;
    shown += static_cast<char32_t>(CodePointOf1251(byte));
    return true;
  };
  for (std::size_t i = 0; i < raw.size();) {
    const char c = raw[i];
    unsigned char byte = 0;
    if (c == '{' || c == '}' || static_cast<unsigned char>(c) < 0x20) return false;
    if (c != '\\') {
      if (!character(static_cast<unsigned char>(c))) return false;
      ++i;
    } else if (ReadHexEscape(raw, i, byte)) {
      if (!character(byte)) return false;
    } else if (raw.substr(i, 3) == "\\uc") {
      i += 3;
      if (!ReadParameter(raw, i, fallback) || fallback < 0) return false;
    } else if (raw.substr(i, 2) == "\\u") {
      i += 2;
      std::int32_t code = 0;
      if (!ReadParameter(raw, i, code) || code < -32768 || code > 65535) return false;
      if (code < 0) code += 65536;
      // A surrogate half is no character by itself.
      if (code >= 0xD800 && code <= 0xDFFF) return false;
      shown += static_cast<char32_t>(code);
      // The fallback the reader skips: hex escapes or single characters.
      for (std::int32_t n = 0; n < fallback && i < raw.size(); ++n) {
        if (ReadHexEscape(raw, i, byte)) continue;
        if (raw[i] == '\\' || raw[i] == '{' || raw[i] == '}') break;
        ++i;
      }
    } else {
      return false;
    }
  }
  return true;
}

bool TemplateNames::Load(std::string templateText, std::string& reason) {
  // Cleared first, so a failed Load leaves no names of an earlier template behind.
  params_.clear();
  // Must be read before the text is moved into TemplateParams.
  const bool cyrillicPage = DeclaresCyrillicPage(templateText);
  bool compiled = false;
  const std::vector<TemplateParam> params = TemplateParams(std::move(templateText), compiled);
  if (!compiled) {
    reason = "a directive is never closed, so no run compiles it (brindale-check says where)";
    return false;
  }
  for (const TemplateParam& param : params) {
    Param entry;
    // A name whose spelling holds other RTF cannot be matched by its letters; it is left out and
    // the template still loads.
    if (!ShownName(param.rawName, cyrillicPage, entry.shown)) continue;
    entry.name = param.name;
    params_.push_back(std::move(entry));
  }
  return true;
}

std::vector<std::string> TemplateNames::NamesShowing(std::string_view name1251) const {
  std::u32string letters;
  // Uses the same byte table as the hex escapes in ShownName, so both sides of the comparison
  // decode alike.
  for (const char c : name1251)
    letters += static_cast<char32_t>(CodePointOf1251(static_cast<unsigned char>(c)));
  std::vector<std::string> names;
  for (const Param& param : params_) {
    // Different names can show the same letters, so the search goes on after a match. Checking the
    // result for repeats, rather than sorting, keeps the template's order.
    if (param.shown == letters && std::find(names.begin(), names.end(), param.name) == names.end())
      names.push_back(param.name);
  }
  return names;
}

}  // namespace brindale
