// The file-system services that scripts and the installer use beside the data-file lookup:
// writing a data file, file times, listing files and folders, the writable-folder test, and the
// unbuffered read that checks a medium.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/files/file_time.h"

namespace kve {

// True when the path starts with "\" or has ":" as its second byte.
bool IsAbsolutePath(const char* path);

// Writes the data to the file (a relative name goes under the data folder), created or
// emptied first. The bytes written; 0 for a path outside the game folder, the save folder and
// the special folders (GetSpecialFolderPathForUser).
std::uint32_t WriteDataFile(const char* name, const void* data, std::uint32_t size);

// The three times of a file; 1/0. Any pointer may be null. Linux keeps no settable creation
// time: setting leaves it alone.
std::uint32_t GetFileTimesByName(const char* path, platform::FileTime* creation,
                                 platform::FileTime* last_access, platform::FileTime* last_write);
std::uint32_t SetFileTimesByName(const char* path, const platform::FileTime* creation,
                                 const platform::FileTime* last_access,
                                 const platform::FileTime* last_write);

// Files (not folders) matching the pattern's last component, as prefix + name, each followed by
// a NUL; with recursion every child folder of the pattern's folder is searched with the same
// file pattern, its name and "\" added to the prefix. At most max_count names (0: no limit).
// *bytes gets the bytes of the list; out (null: only measure) holds size bytes. The number of
// names, or -1 when the list does not fit.
std::int32_t EnumerateFileNames(char* out, std::uint32_t* bytes, std::uint32_t size,
                                const char* pattern, bool recurse, const char* prefix,
                                std::uint32_t max_count);
// The folders matching the pattern, each followed by a NUL, at most max_count (0: no limit).
// With out: the number of names, or -1 when they do not fit in size bytes; without: the bytes
// needed.
std::int32_t ListChildFolders(char* out, std::uint32_t size, const char* pattern,
                              std::uint32_t max_count);

// Creates the missing levels of the folder, writes a temporary file "KVE....tmp" there, reads it
// back, deletes it and removes the folders it created. 1 when all of that worked.
std::uint32_t IsFolderWritable(const char* folder);

// Reads the first size bytes (0: the whole file) of the file past the file cache into data.
// 8 when the path is not absolute (a drive letter and ":", or a path from the root), 1 when it
// does not open, -1 when memory or the read fails, else 0.
std::int32_t ReadFileUnbuffered(std::vector<std::uint8_t>& data, const char* path,
                                std::uint32_t size);

}  // namespace kve
