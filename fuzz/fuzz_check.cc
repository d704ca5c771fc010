// The whole of brindale-check on an arbitrary template and data file. The first byte's low bit
// puts "{\rtf1 " before the template, its second bit asks for --trace; the text after the first
// 0x00 byte is the data file (none without one). Aborts when the check
// - ends with a code other than 0, 1 or 2, or one its last line's counts do not give;
// - offers --fix for a place where --fix makes no repair, or for a change it makes nowhere.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>

#include "app/check/check.h"
#include "app/check/repair.h"
#include "app/check/text_positions.h"
#include "platform/fake_platform.h"

namespace {

constexpr std::size_t kMaxInput = 16 * 1024;

// Report text is dropped, as the checker's own platform drops it.
class DroppingFake : public brindale::FakePlatform {
 public:
  int WriteFile(brindale::FileId, const char*, std::size_t size, std::size_t* written) override {
    *written = size;
    return 0;
  }
};

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

[[noreturn]] void Fail(const char* what, const std::string& output) {
  std::fprintf(stderr, "brindale-check %s\n%s", what, output.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0 || size > kMaxInput) return 0;
  std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::string dataFile;
  const std::size_t cut = text.find('\0');
  const bool withData = cut != std::string::npos;
  if (withData) {
    dataFile = text.substr(cut + 1);
    text.resize(cut);
  }
  if ((data[0] & 1) != 0) text = "{\\rtf1 " + text;

  DroppingFake fake;
  fake.AddFile("t", text);
  brindale::CheckRequest request;
  request.templateFile = "t";
  if (withData) {
    fake.AddFile("d", dataFile);
    request.dataFile = "d";
    request.trace = (data[0] & 2) != 0;
  }
  std::ostringstream out;
  const int code = brindale::RunCheck(request, fake, out);
  const std::string output = out.str();
  if (code < 0 || code > 2) Fail("ended with a code out of range", output);
  const std::size_t last = output.rfind('\n', output.size() >= 2 ? output.size() - 2 : 0);
  const std::string summary = output.substr(last == std::string::npos ? 0 : last + 1);
  unsigned long errors = 0;
  unsigned long warnings = 0;
  if (std::sscanf(summary.c_str(), "%lu error%*[s,] %lu warning", &errors, &warnings) == 2) {
    const int expected = errors != 0 ? 2 : warnings != 0 ? 1 : 0;
    if (code != expected) Fail("ended with a code its counts do not give", output);
  }

  // Every place the check offers --fix for is one the repair repairs.
  brindale::RepairFacts facts;
  if (!brindale::CollectRepairFacts(request, fake, facts)) return 0;
  const brindale::Repair repair = brindale::RepairTemplate(facts);
  const brindale::TextPositions positions(facts.text);
  std::set<std::string> fixedPlaces;
  bool rewritesAName = false;
  for (const brindale::RepairNote& note : repair.notes) {
    rewritesAName = rewritesAName ||
                    (note.fixed &&
                     note.text.find("is written as the data line spells it") != std::string::npos);
    if (note.fixed)
      fixedPlaces.insert("t:" + std::to_string(positions.Line(note.offset)) + ":" +
                         std::to_string(positions.Column(note.offset)) + ":");
  }
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) {
    const bool offers = EndsWith(line,
                                 "(--fix moves its field directives to the starts of the rows "
                                 "or paragraphs)") ||
                        EndsWith(line,
                                 "(--fix writes the directive so that it drops nothing that "
                                 "shows)");
    // Offers for the document as a whole: the repair must make that change somewhere.
    if (EndsWith(line,
                 "(--fix takes \\sbknone out of the document's first part, where it shows "
                 "nothing)") &&
        repair.runsOnWord == brindale::kNone)
      Fail("offers --fix for running on where it takes none out", output);
    if (EndsWith(line,
                 "(--fix writes the page break as a page break at the paragraph's start, "
                 "which the lines do not repeat)") &&
        repair.pageBreakUnits.empty())
      Fail("offers --fix for a page break where it writes none", output);
    if (EndsWith(line, "brindale-check --fix OUT rewrites the name as the data spells it") &&
        !rewritesAName)
      Fail("offers --fix for a name it does not rewrite", output);
    if (!offers || line.rfind("t:", 0) != 0) continue;
    const std::size_t end = line.find(": ");
    if (end == std::string::npos || fixedPlaces.count(line.substr(0, end + 1)) == 0)
      Fail("offers --fix where it repairs nothing", output);
  }
  return 0;
}
