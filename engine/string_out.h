// The sink that appends to a string, for the functions that write through any Append sink (a
// string, a block writer, a counter).
#ifndef BRINDALE_ENGINE_STRING_OUT_H_
#define BRINDALE_ENGINE_STRING_OUT_H_

#include <cstddef>
#include <string>

namespace brindale {

struct StringOut {
  std::string& text;
  void Append(const char* data, std::size_t size) { text.append(data, size); }
};

}  // namespace brindale

#endif  // BRINDALE_ENGINE_STRING_OUT_H_
