#ifndef BRINDALE_PLATFORM_OEM_TABLE_H_
#define BRINDALE_PLATFORM_OEM_TABLE_H_

#include <array>
#include <cstddef>
#include <cstdint>

namespace brindale {

// Index: an OEM 866 byte; value: the ANSI 1251 byte that Windows converts it to.
extern const std::array<std::uint8_t, 256> kOemToAnsiTable;

// Converts size bytes in place with the table.
void OemToAnsiByTable(char* bytes, std::size_t size);

}  // namespace brindale

#endif  // BRINDALE_PLATFORM_OEM_TABLE_H_
