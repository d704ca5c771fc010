// Template preparation: the RTF test and the built-in charset substitution, both on raw bytes;
// neither parses RTF.
#include "engine/template_prep.h"

#include <cstring>
#include <string_view>

#include "engine/byte_scan.h"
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

// Whether some proper prefix of text is also its suffix: without one, occurrences cannot
// overlap, and those found from the right are those found from the left.
bool HasBorder(std::string_view text) {
  for (std::size_t n = 1; n < text.size(); ++n) {
    if (text.substr(0, n) == text.substr(text.size() - n)) return true;
  }
  return false;
}

// ReplaceAll in the text's own memory when the longer text fits in it, filled from the back, so
// that a large template is not held twice and keeps the room the compiler wants ahead of it.
void ReplaceEvery(std::string& text, std::string_view from, std::string_view to) {
  if (from.empty() || to.size() < from.size() || HasBorder(from)) {
    ReplaceAll(text, from, to);
    return;
  }
  std::size_t count = 0;
  for (std::size_t at = FindText(text, from); at != std::string::npos;
       at = FindText(text, from, at + from.size())) {
    ++count;
  }
  const std::size_t grown = to.size() - from.size();
  if (count == 0 || text.capacity() - text.size() < count * grown) {
    if (count != 0) ReplaceAll(text, from, to);
    return;
  }
  std::size_t end = text.size();  // what is left to move: [0, end)
  text.resize(end + count * grown);
  char* const bytes = text.data();
  std::size_t write = text.size();
  while (count > 0) {
    const std::size_t at = std::string_view(bytes, end).rfind(from);
    const std::size_t after = at + from.size();
    std::memmove(bytes + write - (end - after), bytes + after, end - after);
    write -= end - after + to.size();
    std::memcpy(bytes + write, to.data(), to.size());
    end = at;
    --count;
  }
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
    ReplaceEvery(templateText, from, to);
  }
}

}  // namespace brindale
