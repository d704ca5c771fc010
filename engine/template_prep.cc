// Template preparation: the RTF test and the built-in charset substitution, both on raw bytes;
// neither parses RTF.
#include "engine/template_prep.h"

#include <string_view>

#include "engine/replace_all.h"

namespace brindale {
namespace {

constexpr std::string_view kRtfSignature = "{\\rtf";

// Takes the next item off list: the text before the first delimiter, or, when there is none,
// all of it. Returns whether a delimiter ended the item.
bool NextItem(std::string_view& list, std::string_view delimiter, std::string_view& item) {
  const std::size_t at = delimiter.empty() ? std::string_view::npos : list.find(delimiter);
  if (at == std::string_view::npos) {
    item = list;
    list = std::string_view();
    return false;
  }
  item = list.substr(0, at);
  list.remove_prefix(at + delimiter.size());
  return true;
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
    std::string_view from;
    std::string_view to = toList;
    if (NextItem(fromList, directiveDelimiter, from)) {
      NextItem(toList, directiveDelimiter, to);
    } else {
      toList = std::string_view();  // the last from-item pairs with the whole rest
    }
    if (from == to) continue;
    // One left-to-right pass equals "replace, then search again from the first byte": no
    // to-item contains its from-item or forms one with the text around it.
    ReplaceAll(templateText, from, to);
  }
}

}  // namespace brindale
