// Writes hash lists ("KVE.hvl") for tests and for the games we build: the installer and the hash
// checker verify installed files against them. Both layouts can be written: version 1 with
// 64-byte entries (names up to 55 bytes) and version 2 with 256-byte entries (up to 247 bytes).
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/containers/hash_list.h"

namespace kve::tools {

enum class HashListLayout { kVersion1, kVersion2 };

struct HashListEntry {
  std::string name;  // as it goes into the list, Shift-JIS or UTF-8
  FileHash digest;
};

// The bytes of the list; nullopt when a name and its terminator do not fit the layout's field.
std::optional<std::vector<unsigned char>> BuildHashList(std::span<const HashListEntry> entries,
                                                        HashListLayout layout);

// Builds the list and writes it to an engine path, replacing any file there. False when a name
// does not fit or the file cannot be written.
bool WriteHashList(std::string_view path, std::span<const HashListEntry> entries,
                   HashListLayout layout);

// The entry for a file below a folder: its name relative to the folder and its digest. nullopt
// when the file cannot be read. The folder is an engine path ending in "\".
std::optional<HashListEntry> HashFileEntry(std::string_view folder, std::string_view name);

}  // namespace kve::tools
