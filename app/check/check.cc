// brindale-check's run: the template's facts from the engine's compiler, the checks of the
// template alone, the listing, then the data check with the engine's reader and merge; the
// findings are printed last, sorted by place.
#include "app/check/check.h"

#include <memory>
#include <utility>

#include "app/check/data_check.h"
#include "app/check/diagnostics.h"
#include "app/check/read_only_platform.h"
#include "app/check/repair.h"
#include "app/check/structure.h"
#include "app/check/swapped_inputs.h"
#include "app/check/template_checks.h"
#include "app/check/template_facts.h"
#include "engine/probe.h"

namespace brindale {

const char kCheckUsageText[] =
    "usage: brindale-check [-q] TEMPLATE [DATA] [--trace]\n"
    "       brindale-check [-q] TEMPLATE [DATA] --fix OUT\n"
    "  Lists the directives of TEMPLATE and what is wrong with them; with DATA, checks the data\n"
    "  file against the template; --trace shows what the merge does with every data line.\n"
    "  Reads only: no report is written and no viewer is started. --fix writes a repaired copy\n"
    "  of TEMPLATE to OUT (also --fix=OUT), says what it changed and then checks OUT.\n"
    "  -q, --quiet  leave out the listing of the directives\n"
    "  --           what follows are file names, even when they begin with -\n"
    "  --version    the version; -h, --help this text\n"
    "  Exit code: 0 clean, 1 warnings only, 2 errors, 64 wrong command line (to let warnings\n"
    "  pass a CI step: brindale-check ... || [ $? -eq 1 ]).\n";

bool ParseCheckArguments(const std::vector<std::string>& arguments, CheckRequest& request,
                         std::string& reason) {
  std::vector<std::string> files;
  bool optionsEnd = false;
  auto setFix = [&](const std::string& name) {
    if (name.empty()) {
      reason = "--fix needs the name of the file to write";
      return false;
    }
    if (!request.fixOutput.empty()) {
      reason = "--fix is given twice";
      return false;
    }
    request.fixOutput = name;
    return true;
  };
  // The usage or the version, whatever else the line holds, as long as no "--" came first.
  for (const std::string& argument : arguments) {
    if (argument == "--") break;
    if (argument == "--help" || argument == "-h") request.help = true;
    if (argument == "--version") request.version = true;
  }
  if (request.help || request.version) return true;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // A lone "-" is a file name, as in other tools.
    if (optionsEnd || argument.size() < 2 || argument[0] != '-') {
      files.push_back(argument);
    } else if (argument == "--") {
      optionsEnd = true;
    } else if (argument == "--trace") {
      request.trace = true;
    } else if (argument == "-q" || argument == "--quiet") {
      request.quiet = true;
    } else if (argument.rfind("--fix=", 0) == 0) {
      if (!setFix(argument.substr(6))) return false;
    } else if (argument == "--fix") {
      // "--fix --trace" would name a file "--trace": an option is no name here ("--fix=-x" is).
      const bool named =
          i + 1 < arguments.size() && (arguments[i + 1].size() < 2 || arguments[i + 1][0] != '-');
      if (!setFix(named ? arguments[++i] : std::string())) return false;
    } else {
      reason = "unknown option " + argument;
      return false;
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
  if (request.trace && !request.fixOutput.empty()) {
    reason = "--trace and --fix do not go together";
    return false;
  }
  request.templateFile = files[0];
  if (files.size() == 2) request.dataFile = files[1];
  return true;
}

int RunCheck(const CheckRequest& request, EnginePlatform& platform, std::ostream& out) {
  std::string text;
  if (const int error = ReadWholeFile(platform, request.templateFile, text); error != 0) {
    out << request.templateFile << ": error: cannot read the template file"
        << ReasonOf(request.errorText, error) << "\n";
    return kCheckErrors;
  }
  return RunCheckOf(request, std::move(text), platform, out);
}

int RunCheckOf(const CheckRequest& request, std::string text, EnginePlatform& platform,
               std::ostream& out) {
  if (const std::string_view kind = SavedDocumentKind(text); !kind.empty()) {
    const TextPositions positions(text);
    Diagnostics diagnostics(positions);
    diagnostics.AddTemplateFile(Severity::kError, SavedDocumentText(kind));
    diagnostics.Print(out, request.templateFile, request.dataFile);
    return diagnostics.ExitCode();
  }
  // Only the data check reads the compiled text: without one it would be a second template.
  TemplateFacts facts(request.templateFile, std::move(text), platform, !request.dataFile.empty());
  Diagnostics diagnostics(facts.positions);
  // The findings offer --fix only where --fix repairs, and with data --fix repairs by what the
  // data sets (a parameter no line sets is a separator): so with data they wait for it. Their
  // order stays, since the data's findings before them are all on lines of the data.
  bool templateChecked = false;
  const auto checkTemplate = [&](const RepairFacts* read) {
    facts.fixedByRepair =
        RepairedPlaces(facts, &facts.pageBreaksFixedByRepair, &facts.runsOnFixedByRepair, read);
    CheckTemplate(facts, diagnostics);
    CheckSectionBoundaries(facts, diagnostics);
    CheckPageBreaksRunningOn(facts, diagnostics);
    templateChecked = true;
  };
  const bool withData = !request.dataFile.empty() && !facts.unclosed;
  if (!withData) checkTemplate(nullptr);
  if (!request.quiet) ListDirectives(facts, out);
  std::unique_ptr<DataCheck> data;
  if (withData) {
    data = std::make_unique<DataCheck>(facts, request.dataFile, request.trace, diagnostics, out);
    data->OnRead([&] {
      RepairFacts read;
      AddDataFacts(facts, *data, request.dataFile, platform, read);
      checkTemplate(&read);
    });
    data->Run(platform, request.errorText);
    // A data file that cannot be opened: --fix refuses it anyway.
    if (!templateChecked) checkTemplate(nullptr);
  }
  for (const auto& [name, stripped] : facts.brokenNames) {
    diagnostics.AddAt(facts.directives[facts.params.at(name).front()].anchor, Severity::kWarning,
                      BrokenNameText(name, stripped, data ? data->LineSetting(stripped) : 0));
  }
  diagnostics.Print(out, request.templateFile, request.dataFile);
  return diagnostics.ExitCode();
}

}  // namespace brindale
