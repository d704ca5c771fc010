// Splitting a Windows command line into its items. Pure, so its rules are tested on every build.
#ifndef BRINDALE_PLATFORM_COMMAND_LINE_H_
#define BRINDALE_PLATFORM_COMMAND_LINE_H_

#include <string>
#include <vector>

namespace brindale {

// Every item of commandLine, the program's own name first. Bytes 1 to 32 outside double quotes
// separate items. A double quote switches quoting on or off and is not kept; two in a row are
// dropped and leave quoting as it was, and written alone they are an empty item. There are no
// backslash escapes.
std::vector<std::string> SplitCommandLine(const std::string& commandLine);

}  // namespace brindale

#endif  // BRINDALE_PLATFORM_COMMAND_LINE_H_
