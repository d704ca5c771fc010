// brindale-check --fix on arbitrary templates. The first byte's low bit puts "{\rtf1 " before
// the rest, so that the RTF rules run on every input; its second bit makes the text after the
// first 0x00 byte a data file. Aborts when the repair
// - changes the template where it reports no repair;
// - changes the text a reader sees outside the directives (the drops it restores stay the
//   template's text; the braces, spaces and groups it writes show nothing);
// - changes the engine's result in the kinds and order of the markers its compiler makes, or
//   whether it ends with a directive never closed;
// - repairs its own output again, or changes it;
// - reports a section repaired whose ends the check still finds apart.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/check/repair.h"
#include "app/check/rtf_text.h"
#include "app/check/structure.h"
#include "engine/probe.h"
#include "engine/template_prep.h"
#include "platform/fake_platform.h"
#include "tests/support/bytes.h"

namespace {

constexpr std::size_t kMaxInput = 16 * 1024;

[[noreturn]] void Fail(const char* what, const std::string& before, const std::string& after) {
  std::fprintf(stderr, "--fix %s\ntemplate: %s\nrepaired: %s\n", what,
               brindale::ShowMarkers(before).c_str(), brindale::ShowMarkers(after).c_str());
  std::abort();
}

brindale::RepairFacts FactsOf(const std::string& text, const std::string* data) {
  brindale::FakePlatform fake;
  fake.AddFile("t", text);
  brindale::CheckRequest request;
  request.templateFile = "t";
  if (data != nullptr) {
    fake.AddFile("d", *data);
    request.dataFile = "d";
  }
  brindale::RepairFacts facts;
  if (!brindale::CollectRepairFacts(request, fake, facts)) std::abort();
  return facts;
}

// What a reader of the template sees between the directives, each stretch read on its own (a
// directive ends the control word before it).
std::string VisibleOutsideDirectives(const brindale::RepairFacts& facts) {
  std::string seen;
  std::size_t at = 0;
  const std::string_view text(facts.text);
  for (const brindale::Directive& d : facts.directives) {
    if (d.open == brindale::kNone || d.open < at) continue;
    seen += brindale::VisibleRtfText(text.substr(at, d.open - at));
    at = d.end;
  }
  return seen + brindale::VisibleRtfText(text.substr(at));
}

// The markers the engine's compiler makes, by kind: field numbers, and "P" for a parameter
// (whose name a repair may mend).
std::string MarkerKinds(const std::string& text, bool& unclosed) {
  brindale::FakePlatform fake;
  std::string compiled = text;
  std::string delimiter = "#";
  bool rtf = false;
  brindale::PrepareTemplate(compiled, delimiter, rtf);
  unclosed = brindale::CompileDirectives(compiled, rtf, delimiter, fake) == brindale::kErrStructure;
  std::string kinds;
  for (std::size_t i = 0; i < compiled.size(); ++i) {
    if (compiled[i] == brindale::kFieldMarkerByte) {
      const std::int32_t field = brindale::FieldNumberAt(compiled, i);
      if (field != 0) kinds += "F" + std::to_string(field) + " ";
    } else if (compiled[i] == brindale::kParamMarkerByte) {
      const std::size_t close = compiled.find(brindale::kParamMarkerByte, i + 1);
      if (close == std::string::npos) break;
      kinds += "P ";
      i = close;
    }
  }
  return kinds;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0 || size > kMaxInput) return 0;
  std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::string dataFile;
  const bool withData = (data[0] & 2) != 0;
  if (withData) {
    const std::size_t cut = text.find('\0');
    if (cut != std::string::npos) {
      dataFile = text.substr(cut + 1);
      text.resize(cut);
    }
  }
  if ((data[0] & 1) != 0) text = "{\\rtf1 " + text;

  const brindale::RepairFacts facts = FactsOf(text, withData ? &dataFile : nullptr);
  const brindale::Repair repair = brindale::RepairTemplate(facts);
  bool fixed = false;
  for (const brindale::RepairNote& note : repair.notes) fixed = fixed || note.fixed;
  if (!fixed) {
    if (repair.text != text) Fail("changed a template it did not repair", text, repair.text);
    return 0;
  }

  const brindale::RepairFacts after = FactsOf(repair.text, withData ? &dataFile : nullptr);
  if (VisibleOutsideDirectives(after) != VisibleOutsideDirectives(facts))
    Fail("changed the visible text", text, repair.text);
  bool unclosedBefore = false;
  bool unclosedAfter = false;
  // Without data no separator is taken out, so every directive is still there.
  const std::string kindsBefore = MarkerKinds(text, unclosedBefore);
  const std::string kindsAfter = MarkerKinds(repair.text, unclosedAfter);
  if (unclosedBefore != unclosedAfter)
    Fail("changed whether a directive is closed", text, repair.text);
  const bool markerBytes = text.find_first_of("\x02\x03") != std::string::npos;
  if (!withData && !markerBytes && kindsBefore != kindsAfter)
    Fail("changed the markers", text, repair.text);
  if (!withData && after.directives.size() != facts.directives.size())
    Fail("changed the number of directives", text, repair.text);

  const brindale::Repair again = brindale::RepairTemplate(after);
  if (again.text != repair.text) Fail("changed its own output", repair.text, again.text);
  for (const brindale::RepairNote& note : again.notes) {
    if (note.fixed) Fail("repaired its own output again", repair.text, note.text);
  }

  // A section it says it moved is sound to the check.
  for (const brindale::SectionFault& fault :
       brindale::FindSectionFaults(after.text, after.directives, after.sections)) {
    for (const brindale::RepairNote& note : repair.notes) {
      if (note.fixed && note.text.rfind("section " + std::to_string(fault.field) + " now", 0) == 0)
        Fail("left a section it moved with a fault", text, repair.text);
    }
  }
  return 0;
}
