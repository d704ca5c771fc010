// An open file read to its end in blocks, into memory asked for ahead from the size the system
// states: the template of a run, and any file a tool reads as the engine reads its template.
#ifndef BRINDALE_ENGINE_READ_WHOLE_H_
#define BRINDALE_ENGINE_READ_WHOLE_H_

#include <string>

#include "platform/engine_platform.h"

namespace brindale {

// How the reading ended: both 0 when the end was reached, else the platform's error number of
// the end test or of the read that failed (text then holds what was read before).
struct WholeRead {
  int endTestError = 0;
  int readError = 0;
  bool Complete() const { return endTestError == 0 && readError == 0; }
};

// Appends the rest of file to text. room more bytes are asked for beyond the stated size, for a
// caller that writes into the text's own memory.
WholeRead ReadWhole(EnginePlatform& platform, FileId file, std::string& text, std::size_t room = 0);

}  // namespace brindale

#endif  // BRINDALE_ENGINE_READ_WHOLE_H_
