// Template preparation: the RTF test and the built-in charset substitution, both on raw bytes;
// neither parses RTF.
#include "engine/template_prep.h"

#include <string_view>

namespace brindale {
namespace {

constexpr std::string_view kRtfSignature = "{\\rtf";
// Lists of items separated by the directive delimiter; the items at the same place form a pair.
constexpr std::string_view kCharsetFrom = "\\fcharset0";
constexpr std::string_view kCharsetTo = "\\fcharset204";

// Takes the next item off list (the text before the first delimiter, or all of it).
std::string_view NextItem(std::string_view& list, std::string_view delimiter) {
  const std::size_t at = delimiter.empty() ? std::string_view::npos : list.find(delimiter);
  if (at == std::string_view::npos) {
    const std::string_view item = list;
    list = std::string_view();
    return item;
  }
  const std::string_view item = list.substr(0, at);
  list.remove_prefix(at + delimiter.size());
  return item;
}

// One left-to-right pass. It equals "replace, then search again from the first byte" because no
// to-item contains its from-item or forms one with the text around it.
void ReplaceEvery(std::string& text, std::string_view from, std::string_view to) {
  if (from.empty()) return;
  std::size_t at = text.find(from);
  if (at == std::string::npos) return;
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  std::size_t done = 0;
  while (at != std::string::npos) {
    out.append(text, done, at - done);
    out.append(to);
    done = at + from.size();
    at = text.find(from, done);
  }
  out.append(text, done, std::string::npos);
  text.swap(out);
}

}  // namespace

bool IsRtfTemplate(const std::string& templateText) {
  return std::string_view(templateText).substr(0, kRtfSignature.size()) == kRtfSignature;
}

void PrepareTemplate(std::string& templateText, const std::string& directiveDelimiter,
                     bool& rtfMode) {
  rtfMode = IsRtfTemplate(templateText);
  std::string_view fromList = kCharsetFrom;
  std::string_view toList = kCharsetTo;
  while (!fromList.empty()) {
    const std::string_view from = NextItem(fromList, directiveDelimiter);
    std::string_view to = toList;
    if (fromList.empty()) {
      toList = std::string_view();  // the last from-item takes the whole rest of the to-list
    } else {
      to = NextItem(toList, directiveDelimiter);
    }
    if (from == to) continue;
    ReplaceEvery(templateText, from, to);
  }
}

}  // namespace brindale
