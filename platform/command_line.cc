/*
 * Makes one pass from left to right: the outer loop skips separators and starts an item, the inner
 * one copies bytes until a separator outside quotes, so a"b c"d gives the single item ab cd.
 */
#include "platform/command_line.h"

namespace brindale {
namespace {

bool IsSeparator(char c) {
  const unsigned char byte = static_cast<unsigned char>(c);
  return byte >= 1 && byte <= 32;
}

}  // namespace

std::vector<std::string> SplitCommandLine(const std::string& commandLine) {
  std::vector<std::string> items;
  std::size_t i = 0;
  const std::size_t size = commandLine.size();
  while (true) {
    while (i < size && IsSeparator(commandLine[i])) ++i;
    if (i >= size) break;
    std::string item;
    bool quoting = false;
    while (i < size && (quoting || !IsSeparator(commandLine[i]))) {
      if (commandLine[i] != '"') {
        item += commandLine[i++];
      } else if (i + 1 < size && commandLine[i + 1] == '"') {
        // A pair is tested before a lone quote, so three in a row drop two and then toggle.
        i += 2;
      } else {
        quoting = !quoting;
        ++i;
      }
    }
    items.push_back(std::move(item));
  }
  return items;
}

}  // namespace brindale
