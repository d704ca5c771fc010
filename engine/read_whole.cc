#include "engine/read_whole.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <new>

#include "engine/limits.h"

namespace brindale {
namespace {

// Memory for the text is asked for ahead of the reads, so that a large file is not copied
// again and again as it grows block by block. The size the system states is only a hint (files
// of /sys state 4096 and hold less, /proc files 0, a damaged file anything), so at most this many
// times what has arrived is asked for: a file stating gigabytes costs a small run little.
// Growing by this factor copies a large file about once in all.
constexpr std::size_t kReadAheadFactor = 16;

// Where the stated size promises more text, makes room for up to kReadAheadFactor times the
// text so far (never past the stated size) and room bytes more; where it promises nothing
// more, the string's own growth takes over.
void ReserveAhead(std::string& text, std::uint64_t stated, std::size_t room) {
  if (text.capacity() - text.size() >= kFileBlockSize + room) return;
  const std::uint64_t bound =
      static_cast<std::uint64_t>(std::max(text.size(), kFileBlockSize)) * kReadAheadFactor;
  const std::uint64_t target = std::min(stated, bound);
  if (target <= text.size()) return;
  try {
    text.reserve(static_cast<std::size_t>(target) + room);
  } catch (const std::bad_alloc&) {
    // Only a hint: the blocks are read all the same.
  }
}

}  // namespace

WholeRead ReadWhole(EnginePlatform& platform, FileId file, std::string& text, std::size_t room) {
  WholeRead result;
  std::uint64_t stated = 0;
  if (platform.FileSize(file, &stated) != 0) stated = 0;
  std::array<char, kFileBlockSize> block;
  while (true) {
    bool atEnd = false;
    if ((result.endTestError = platform.AtEnd(file, &atEnd)) != 0 || atEnd) return result;
    ReserveAhead(text, stated, room);
    std::size_t got = 0;
    if ((result.readError = platform.ReadFile(file, block.data(), block.size(), &got)) != 0) {
      return result;
    }
    text.append(block.data(), got);
    if (got == 0) return result;
  }
}

}  // namespace brindale
