// brindale-check --fix: a repaired copy of a template that a word processor wrote. Names that
// formatting broke are written as they read, sections are moved to the starts of their rows or
// paragraphs, and field directives are written so that what they drop shows nothing. Every
// other byte stays as it was.
#ifndef BRINDALE_APP_CHECK_REPAIR_H_
#define BRINDALE_APP_CHECK_REPAIR_H_

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "app/check/check_request.h"
#include "app/check/structure.h"
#include "platform/engine_platform.h"
#include "platform/front_end_platform.h"

namespace brindale {

struct RepairNote {
  std::size_t offset = 0;  // in the template as saved
  bool fixed = true;       // false: the place was left alone, and why
  std::string text;
};

struct Repair {
  std::string text;
  std::vector<RepairNote> notes;  // in the order of the template
};

Repair RepairTemplate(const RepairFacts& facts);

// The name a broken parameter name reads as, and the formatting that came between its letters,
// in order. False when it holds a hex escape (the engine keeps such names as written).
bool SplitBrokenName(std::string_view rawName, std::string& name, std::string& formatting);

// Runs the checks without a word of output and hands over what the repair needs; false when the
// template cannot be read.
bool CollectRepairFacts(const CheckRequest& request, EnginePlatform& platform, RepairFacts& facts);

// --fix up to its write: refuses an OUT that is one of the inputs, repairs, replaces OUT through
// system.ReplaceFile and prints one line per repair. True when OUT was written (its check is the
// caller's); false after one error line, with OUT as it was. platform reads the inputs.
// written, when given, receives the bytes written.
bool RunFix(const CheckRequest& request, EnginePlatform& platform, FrontEndPlatform& system,
            std::ostream& out, std::string* written = nullptr);

}  // namespace brindale

#endif  // BRINDALE_APP_CHECK_REPAIR_H_
