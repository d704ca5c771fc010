// Helpers that the platform implementations share; not for the engine or the front end.
#ifndef BRINDALE_PLATFORM_INTERNAL_H_
#define BRINDALE_PLATFORM_INTERNAL_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace brindale {

// A box's text as a console shows it: "Brindale: " first, CR LF and lone CR as LF, one LF at
// the end. The POSIX build and the Windows console twin both write this.
std::string RenderBoxText(const std::string& text);

// The Windows viewer fallback: WordPad under the ProgramFiles folder, or empty when that value is
// one byte or shorter.
std::string WordPadFallback(const std::string& programFiles);

// Environment lookup over "NAME=value" entries, names compared without regard to ASCII case.
std::string FindEnvEntry(const char* const* entries, const std::string& name);

}  // namespace brindale

#endif  // BRINDALE_PLATFORM_INTERNAL_H_
