// The group text table: named groups of texts that a script loads from a serialised block and
// queries by (group, key). Block layout (little-endian): u32 group count; per group its name
// (NUL-terminated), a u32 entry count, then that many NUL-terminated key and value pairs.
// Group names and keys are held in UTF-8, whichever encoding they arrive in, so a Shift-JIS key
// in the block and the same key in UTF-8 from a script find each other. Main thread only.
#pragma once

#include <cstddef>

namespace kve {

// A null block frees the table and gives true. Otherwise adds every group of the block, a group
// seen again replacing the old one, and gives true when the block ends exactly where the last
// group does (so a count of 0 only with size 4). A block that is cut short or runs on keeps the
// groups read whole before the fault and gives false; nothing is ever read past size.
bool LoadGroupTextTable(const void* block, std::size_t size);

// The text of the key in the group, as stored in the block; null when either is absent (or
// null). Valid until the group is replaced or the table freed.
const char* FindGroupText(const char* group, const char* key);

void FreeGroupTextTable();

}  // namespace kve
