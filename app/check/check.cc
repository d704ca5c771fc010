// brindale-check's run: the template's facts from the engine's compiler, the checks of the
// template alone, the listing, then the data check with the engine's reader and merge; the
// findings are printed last, sorted by place.
#include "app/check/check.h"

#include <memory>

#include "app/check/data_check.h"
#include "app/check/diagnostics.h"
#include "app/check/template_checks.h"
#include "app/check/template_facts.h"
#include "engine/inspect.h"

namespace brindale {

const char kCheckUsageText[] =
    "usage: brindale-check TEMPLATE [DATA] [--trace]\n"
    "  Lists the directives of TEMPLATE and what is wrong with them; with DATA, checks the data\n"
    "  file against the template; --trace shows what the merge does with every data line.\n"
    "  Reads only: no report is written and no viewer is started.\n"
    "  Exit code: 0 clean, 1 warnings, 2 errors, 64 wrong command line.\n";

namespace {

bool ReadWhole(Platform& platform, const std::string& fileName, std::string& text) {
  FileId file = kNoFile;
  FileKey key;
  if (platform.OpenFile(fileName, FileMode::kReadExisting, &file, &key) != 0) return false;
  char block[kFileBlockSize];
  bool ok = true;
  while (true) {
    bool atEnd = false;
    if (platform.AtEnd(file, &atEnd) != 0) {
      ok = false;
      break;
    }
    if (atEnd) break;
    std::size_t got = 0;
    if (platform.ReadFile(file, block, sizeof block, &got) != 0) {
      ok = false;
      break;
    }
    if (got == 0) break;
    text.append(block, got);
  }
  platform.CloseFile(file);
  return ok;
}

}  // namespace

bool ParseCheckArguments(const std::vector<std::string>& arguments, CheckRequest& request,
                         std::string& reason) {
  std::vector<std::string> files;
  for (const std::string& argument : arguments) {
    if (argument == "--trace") {
      request.trace = true;
    } else if (argument.size() > 1 && argument[0] == '-') {
      reason = "unknown option " + argument;
      return false;
    } else {
      files.push_back(argument);
    }
  }
  if (files.empty() || files.size() > 2) {
    reason = files.empty() ? "no template named" : "too many files named";
    return false;
  }
  if (request.trace && files.size() < 2) {
    reason = "--trace needs a data file";
    return false;
  }
  request.templateFile = files[0];
  if (files.size() == 2) request.dataFile = files[1];
  return true;
}

int RunCheck(const CheckRequest& request, Platform& platform, std::ostream& out) {
  std::string text;
  if (!ReadWhole(platform, request.templateFile, text)) {
    out << request.templateFile << ": error: cannot read the template file\n";
    return kCheckErrors;
  }
  const TemplateFacts facts(request.templateFile, std::move(text), platform);
  Diagnostics diagnostics(facts.positions);
  CheckTemplate(facts, diagnostics);
  ListDirectives(facts, out);
  std::unique_ptr<DataCheck> data;
  if (!request.dataFile.empty() && !facts.unclosed) {
    data = std::make_unique<DataCheck>(facts, request.dataFile, request.trace, diagnostics, out);
    data->Run(platform);
  }
  for (const auto& [name, stripped] : facts.brokenNames) {
    diagnostics.AddAt(facts.directives[facts.params.at(name).front()].anchor, Severity::kWarning,
                      BrokenNameText(name, stripped, data ? data->LineSetting(stripped) : 0));
  }
  diagnostics.Print(out, request.templateFile, request.dataFile);
  return diagnostics.ExitCode();
}

}  // namespace brindale
