// A section's body split once at its parameter markers, so that a record's copy is written from
// it in one pass instead of being appended and filled marker by marker.
#ifndef BRINDALE_ENGINE_SECTION_LAYOUT_H_
#define BRINDALE_ENGINE_SECTION_LAYOUT_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/data_line_parser.h"
#include "engine/name_hash.h"

namespace brindale {

struct SectionLayout {
  // Where the section lies in the WorkTemplate: its two field markers (npos when missing).
  bool known = false;
  std::size_t open = std::string::npos;
  std::size_t close = std::string::npos;

  // Splits the body; afterwards OnePass() tells whether it can be filled in one pass at all.
  void Build(std::string_view body);
  bool built = false;

  // A copy filled in one pass has the bytes of the copy filled by ReplaceAll, one parameter after
  // the other, when the body holds no 0x02 byte and its 0x03 bytes pair up as markers (so every
  // 0x03 of the copy is a marker's), and the record's names and values hold no marker byte (the
  // caller checks them), and no stretch between two unfilled markers of the copy spells a name
  // that a later parameter of the record fills (NameSpelled).
  bool OnePass() const { return onePass_; }

  // Which field fills each slot, for records with these names; kept while the names repeat.
  void PlanFor(const std::vector<DataField>& fields);
  // The longest name of the record planned for.
  std::size_t MaxNameSize() const { return maxNameSize_; }
  // Whether a stretch between markers may come to be as short as a name: only then are the
  // values looked at (values is kept empty otherwise).
  bool MayJoin() const { return mayJoin_; }
  // values[r]: the encoded value of field r, or a size past MaxNameSize() when it is longer
  // (its bytes then do not matter). Whether filling the planned slots in the record's order makes
  // a stretch that a later field's name spells at that moment.
  struct Value {
    std::string_view bytes;
    std::size_t size;
  };
  bool NameSpelled(const std::vector<Value>& values);

  std::vector<std::string_view> runs;   // runs[k] before slot k, runs.back() after the last
  std::vector<std::string_view> names;  // names[k]: slot k's name
  std::vector<int> slotField;           // the field that fills slot k, -1 for none

 private:
  bool onePass_ = false;
  std::vector<TextHash> runHashes_;
  std::unordered_map<std::string_view, std::vector<std::size_t>> slotsByName_;
  // The plan: the names it is for, the slots in the order they fill, the names' keys and field
  // indices sorted by key, and whether some name has a given size.
  std::vector<std::string> lastNames_;
  bool planned_ = false;
  std::vector<std::size_t> fillOrder_;
  std::vector<std::pair<std::uint64_t, int>> nameKeys_;
  std::vector<bool> nameSizeUsed_;
  std::size_t maxNameSize_ = 0;
  bool mayJoin_ = false;
  // A body text between two markers spells a name that fills while it stands.
  bool runSpelled_ = false;
  // Per record: the unfilled slots in a chain and the stretch after each.
  std::vector<std::size_t> prev_;
  std::vector<std::size_t> next_;
  std::vector<TextHash> after_;

  // A field in (created, dies] whose name has this key.
  bool FieldSpells(std::uint64_t key, int created, int dies) const;
  int StepOf(std::size_t slot) const;
};

}  // namespace brindale

#endif  // BRINDALE_ENGINE_SECTION_LAYOUT_H_
