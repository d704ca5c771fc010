// What only the front end needs of the operating system: message boxes and their sound, the
// viewer (its paths, the file test and its start) and the end of the process. The engine never
// sees this interface; its files, fonts and clock are EnginePlatform's.
#ifndef BRINDALE_PLATFORM_FRONT_END_PLATFORM_H_
#define BRINDALE_PLATFORM_FRONT_END_PLATFORM_H_

#include <string>
#include <string_view>

namespace brindale {

// Message box flags and answers, as the Windows box takes and returns them.
inline constexpr int kBoxError = 0x10;        // error icon, one OK button
inline constexpr int kBoxYesNoCancel = 0x03;  // Yes, No, Cancel; no icon
inline constexpr int kAnswerYes = 6;
inline constexpr int kAnswerNo = 7;
inline constexpr int kAnswerCancel = 2;

// A program start that returns this or more succeeded; 0 to 31 are start errors.
inline constexpr int kStartedOk = 32;

class FrontEndPlatform {
 public:
  virtual ~FrontEndPlatform() = default;

  // Shows a modal box captioned "Brindale" and returns the answer (0 when it cannot be shown).
  virtual int ShowMessage(const std::string& text, int flags) = 0;
  // The system's sound for a box of the given flags.
  virtual void Beep(int flags) = 0;

  // Starts program with the one argument, without waiting. Returns kStartedOk or more on
  // success, else a start error from 0 to 31 in the Windows numbering; then *osError, when
  // given, is the system's error number for ErrorText.
  virtual int StartProgram(const std::string& program, const std::string& argument,
                           int* osError = nullptr) = 0;
  // The viewer used when the command line names none.
  virtual std::string DefaultViewerPath() = 0;
  // The viewer used when the chosen one is not a file (on Windows it depends on the environment);
  // empty to keep the chosen one.
  virtual std::string FallbackViewerPath() = 0;
  // True when path names an existing entry that is not a directory.
  virtual bool FileExists(const std::string& path) = 0;

  // Replaces the file name with bytes in one step, so that it holds either its old bytes or all
  // the new ones, even when the run is killed: a new file of a random name is created
  // exclusively in the same folder, written, flushed to disk and renamed over name. A link is
  // written through to its final target, dangling or not, and stays a link. Refused before
  // anything is made wherever brindale would refuse name as its report: a folder that does not
  // exist, a folder, anything but a regular file (a pipe, a device, a terminal), a read-only
  // file (also for root), a file someone else may not let us write or holds open. An existing
  // file keeps its mode and, where the user may give it, its owner and group. Returns 0, or an
  // error number for ErrorText; a failed call leaves nothing of its own behind.
  virtual int ReplaceFile(const std::string& name, std::string_view bytes) = 0;

  // The system's reason for an error number of this platform's file calls or program start,
  // one line.
  virtual std::string ErrorText(int osError) = 0;
  // One more line after the message just shown, where messages go to standard error; a message
  // box takes none, since its text is the one that callers know.
  virtual void ShowCause(const std::string& line) = 0;

  // The error sound and text as an error box gives them, then the end of the process with code.
  // Also the way out of memory exhaustion, so the POSIX one allocates nothing. Real platforms
  // never return; the fake records the call and returns, so callers must still unwind.
  virtual void FatalExit(int code, std::string_view text) = 0;
};

// The real one of this build (on Windows the one with message boxes).
FrontEndPlatform& RealFrontEndPlatform();

// Once, first thing in main, before any file is opened: readies the process (see each
// implementation) and has an exception that escapes, or on Windows a crash, end in onCrash,
// which must end the process (through FatalExit).
void PrepareProcess(void (*onCrash)());

// Standard output written byte for byte: no CR added before LF (Windows' text mode).
void UseBinaryStandardOutput();

// std::cout and std::cerr of a program that writes UTF-8 (brindale-check): on a Windows console
// they are written as UTF-16, which it shows whatever its code page; to a file or a pipe, and
// on POSIX, byte for byte.
void UseUtf8ConsoleOutput();

}  // namespace brindale

#endif  // BRINDALE_PLATFORM_FRONT_END_PLATFORM_H_
