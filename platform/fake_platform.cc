/*
 * Simulates a file system and desktop in memory by keeping file contents in one map and open
 * handles in another, tied together by the resolved file name. A file call is matched against any
 * fault armed for its kind, then checks handles, locks and folders, and only then changes bytes or
 * positions. Opening yields an id that the read, write, truncate and end-of-file calls look up
 * until it is closed. Boxes, beeps and program starts just append to public logs and answer from
 * values the test has set beforehand.
 */
#include "platform/fake_platform.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "platform/internal.h"
#include "platform/oem_table.h"

namespace brindale {

FakePlatform::FakePlatform() = default;

// Adding a name again replaces the bytes but keeps the inode and flags, so it stays the same file
// to SameFile. The reference points into a std::map and survives later additions, so a test can
// set flags such as readOnly through it.
FakePlatform::File& FakePlatform::AddFile(const std::string& name, const std::string& bytes) {
  File& file = files_[Resolve(name)];
  file.bytes = bytes;
  if (file.inode == 0) file.inode = nextInode_++;
  return file;
}

void FakePlatform::LinkFile(const std::string& alias, const std::string& name) {
  // The target is resolved now because Resolve follows a single hop: with b linked to a, linking c
  // to b stores a.
  links_[alias] = Resolve(name);
}

bool FakePlatform::HasFile(const std::string& name) const {
  return files_.count(Resolve(name)) != 0;
}

const std::string& FakePlatform::FileBytes(const std::string& name) const {
  // Throws std::out_of_range when the file does not exist.
  return files_.at(Resolve(name)).bytes;
}

void FakePlatform::AddDirectory(const std::string& name) {
  directories_.insert(name);
}

std::string FakePlatform::Resolve(const std::string& name) const {
  const auto link = links_.find(name);
  return link == links_.end() ? name : link->second;
}

void FakePlatform::FailNth(PlatformOp op, int n, bool persistent, int osError, FaultKind kind) {
  // Replaces any earlier fault of this op, even one already firing; n of 0 disarms it.
  faults_[op] = Fault{n, persistent, false, osError, kind};
}

// With n = 3 the countdown goes 3, 2, 1 over two untouched calls, and the third brings it to 0 and
// fires. From then on firing stays set, so a persistent fault is returned each time and a one-shot
// fault never again.
const FakePlatform::Fault* FakePlatform::Inject(PlatformOp op) {
  const auto found = faults_.find(op);
  if (found == faults_.end()) return nullptr;
  Fault& fault = found->second;
  if (fault.firing) {
    if (!fault.persistent) return nullptr;
  } else {
    if (fault.countdown == 0) return nullptr;
    if (--fault.countdown > 0) return nullptr;
    fault.firing = true;
  }
  if (fault.kind == FaultKind::kOutOfMemory) throw std::bad_alloc();
  return &fault;
}

int FakePlatform::InjectError(PlatformOp op) {
  const Fault* fault = Inject(op);
  return fault != nullptr ? fault->osError : 0;
}

std::size_t FakePlatform::Shorten(const Fault* fault, std::size_t size) {
  if (fault == nullptr || fault->kind == FaultKind::kError) return size;
  if (fault->kind == FaultKind::kNothing) return 0;
  // 7 becomes 3, while 1 stays 1 so that a short transfer still makes progress and cannot be
  // mistaken for the end of the file.
  return size <= 1 ? size : size / 2;
}

int FakePlatform::CallCount(PlatformOp op, const std::string& name) const {
  int count = 0;
  for (const Call& call : calls) count += call.op == op && call.name == name;
  return count;
}

// These are the sizes asked for, not stored: a 100-byte write under a writeLimit of 10 is listed
// as 100. Handle calls are logged under the resolved name, so asking by an alias finds none of
// them.
std::vector<std::size_t> FakePlatform::WriteSizes(const std::string& name) const {
  std::vector<std::size_t> sizes;
  for (const Call& call : calls) {
    if (call.op == PlatformOp::kWrite && call.name == name) sizes.push_back(call.size);
  }
  return sizes;
}

int FakePlatform::OpenFile(const std::string& name, FileMode mode, FileId* file, FileKey* key) {
  // Logged before the fault check, so failed opens count too, and under the name as given rather
  // than the resolved one.
  calls.push_back({PlatformOp::kOpen, name, 0});
  if (const int error = InjectError(PlatformOp::kOpen); error != 0) return error;
  const std::string real = Resolve(name);
  if (directories_.count(real) != 0) return EISDIR;
  const bool report = mode == FileMode::kReport;
  auto found = files_.find(real);
  if (found == files_.end()) {
    if (!report) return ENOENT;
    // A report in a missing folder cannot be created.
    const std::size_t slash = real.find_last_of("/\\");
    // For "out/r.txt" the folder "out" must have been added; a name without a slash needs no
    // folder.
    if (slash != std::string::npos && directories_.count(real.substr(0, slash)) == 0) {
      return ENOENT;
    }
    found = files_.emplace(real, File{std::string(), false, false, nextInode_++}).first;
  }
  const File& target = found->second;
  if (target.lockedElsewhere) return EAGAIN;
  if (report && target.readOnly) return EACCES;
  // Others may only read: a second open of a file that is open for writing, or a write open of
  // a file open at all, conflicts.
  for (const auto& [id, state] : open_) {
    if (state.name == real && (report || state.writable)) return EAGAIN;
  }
  // Ids are not reused, so a closed handle gets EBADF instead of reaching a newer file.
  const FileId id = nextId_++;
  open_[id] = OpenState{real, 0, report};
  *file = id;
  *key = FileKey{true, 1, target.inode};
  return 0;
}

int FakePlatform::TruncateFile(FileId file) {
  const auto found = open_.find(file);
  calls.push_back({PlatformOp::kTruncate, found == open_.end() ? "" : found->second.name, 0});
  if (const int error = InjectError(PlatformOp::kTruncate); error != 0) return error;
  if (found == open_.end()) return EBADF;
  files_[found->second.name].bytes.clear();
  // Without the rewind the next write would start beyond the end of the emptied string, where
  // replace throws.
  found->second.position = 0;
  return 0;
}

int FakePlatform::ReadFile(FileId file, char* buffer, std::size_t size, std::size_t* got) {
  *got = 0;
  const auto found = open_.find(file);
  calls.push_back({PlatformOp::kRead, found == open_.end() ? "" : found->second.name, size});
  const Fault* fault = Inject(PlatformOp::kRead);
  if (fault != nullptr && fault->kind == FaultKind::kError) return fault->osError;
  if (found == open_.end()) return EBADF;
  const std::string& bytes = files_[found->second.name].bytes;
  // The inner min keeps the unsigned subtraction from wrapping if the bytes were replaced by fewer
  // while the file was open. With 10 bytes, position 4 and size 100, n is 6; a readLimit of 4
  // makes it 4, and a kShort fault then 2.
  std::size_t n = std::min(size, bytes.size() - std::min(bytes.size(), found->second.position));
  if (readLimit != 0) n = std::min(n, readLimit);
  n = Shorten(fault, n);
  // Only consecutive empty reads count, since any delivered byte resets the counter; at the
  // default limit the 1001st fails.
  if (n == 0 && ++found->second.zeroReads > zeroReadLimit) return EIO;
  if (n > 0) found->second.zeroReads = 0;
  if (n > 0) std::memcpy(buffer, bytes.data() + found->second.position, n);
  found->second.position += n;
  *got = n;
  return 0;
}

int FakePlatform::WriteFile(FileId file, const char* data, std::size_t size, std::size_t* written) {
  *written = 0;
  const auto found = open_.find(file);
  const std::string name = found == open_.end() ? "" : found->second.name;
  const Fault* fault = Inject(PlatformOp::kWrite);
  if (fault != nullptr && fault->kind == FaultKind::kError) {
    // The prefix keeps failed writes out of WriteSizes and CallCount, which compare whole names.
    calls.push_back({PlatformOp::kWrite, "(failed) " + name, size});
    return fault->osError;
  }
  calls.push_back({PlatformOp::kWrite, name, size});
  if (found == open_.end() || !found->second.writable) return EBADF;
  std::size_t n = size;
  if (writeLimit != 0) n = std::min(n, writeLimit);
  n = Shorten(fault, n);
  std::string& bytes = files_[name].bytes;
  // Overwrites what lies at the position and grows the string past its end: 3 bytes at position 4
  // of a 6-byte file leave 7 bytes.
  bytes.replace(found->second.position, n, data, n);
  found->second.position += n;
  *written = n;
  return 0;
}

// A file of 10 bytes stating 4096 never reports its end, because reads stop moving the position at
// 10; a reader has to stop on an empty read.
int FakePlatform::AtEnd(FileId file, bool* atEnd) {
  const auto found = open_.find(file);
  calls.push_back({PlatformOp::kAtEnd, found == open_.end() ? "" : found->second.name, 0});
  if (const int error = InjectError(PlatformOp::kAtEnd); error != 0) return error;
  if (found == open_.end()) return EBADF;
  const File& target = files_[found->second.name];
  // As the POSIX layer does: before the stated size it is not the end; from there on only the
  // bytes tell, as its probing read does.
  const std::size_t position = found->second.position;
  *atEnd = (target.statedSize < 0 || position >= static_cast<std::size_t>(target.statedSize)) &&
           position >= target.bytes.size();
  return 0;
}

int FakePlatform::FileSize(FileId file, std::uint64_t* size) {
  const auto found = open_.find(file);
  if (found == open_.end()) return EBADF;
  const File& target = files_[found->second.name];
  *size = target.statedSize >= 0 ? static_cast<std::uint64_t>(target.statedSize)
                                 : static_cast<std::uint64_t>(target.bytes.size());
  return 0;
}

int FakePlatform::CloseFile(FileId file) {
  const auto found = open_.find(file);
  calls.push_back({PlatformOp::kClose, found == open_.end() ? "" : found->second.name, 0});
  if (found == open_.end()) return EBADF;
  open_.erase(found);  // closed even when the close reports a failure
  return InjectError(PlatformOp::kClose);
}

int FakePlatform::ReplaceFile(const std::string& name, std::string_view bytes) {
  calls.push_back({PlatformOp::kReplace, name, bytes.size()});
  // Returning before the map is touched leaves the old bytes whole, as a failed replacement must.
  if (const int error = InjectError(PlatformOp::kReplace); error != 0) return error;
  const std::string real = Resolve(name);
  if (directories_.count(real) != 0) return EISDIR;
  const auto found = files_.find(real);
  if (found == files_.end()) {
    const std::size_t slash = real.find_last_of("/\\");
    if (slash != std::string::npos && directories_.count(real.substr(0, slash)) == 0) {
      return ENOENT;
    }
  } else {
    if (found->second.lockedElsewhere) return EAGAIN;
    if (found->second.readOnly) return EACCES;
    for (const auto& [id, state] : open_) {
      // Any open handle refuses the replacement, even one that only reads.
      if (state.name == real) return EAGAIN;
    }
  }
  File& file = files_[real];
  file.bytes.assign(bytes.data(), bytes.size());
  // A FileKey taken before the replacement no longer matches this file.
  file.inode = nextInode_++;
  return 0;
}

int FakePlatform::ShowMessage(const std::string& text, int flags) {
  boxes.push_back({text, flags});
  if (flags != kBoxYesNoCancel) return 1;
  if (boxAnswers.empty()) return 0;
  const int answer = boxAnswers.front();
  boxAnswers.pop_front();
  return answer;
}

void FakePlatform::Beep(int flags) {
  beeps.push_back(flags);
}

int FakePlatform::StartProgram(const std::string& program, const std::string& argument,
                               int* osError) {
  starts.push_back({program, argument});
  // The offset keeps the two numbers apart: a startResult of 2 gives error 1002, so a test can
  // tell which one was passed on.
  if (osError != nullptr) *osError = startResult < kStartedOk ? 1000 + startResult : 0;
  return startResult;
}

std::string FakePlatform::FallbackViewerPath() {
  if (!fallbackViewer.empty()) return fallbackViewer;
  std::vector<std::string> entries;
  for (const auto& [key, value] : environment) entries.push_back(key + "=" + value);
  std::vector<const char*> pointers;
  // Pointers are taken only once entries is complete, since a growing vector moves its strings and
  // would leave earlier pointers dangling.
  for (const std::string& entry : entries) pointers.push_back(entry.c_str());
  pointers.push_back(nullptr);
  return WordPadFallback(FindEnvEntry(pointers.data(), "ProgramFiles"));
}

bool FakePlatform::FileExists(const std::string& path) {
  if (directories_.count(path) != 0) return false;
  return existingPaths.count(path) != 0 || files_.count(Resolve(path)) != 0;
}

void FakePlatform::OemToAnsi(char* bytes, std::size_t size) {
  OemToAnsiByTable(bytes, size);
}

void FakePlatform::FatalExit(int code, std::string_view text) {
  fatalCode = code;
  // Copied, because the view need not outlive the call.
  fatalText = std::string(text);
}

}  // namespace brindale
