// Runs a command on a new pseudo-terminal that becomes its controlling terminal, types the bytes
// of an input file into it, copies everything the command shows to standard output and exits with
// the command's exit code. It lets the step-through box be answered without a person.
//
//   brindale_pty_run INPUT_FILE COMMAND [ARGUMENT...]
//
// 125 when the terminal cannot be set up, 126 when the command cannot be started.
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s INPUT_FILE COMMAND [ARGUMENT...]\n", argv[0]);
    return 125;
  }
  std::ifstream inputFile(argv[1], std::ios::binary);
  std::ostringstream inputText;
  inputText << inputFile.rdbuf();
  const std::string input = inputText.str();

  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return 125;
  const char* slaveName = ptsname(master);
  if (slaveName == nullptr) return 125;
  const std::string slavePath = slaveName;

  const pid_t child = fork();
  if (child < 0) return 125;
  if (child == 0) {
    // A new session without a terminal; the first terminal it opens becomes its own.
    setsid();
    const int slave = open(slavePath.c_str(), O_RDWR);
    if (slave < 0) _exit(125);
    for (int fd = 0; fd <= 2; ++fd) dup2(slave, fd);
    if (slave > 2) close(slave);
    close(master);
    execvp(argv[2], argv + 2);
    std::perror(argv[2]);
    _exit(126);
  }
  // A command that keeps asking must not hang the test run.
  alarm(30);
  // The terminal queues what is typed until the command reads it.
  std::size_t done = 0;
  while (done < input.size()) {
    const ssize_t n = write(master, input.data() + done, input.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  // Read until the command has closed the terminal (EIO on Linux, 0 elsewhere).
  char buffer[4096];
  while (true) {
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    fwrite(buffer, 1, static_cast<std::size_t>(n), stdout);
  }
  std::fflush(stdout);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}
