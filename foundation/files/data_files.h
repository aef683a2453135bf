// Finding, loading and reading game data files. A data file is named by an optional archive
// name and a file name and found by one rule:
//   1. the plain file data folder\name (and data folder\search folder\name for each search
//      folder, when they are on);
//   2. with an archive name, the entry in the archive data folder + archive name, read through
//      the global archive chain;
//   3. when that archive is not in the chain (and, for loads and range reads, when the entry is
//      not in it), the same entry in media folder + archive name, when a media folder is set
//      and its drive is ready;
//   4. without an archive name, the plain file in the media folder.
// Loads decode what they find: "DSC FORMAT 1.00" containers and "CompressedBG___" pictures
// (through the picture decoder of the file-service host); anything else is taken as it is.
//
// Every function may run on the background loader as well as on the main thread; only the main
// thread asks the user for media or ends the engine over a bad name. Elsewhere those cases are
// written to the debug output and reported to the caller as a failure.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "foundation/archives/archive_format.h"
#include "foundation/engine/result_code.h"
#include "foundation/files/data_holder.h"
#include "platform/files/file.h"

namespace kve {

// Loader result codes.
inline constexpr std::int32_t kLoadOk = 0;
inline constexpr std::int32_t kLoadNotFound = 1;
inline constexpr std::int32_t kLoadOffsetPastEnd = 2;
inline constexpr std::int32_t kLoadBadLength = 3;  // 0, beyond the data, or too long
inline constexpr std::int32_t kLoadReadFailed = 5;
inline constexpr std::int32_t kLoadTooLarge = 6;
inline constexpr std::int32_t kLoadException = -1;

// Archive-level codes besides those of the archive chain.
inline constexpr ResultCode kArchiveLoadFailed = 0x80000050;
inline constexpr ResultCode kArchiveTooLarge = 0x80000060;

// Plain files and archive entries above this size are not loaded.
inline constexpr std::uint32_t kMaxDataFileSize = 0x4000000;
// Names inside archives are shorter than this.
inline constexpr std::size_t kMaxArchiveNameBytes = 96;

// The loader code for an archive-level code.
std::int32_t ArchiveCodeToLoaderCode(ResultCode code);

// Decodes a loaded file and keeps bytes offset .. offset + length of the result (offset 0 and
// length 0: all of it) in the holder, with its size in *size. Loader codes.
std::int32_t DecodeLoadedBlob(DataHolder* holder, std::uint32_t* size, const std::uint8_t* data,
                              std::uint32_t data_size, std::uint32_t offset, std::uint32_t length);
// Loads and decodes the file at the path: 1 when its drive is not ready or it does not open,
// 6 above 64 MiB, 5 on a short read, else as DecodeLoadedBlob.
std::int32_t LoadFileDecoded(DataHolder* holder, std::uint32_t* size, const char* path,
                             std::uint32_t offset, std::uint32_t length);
// folder\name, then folder\search folder\name; an absolute name as it is. The decoded size, 0
// when missing.
std::uint32_t LoadPlainDataFile(DataHolder* holder, const char* folder, const char* name);
// The whole entry of the archive at the path, decoded, then the range. The decoded range's
// size, or an archive-level code (0x80000010 archive not in the chain, 0x80000020 no entry,
// 0x80000030, 0x80000040 bad range, 0x80000050 read or decode failed, 0x80000060 too large).
std::uint32_t LoadArchiveFileDecodedRange(DataHolder* holder, const char* archive_path,
                                          const char* name, std::uint32_t offset,
                                          std::uint32_t length);

// The decoded size, 0 when missing, or an archive-level code when an entry was found but could
// not be loaded. With the prompt flag the user is asked for the media until the file is found.
std::uint32_t LoadDataFile(DataHolder* holder, const char* archive, const char* name, bool prompt);
// LoadDataFile without prompting into a new block that then replaces the holder's.
std::uint32_t ReloadDataFile(DataHolder* holder, const char* archive, const char* name);
// LoadDataFile without prompting, keeping the range of the decoded file (its size in *size when
// asked for). Loader codes.
std::int32_t LoadDataFileRangeDecoded(DataHolder* holder, const char* archive, const char* name,
                                      std::uint32_t offset, std::uint32_t length,
                                      std::uint32_t* size = nullptr);
// The size after decoding; the media folder's archive is tried only when the archive itself is
// missing. 0 when missing.
std::uint32_t GetDecodedDataFileSize(const char* archive, const char* name);

// Without a media folder: ends the engine with the message as a fatal error. Otherwise asks for
// the media; a user who then chooses to quit ends the engine. True when the caller should look
// again (after a 200 ms wait); false on any other thread than the main thread.
bool PromptForMedia(const std::string& message);

// Raw bytes offset .. offset + length of a data file into buffer; *count the bytes read.
// Loader codes: 3 for a length of 0 or above 64 MiB, or a short read.
// For ranges of one name read again and again, kept holds the plain file that served the last
// read (opening it costs more than a small read) and is read first; when it does not deliver the
// whole range it is dropped and the name looked up anew. Archive entries are looked up each time.
std::int32_t ReadDataFileRange(void* buffer, const char* archive, const char* name,
                               std::uint32_t offset, std::uint32_t length, std::uint32_t* count,
                               std::optional<platform::File>* kept = nullptr);
// A range of the file at the path; without a buffer *count gets the file's size.
std::int32_t ReadFileRange(void* buffer, std::uint32_t* count, const char* path,
                           std::uint32_t offset, std::uint32_t length);
// The stored (not decoded) size; the media folder is tried only when the archive itself is
// missing. 0 when missing.
std::uint32_t GetDataFileSize(const char* archive, const char* name);
std::uint32_t DataFileExists(const char* archive, const char* name);
// The full path of an existing name in the data folder, else in the media folder.
std::uint32_t ResolveDataFilePath(std::string* out, const char* name);
// folder\name, then folder\search folder\name (files only); 0 also when the folder's drive is
// not ready. The found path as UTF-8 when out is given.
std::uint32_t FindFileInFolder(std::string* out, const char16_t* folder, const char* name);
// The entry's record with its offset made absolute in the archive file, and that file's path.
std::uint32_t LocateArchiveEntry(std::string* archive_path, ArchiveEntryRecord* record,
                                 const char* archive, const char* name);
// 9 without an archive, 1 missing, 10 when the value is 0, else 0.
std::uint32_t GetDataArchiveEntryField104(std::uint64_t* value, const char* archive,
                                          const char* name);
// The entry names NUL-separated into out (when given); *count_or_bytes the number of names, or
// without out the bytes needed. 0, or 1 when the archive is not found.
std::uint32_t ListArchiveEntryNames(std::string* out, std::uint32_t* count_or_bytes,
                                    const char* archive);
// The user picks an entry name in the list dialog: 0 with the name, -1 when cancelled.
std::int32_t ChooseArchiveEntry(std::string* out, const char* title, const char* prompt,
                                const char* archive);
// Unloads the data folder's archive from the chain, else the media folder's: 0 unloaded, 1 not.
std::uint32_t UnloadDataArchive(const char* archive);
// Asks (OK/Cancel) until the file exists in the data folder: 1 then; 0 when the user quits.
std::uint32_t WaitForDataFolderFile(const char* name, const char* caption, const char* text);

}  // namespace kve
