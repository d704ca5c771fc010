// Holds an open-file-description lock on a file while it runs a command, the way another program
// that has the file open would, and exits with the command's exit code.
//
//   brindale_lock_holder read|write FILE COMMAND [ARGUMENT...]
//
// 125 when the file cannot be opened or locked, 126 when the command cannot be started.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s read|write FILE COMMAND [ARGUMENT...]\n", argv[0]);
    return 125;
  }
  const bool write = std::string(argv[1]) == "write";
  // Close-on-exec: the command must open the file itself, as a separate program would.
  const int fd = open(argv[2], (write ? O_RDWR : O_RDONLY) | O_CLOEXEC);
  if (fd < 0) {
    std::perror(argv[2]);
    return 125;
  }
  struct flock lock;
  std::memset(&lock, 0, sizeof lock);
  lock.l_type = write ? F_WRLCK : F_RDLCK;
  lock.l_whence = SEEK_SET;
  if (fcntl(fd, F_OFD_SETLK, &lock) != 0) {
    std::perror("lock");
    return 125;
  }
  const pid_t child = fork();
  if (child < 0) return 125;
  if (child == 0) {
    execvp(argv[3], argv + 3);
    std::perror(argv[3]);
    _exit(126);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  close(fd);
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}
