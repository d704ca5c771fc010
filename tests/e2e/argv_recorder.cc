// A viewer that records how it was started: its argument count, its arguments from argv[0] on,
// and the descriptors above 2 that it was given, one a line, into argv.txt beside its own file.
// A compiled program, since a script's $0 is the script's path whatever argv[0] was.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  char self[4096];
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) return 1;
  std::string folder(self, static_cast<std::size_t>(length));
  folder.erase(folder.rfind('/'));
  std::string record = std::to_string(argc) + "\n";
  for (int i = 0; i < argc; ++i) record += std::string(argv[i]) + "\n";
  for (int fd = 3; fd < 256; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0) record += "descriptor " + std::to_string(fd) + "\n";
  }
  const std::string part = folder + "/argv.txt.part";
  std::FILE* out = std::fopen(part.c_str(), "wb");
  if (out == nullptr) return 1;
  std::fwrite(record.data(), 1, record.size(), out);
  if (std::fclose(out) != 0) return 1;
  return std::rename(part.c_str(), (folder + "/argv.txt").c_str()) == 0 ? 0 : 1;
}
