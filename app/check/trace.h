// What --trace prints: one line per data line, its number, what the line is and what the merge
// did with it, then what the end of the data did.
#ifndef BRINDALE_APP_CHECK_TRACE_H_
#define BRINDALE_APP_CHECK_TRACE_H_

#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "app/check/template_facts.h"

namespace brindale {

class Trace {
 public:
  // Prints nothing unless enabled; the descriptions are still kept.
  Trace(const TemplateFacts& facts, std::ostream& out, bool enabled)
      : facts_(facts), out_(out), enabled_(enabled) {}

  bool Enabled() const { return enabled_; }
  // Prints the line before, then begins the line of number.
  void StartLine(std::int32_t number);
  // What the line is ("parameter", "record 2", "|DOS:", ...) and, when known before the merge,
  // what it does.
  void SetLabel(std::string label, std::string what = std::string());
  void SetWhat(std::string what) { what_ = std::move(what); }
  // The names of the line's parameters, in order.
  void SetNames(std::vector<std::string> names) { names_ = std::move(names); }
  // Describes a merge step of the current line (or of the end of the data). taken: the sections
  // this step moved out of the template; sectionLeftAt: for each section gone, the line whose
  // step took it.
  void DescribeStep(const MergeStep& step, std::vector<std::int32_t> taken,
                    const std::map<std::int32_t, std::int32_t>& sectionLeftAt);
  // Adds to what the step just described did.
  void AddToStep(std::string note);
  // Prints the last line and what the end of the data did.
  void Finish();

 private:
  void EndLine();

  const TemplateFacts& facts_;
  std::ostream& out_;
  const bool enabled_;
  bool active_ = false;
  std::int32_t number_ = 0;
  std::string label_;
  std::string what_;
  std::vector<std::string> names_;
  std::string finishWhat_;
  bool finished_ = false;  // the last step described was the end of the data
};

}  // namespace brindale

#endif  // BRINDALE_APP_CHECK_TRACE_H_
