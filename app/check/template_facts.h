// What the checker knows of a template: every directive as the engine's own compiler reported
// it, placed in the file as saved; the sections and parameters they make; the code page the
// file declares. Built once; the checks and the listing only read it.
#ifndef BRINDALE_APP_CHECK_TEMPLATE_FACTS_H_
#define BRINDALE_APP_CHECK_TEMPLATE_FACTS_H_

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/check/text_positions.h"
#include "engine/probe.h"

namespace brindale {

inline constexpr std::size_t kNone = std::string::npos;

// One directive, with offsets in the file as saved; a DirectiveList gives out copies.
struct Directive {
  std::size_t open = kNone;  // opening delimiter; kNone when it came out of a replacement
  std::size_t end = kNone;
  std::size_t keptFrom = kNone;
  std::size_t anchor = 0;  // where it is shown: open, or the directive whose replacement held it
  std::string delimiter;
  std::string rawName;
  DirectiveKind kind = DirectiveKind::kParameter;
  bool font = false;
  std::int32_t fieldNumber = 0;
  std::string name;
};

// The directives of a template, packed: a template can hold millions, and a Directive apiece
// would cost many times the template. A directive that stands in the text the list was made for
// as written (the template as saved, which must outlive the list and its copies) is kept as its
// offsets alone, 13 bytes; others with their texts. Filled once, then only read; copies share
// the one store.
class DirectiveList {
 public:
  class Iterator {
   public:
    using value_type = Directive;
    using difference_type = std::ptrdiff_t;
    Iterator() = default;
    Iterator(const DirectiveList* list, std::size_t index) : list_(list), index_(index) {}
    Directive operator*() const { return (*list_)[index_]; }
    Iterator& operator++() {
      ++index_;
      return *this;
    }
    Iterator operator++(int) {
      Iterator before = *this;
      ++index_;
      return before;
    }
    bool operator==(const Iterator& other) const { return index_ == other.index_; }

   private:
    const DirectiveList* list_ = nullptr;
    std::size_t index_ = 0;
  };

  DirectiveList() = default;
  explicit DirectiveList(std::string_view text);

  // Copies in the texts that text does not hold.
  void push_back(const Directive& d);
  Directive operator[](std::size_t i) const;
  // Directive i's name without a copy; it stays valid while nothing is added.
  std::string_view NameOf(std::size_t i) const;
  DirectiveKind KindOf(std::size_t i) const;
  Directive front() const { return (*this)[0]; }
  Directive back() const { return (*this)[size() - 1]; }
  std::size_t size() const;
  bool empty() const { return size() == 0; }
  Iterator begin() const { return Iterator(this, 0); }
  Iterator end() const { return Iterator(this, size()); }

 private:
  struct Store;
  std::shared_ptr<Store> store_;
};

// Parameter name -> the indices of its directives, in the order of the names, as a map of them
// would give: a million distinct names cost a map 130 bytes each, these 4 bytes a directive and
// 8 a name, the names read from the directive list.
class ParamIndex {
 public:
  using Indices = std::span<const std::uint32_t>;  // in the order of the template
  struct Entry {
    std::string first;  // the name
    Indices second;
  };
  class Iterator {
   public:
    using value_type = Entry;
    using difference_type = std::ptrdiff_t;
    Iterator() = default;
    Iterator(const ParamIndex* index, std::size_t name) : index_(index), name_(name) {}
    Entry operator*() const { return index_->EntryOf(name_); }
    // The entry lives in the iterator, so that it->second may be looped over.
    const Entry* operator->() const {
      entry_ = **this;
      return &entry_;
    }
    Iterator& operator++() {
      ++name_;
      return *this;
    }
    Iterator operator++(int) {
      Iterator before = *this;
      ++name_;
      return before;
    }
    bool operator==(const Iterator& other) const { return name_ == other.name_; }

   private:
    const ParamIndex* index_ = nullptr;
    std::size_t name_ = 0;
    mutable Entry entry_;
  };

  ParamIndex() = default;
  // Every parameter directive of directives, a list it shares.
  explicit ParamIndex(const DirectiveList& directives);

  Iterator begin() const { return Iterator(this, 0); }
  Iterator end() const { return Iterator(this, size()); }
  Iterator find(std::string_view name) const { return Iterator(this, Find(name)); }
  std::size_t count(std::string_view name) const { return Find(name) != size() ? 1 : 0; }
  // Throws std::out_of_range for a name the template lacks, as a map's at() does.
  Indices at(std::string_view name) const;
  std::size_t size() const { return starts_.empty() ? 0 : starts_.size() - 1; }
  bool empty() const { return size() == 0; }

 private:
  Entry EntryOf(std::size_t name) const;
  std::string_view NameAt(std::size_t name) const;
  std::size_t Find(std::string_view name) const;  // size() when absent

  DirectiveList directives_;
  std::vector<std::uint32_t> order_;   // the parameter directives by name, then by place
  std::vector<std::uint32_t> starts_;  // where each name's begin in order_, then its size
};

// A section as the merge finds it at the start: the first two directives of its field.
struct SectionSpan {
  std::int32_t field = 0;
  std::size_t openIndex = kNone;
  std::size_t closeIndex = kNone;
  std::size_t count = 0;  // directives of the field; 2 or more make a section
};

struct TemplateFacts {
  // Compiles original, the file as read, with the engine. platform only gives the clock. Only
  // the data check reads the compiled text; without keepCompiled it is let go at once.
  TemplateFacts(std::string fileName, std::string original, EnginePlatform& platform,
                bool keepCompiled = true);
  // Its positions and directives view original where it lies.
  TemplateFacts(const TemplateFacts&) = delete;
  TemplateFacts& operator=(const TemplateFacts&) = delete;

  // "FILE:LINE:COL" of an offset in the file.
  std::string Place(std::size_t offset) const;
  bool HasSection(std::int32_t field) const;
  // Whether every directive of the parameter lies inside a section body.
  bool OnlyInsideSections(const std::string& name) const;

  std::string fileName;
  std::string original;
  InspectedTemplate inspected;  // RTF mode and the compiled text
  TextPositions positions;
  CharsetShift shift;
  DirectiveList directives;
  bool unclosed = false;
  std::size_t unclosedAt = 0;
  // Field number -> its section; fields written at least once.
  std::map<std::int32_t, SectionSpan> fields;
  // Parameter name -> indices of its directives.
  ParamIndex params;
  // Parameter name -> fields whose section body holds it.
  std::map<std::string, std::set<std::int32_t>> paramSections;
  // Names outside sections every directive of which stands right after a field directive (the
  // separator idiom, "#D1##END#"): left unset, such a name only keeps the field directive from
  // dropping text.
  std::set<std::string> separators;
  // Names every directive of which lies wholly inside a destination "{\*..." (AbiWord's cell
  // properties hold "#000000; ...#"): no reader shows what the report writes there. Name -> the
  // opening brace of its first directive's destination.
  std::map<std::string, std::size_t> hiddenNames;
  // Name -> what stripping every control word gives, for names formatting broke.
  std::map<std::string, std::string> brokenNames;
  // The code page the template declares: "\ansicpg" in RTF, "charset=" in other text; 0 for
  // none, -1 for one not known here. 65001 is UTF-8.
  std::int32_t declaredCodePage = 0;
  std::string declaredCodePageText;
  std::size_t declaredCodePageAt = 0;
  // Offsets of the directives --fix moves or rewrites, so that a warning offers it only there;
  // set by the caller from the repair.
  std::set<std::size_t> fixedByRepair;
  // The paragraphs [from, end) whose page break before --fix writes as one the lines of a value
  // do not repeat.
  std::vector<std::pair<std::size_t, std::size_t>> pageBreaksFixedByRepair;
  // The word of running on in the document's first part that --fix takes out, or kNone.
  std::size_t runsOnFixedByRepair = kNone;

 private:
  // Names of paramSections with a directive outside every section body.
  std::set<std::string> outsideSections_;
};

// The listing: one line per directive, with what it is and what an RTF field directive drops.
void ListDirectives(const TemplateFacts& facts, std::ostream& out);

}  // namespace brindale

#endif  // BRINDALE_APP_CHECK_TEMPLATE_FACTS_H_
