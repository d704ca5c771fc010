// Step-through mode: one Yes/No/Cancel box per non-empty data line.
#include "app/confirm_line.h"

#include "engine/report_engine.h"

namespace brindale {
namespace {

// Lines this long or longer get "..."; only the first kShownBytes bytes are shown.
constexpr std::size_t kEllipsisFrom = 64;
constexpr std::size_t kShownBytes = 128;

}  // namespace

std::string ConfirmLineText(std::int32_t lineNumber, const std::string& lineText) {
  std::string text = "Data string N=" + std::to_string(lineNumber) + ":\r\n    ";
  text.append(lineText, 0, kShownBytes);
  if (lineText.size() >= kEllipsisFrom) text += "...";
  text += "\r\n\r\nContinue processing data file?\r\n(CANCEL - continue mutely)";
  return text;
}

std::int32_t StepThrough::ConfirmLine(std::int32_t lineNumber, const std::string& lineText) {
  if (savedAnswer_ == kAnswerCancel) return kOk;
  if (lineText.empty()) return kOk;
  savedAnswer_ = platform_.ShowMessage(ConfirmLineText(lineNumber, lineText), kBoxYesNoCancel);
  return (savedAnswer_ == kAnswerYes || savedAnswer_ == kAnswerCancel) ? kOk : kErrCancelled;
}

}  // namespace brindale
