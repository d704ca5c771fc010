// Step-through mode: one Yes/No/Cancel box per non-empty data line.
#include "app/confirm_line.h"

#include "engine/report_engine.h"
#include "platform/platform.h"

namespace brindale {
namespace {

// Lines this long or longer get "..."; only the first kShownBytes bytes are shown.
constexpr std::size_t kEllipsisFrom = 64;
constexpr std::size_t kShownBytes = 128;

std::int32_t gSavedAnswer = 0;

}  // namespace

std::string ConfirmLineText(std::int32_t lineNumber, const std::string& lineText) {
  std::string text = "Data string N=" + std::to_string(lineNumber) + ":\r\n    ";
  text.append(lineText, 0, kShownBytes);
  if (lineText.size() >= kEllipsisFrom) text += "...";
  text += "\r\n\r\nContinue processing data file?\r\n(CANCEL - continue mutely)";
  return text;
}

std::int32_t ConfirmLine(std::int32_t lineNumber, const std::string& lineText, Platform& platform) {
  if (gSavedAnswer == kAnswerCancel) return kOk;
  if (lineText.empty()) return kOk;
  gSavedAnswer = platform.ShowMessage(ConfirmLineText(lineNumber, lineText), kBoxYesNoCancel);
  return (gSavedAnswer == kAnswerYes || gSavedAnswer == kAnswerCancel) ? kOk : kErrCancelled;
}

std::int32_t SavedAnswer() {
  return gSavedAnswer;
}

void ResetSavedAnswer() {
  gSavedAnswer = 0;
}

}  // namespace brindale
