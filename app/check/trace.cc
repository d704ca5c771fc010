// A trace line is printed when the next line starts, since the merge step that completes it
// comes after the line callback that begins it.
#include "app/check/trace.h"

#include <algorithm>
#include <set>

#include "app/check/diagnostics.h"

namespace brindale {

void Trace::StartLine(std::int32_t number) {
  EndLine();
  active_ = true;
  number_ = number;
}

void Trace::SetLabel(std::string label, std::string what) {
  label_ = std::move(label);
  what_ = std::move(what);
}

void Trace::EndLine() {
  if (!active_) return;
  if (enabled_) {
    const std::string number = std::to_string(number_);
    // The number is right-aligned in seven columns, so 42 gets five spaces before it; a longer
    // number is printed whole and pushes the rest of the line to the right.
    out_ << std::string(number.size() < 7 ? 7 - number.size() : 0, ' ') << number << "  " << label_;
    if (!what_.empty()) {
      // Descriptions line up after eleven columns of label: "record 2" has eight characters and
      // gets three spaces. A longer label still gets one space, so that the two texts never run
      // together.
      out_ << std::string(label_.size() < 11 ? 11 - label_.size() : 1, ' ') << what_;
    }
    out_ << "\n";
  }
  // The texts are dropped even when tracing is off, so that a later line without a description or
  // names of its own cannot show these.
  active_ = false;
  label_.clear();
  what_.clear();
  names_.clear();
}

void Trace::Finish() {
  EndLine();
  // The dash stands in the seventh column, where the last digit of a line number would be.
  // finishWhat_ is not cleared, so a second call would print it again.
  if (enabled_ && !finishWhat_.empty()) out_ << "      -  " << finishWhat_ << "\n";
}

void Trace::AddToStep(std::string note) {
  // The last data line is still unprinted when the end of the data is described, and what_ belongs
  // to that line; a note on the end must not land there.
  std::string& what = finished_ ? finishWhat_ : what_;
  what += "; " + note;
}

// Works out first where the head went and which sections went with it, then words the step by its
// kind. It reads names_, so SetNames has to come first for the line, and a kParameter step needs
// at least one name.
void Trace::DescribeStep(const MergeStep& step, std::vector<std::int32_t> taken,
                         const std::map<std::int32_t, std::int32_t>& sectionLeftAt) {
  finished_ = step.kind == MergeStep::Kind::kFinish;
  const std::string& compiled = facts_.inspected.compiled;
  // Where the head now stands, and the sections it took along.
  std::string to = "moved the rest of the template";
  // A head at the end of the compiled template has no field number to read; the text set above
  // covers that case.
  if (step.headTo < compiled.size()) {
    const std::int32_t at = FieldNumberAt(compiled, step.headTo);
    // A taken section in which the head now stands is named once, as the place, and leaves the
    // list: taken {1, 2} with the head in 2 gives "into section 2, to its closing marker (section
    // 1 with it)".
    const auto inside = std::find(taken.begin(), taken.end(), at);
    if (at == 0) {
      to = "moved the template head to a 0x02 byte";
    } else if (inside != taken.end()) {
      taken.erase(inside);
      to = "moved the template head into section " + std::to_string(at) + ", to its closing marker";
    } else {
      to = "moved the template head to section " + std::to_string(at);
    }
  }
  if (!taken.empty()) {
    to += taken.size() == 1 ? " (section " : " (sections ";
    for (std::size_t i = 0; i < taken.size(); ++i) {
      to += (i == 0 ? "" : ", ") + std::to_string(taken[i]);
    }
    to += " with it)";
  }
  const std::string name = names_.empty() ? std::string() : ShownName(names_[0]);
  switch (step.kind) {
    case MergeStep::Kind::kParameter:
      // A value that moved no head and met no waiting text was only stored; facts_.params then
      // tells a name the template holds somewhere from one it does not hold at all.
      if (step.headTo > step.headFrom) {
        what_ = "set " + name + ", " + to;
      } else if (step.nameWaiting) {
        what_ = "set " + name + " in the text waiting to be written";
      } else {
        what_ = "stored " + name +
                (facts_.params.count(names_[0]) != 0 ? "; the rest of the template does not hold it"
                                                     : "; the template does not hold it");
      }
      break;
    case MergeStep::Kind::kRecord: {
      // A name repeated in the line counts once: A, A and B, of which only A belongs to this
      // section, give "1 of 2 fields filled".
      const std::set<std::string> distinct(names_.begin(), names_.end());
      std::size_t filled = 0;
      for (const std::string& plain : distinct) {
        const auto in = facts_.paramSections.find(plain);
        if (in != facts_.paramSections.end() && in->second.count(step.fieldNumber) != 0) ++filled;
      }
      std::string what = step.headTo > step.headFrom ? to + ", " : std::string();
      what += "appended section " + std::to_string(step.fieldNumber);
      if (distinct.empty()) {
        what_ = what + " (no fields: an unfilled copy)";
        break;
      }
      what_ = what + " (" +
              (filled == distinct.size()
                   ? std::to_string(filled)
                   : std::to_string(filled) + " of " + std::to_string(distinct.size())) +
              (distinct.size() == 1 ? " field filled)" : " fields filled)");
      break;
    }
    case MergeStep::Kind::kIgnoredRecord: {
      const auto left = sectionLeftAt.find(step.fieldNumber);
      what_ = left != sectionLeftAt.end()
                  ? "ignored: section " + std::to_string(step.fieldNumber) +
                        " left the template at line " + std::to_string(left->second)
                  : "ignored: no section " + std::to_string(step.fieldNumber);
      break;
    }
    case MergeStep::Kind::kFinish:
      finishWhat_ = std::string(step.headTo > step.headFrom
                                    ? "end of data: moved the rest of the template, filled the "
                                      "stored parameters and wrote it"
                                    : "end of data: wrote the text waiting to be written") +
                    (facts_.fields.empty() ? "" : ", without the bodies of sections left in it");
      break;
  }
}

}  // namespace brindale
