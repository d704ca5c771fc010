// The parameter names a template reads, found by the letters its word processor shows for them,
// so that a column named in Cyrillic can be written under the spelling the template holds.
#ifndef BRINDALE_APP_DATA_TEMPLATE_NAMES_H_
#define BRINDALE_APP_DATA_TEMPLATE_NAMES_H_

#include <string>
#include <string_view>
#include <vector>

namespace brindale {

// The characters a reader shows for a name as saved in RTF: ASCII, Unicode escapes ("\u1060"
// with the fallback that follows, "\ucN" counted) and hex escapes, whose bytes of 0x80 and above
// are read as Windows-1251 when cyrillicPage and refused otherwise. False for any other RTF in
// the name (a control word, a group), where no plain spelling stands.
bool ShownName(std::string_view raw, bool cyrillicPage, std::u32string& shown);

class TemplateNames {
 public:
  // Reads and compiles the template text as a run does. False, with reason, when a directive is
  // never closed.
  bool Load(std::string templateText, std::string& reason);

  // The names the template's parameters compile to whose directives show the letters of name (a
  // Windows-1251 text), each once, in the template's order.
  std::vector<std::string> NamesShowing(std::string_view name1251) const;

 private:
  struct Param {
    std::u32string shown;
    std::string name;
  };
  std::vector<Param> params_;
};

}  // namespace brindale

#endif  // BRINDALE_APP_DATA_TEMPLATE_NAMES_H_
