// brindale-check: lists what a template holds and what a data file will do to it, using the
// engine's own compiler, reader and merge on a platform that never writes.
#ifndef BRINDALE_APP_CHECK_CHECK_H_
#define BRINDALE_APP_CHECK_CHECK_H_

#include <ostream>
#include <string>
#include <vector>

#include "app/check/check_request.h"
#include "platform/engine_platform.h"

namespace brindale {

extern const char kCheckUsageText[];

// Arguments without the program's name. False with a reason when they are wrong. "-h" or
// "--help" (or "--version") before "--" sets only request.help (request.version).
bool ParseCheckArguments(const std::vector<std::string>& arguments, CheckRequest& request,
                         std::string& reason);

// The listing, the trace and the diagnostics go to out; returns kCheckClean, kCheckWarnings or
// kCheckErrors. request.fixOutput is not looked at: --fix is RunFix's. platform must never
// write (ReadOnlyPlatform). A template that cannot be read is one error line, with the reason
// that request.errorText gives.
int RunCheck(const CheckRequest& request, EnginePlatform& platform, std::ostream& out);

// RunCheck on text as the bytes of request.templateFile, which is not read: the copy --fix has
// just written, checked as this run wrote it even when another run replaces the file meanwhile,
// and held once, not once more as it is read back.
int RunCheckOf(const CheckRequest& request, std::string text, EnginePlatform& platform,
               std::ostream& out);

}  // namespace brindale

#endif  // BRINDALE_APP_CHECK_CHECK_H_
