/*
 * Finds game data files in folders and archives and loads, decodes, measures or lists them. Loads
 * go through LoadFromFolders, which hands plain files to LoadFileDecoded and archive entries to
 * LoadArchiveFileDecodedRange; both read the whole file and end in DecodeLoadedBlob, which unpacks
 * it and cuts out the range. Range reads and size queries take the stored bytes without decoding.
 * Two kinds of results meet here: loader codes, and archive-level values that are a size below
 * 0x80000000 and an error from there on. The folder settings, the global archive chain and the
 * file-service host are shared state fetched during a call, and the chain may be null.
 */
#include "foundation/files/data_files.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "foundation/archives/archive_chain.h"
#include "foundation/containers/dsc_container.h"
#include "foundation/files/compose_utf8_path.h"
#include "foundation/files/drive_services.h"
#include "foundation/files/engine_folders.h"
#include "foundation/files/file_service_host.h"
#include "foundation/text/text_conversion.h"
#include "foundation/text/text_encoding.h"
#include "foundation/threads/main_thread.h"
#include "platform/files/file.h"
#include "platform/files/file_system.h"
#include "platform/files/path.h"
#include "platform/system/debug_output.h"
#include "platform/system/time.h"

namespace kve {
namespace {

// Fifteen characters and the closing NUL fill the 16 bytes, and DecodeBlob compares all 16, so the
// NUL is part of the signature.
constexpr char kPictureSignature[16] = "CompressedBG___";

// A text that cannot be composed becomes an empty string, not an error, so callers go on with an
// empty name.
std::string Utf8(const char* text) { return ComposeUtf8Path(text, false, nullptr).value_or(""); }

// A line for the developer about a failure that no user sees.
void WriteDebugLine(const std::string& text) {
  // The fallback keeps a line in the output even when the text cannot be converted.
  std::u16string wide = ToWideString((text + "\n").c_str()).value_or(u"?\n");
  platform::WriteDebugOutput(wide);
}

// Reports what may end the engine: on the main thread through the fatal-error routine, on any
// other thread to the debug output only.
void ReportFatal(const std::string& message) {
  if (IsMainThread()) {
    GetFileServiceHost().FatalError(message);
  } else {
    WriteDebugLine(message);
  }
}

// False (after reporting) for a name no archive entry can have.
bool CheckArchiveEntryName(const char* name) {
  // Counts the bytes of the name as the caller gave it, before any conversion to UTF-8. With the
  // limit of 96, a name of 95 bytes passes and one of 96 is reported with the number 95.
  if (std::strlen(name) < kMaxArchiveNameBytes) return true;
  char number[16];
  std::snprintf(number, sizeof number, "%d", static_cast<int>(kMaxArchiveNameBytes - 1));
  ReportFatal("指定されたファイル名 [ " + Utf8(name) + " ] は" + number + "文字を超えています");
  return false;
}

// The empty test comes first, so the drive is asked about only when a media folder is set.
bool MediaUsable(const EngineFolders& folders) {
  return !folders.media_folder.empty() && IsDriveReady(folders.media_folder.c_str());
}

// The plain-file candidates for a name below a folder, in lookup order.
std::vector<std::string> PlainCandidates(const EngineFolders& folders, const std::string& folder,
                                         const std::string& name) {
  // An absolute name is its own single candidate; neither the folder nor the search folders apply
  // to it.
  if (platform::IsAbsoluteEnginePath(name)) return {name};
  // The folder is joined without a separator, so it must already end in one. With folder
  // "D:\game\", search folder "bgm" and name "a.ogg" the list is "D:\game\a.ogg", then
  // "D:\game\bgm\a.ogg".
  std::vector<std::string> paths{folder + name};
  if (folders.search_enabled) {
    for (const std::string& search : folders.search_folders) {
      paths.push_back(folder + search + "\\" + name);
    }
  }
  return paths;
}

// Gives the first candidate that exists. The drive is tested for each path, since an absolute name
// may lie on another drive than the folder.
std::optional<std::string> FindPlainFile(const EngineFolders& folders, const std::string& folder,
                                         const std::string& name) {
  for (const std::string& path : PlainCandidates(folders, folder, name)) {
    if (IsDriveReady(path.c_str()) && platform::FileExists(path)) return path;
  }
  return std::nullopt;
}

// These two codes mean that looking elsewhere makes sense; any other error means the entry was
// found but could not be used.
bool IsArchiveMissing(ResultCode code) {
  return code == kArchiveNotInChain || code == kArchiveNoEntry;
}

// Keeps "missing" apart from "there but broken", which LoadDataFile needs to decide whether asking
// for the media can help. Until something is found, code stays kLoadNotFound.
struct LoadOutcome {
  std::int32_t code = kLoadNotFound;
  ResultCode archive_code = 0;  // set when an archive entry was found but failed
  bool plain_failed = false;    // a plain file was found but could not be loaded
  std::uint32_t size = 0;
};

// Steps 1 to 4 of the lookup for a load. A plain file that is found but fails ends the search
// when plain_failure_ends is set and is passed over otherwise. The media folder's archive is
// tried for a missing entry only when entry_fallback is set.
LoadOutcome LoadFromFolders(DataHolder* holder, const EngineFolders& folders, const char* archive,
                            const std::string& name, std::uint32_t offset, std::uint32_t length,
                            bool plain_failure_ends, bool entry_fallback) {
  LoadOutcome outcome;
  for (const std::string& path : PlainCandidates(folders, folders.data_folder, name)) {
    std::int32_t code = LoadFileDecoded(holder, &outcome.size, path.c_str(), offset, length);
    if (code == kLoadNotFound) continue;
    if (code == kLoadOk || plain_failure_ends) {
      outcome.code = code;
      return outcome;
    }
    outcome.plain_failed = true;
    // The remaining search folders are skipped, but the archive or the media folder below is still
    // tried. If that succeeds, code becomes kLoadOk and the plain_failed flag no longer matters to
    // LoadDataFile.
    break;
  }
  if (archive != nullptr) {
    std::string archive_name = Utf8(archive);
    ResultCode code = LoadArchiveFileDecodedRange(
        holder, (folders.data_folder + archive_name).c_str(), name.c_str(), offset, length);
    // A missing archive always leads to the media folder; a missing entry does so only when the
    // caller asked for it.
    bool try_media = code == kArchiveNotInChain || (entry_fallback && code == kArchiveNoEntry);
    if (try_media && MediaUsable(folders)) {
      code = LoadArchiveFileDecodedRange(holder, (folders.media_folder + archive_name).c_str(),
                                         name.c_str(), offset, length);
    }
    // Below 0x80000000 the value is the decoded size, and 0 is a valid one. A missing archive or
    // entry matches neither branch and leaves the outcome at kLoadNotFound.
    if (code < 0x80000000) {
      outcome.code = kLoadOk;
      outcome.size = code;
    } else if (!IsArchiveMissing(code)) {
      outcome.code = ArchiveCodeToLoaderCode(code);
      outcome.archive_code = code;
    }
    return outcome;
  }
  // Only the empty folder is tested here, because LoadFileDecoded itself checks that the drive is
  // ready.
  if (!folders.media_folder.empty()) {
    std::int32_t code = LoadFileDecoded(holder, &outcome.size,
                                        (folders.media_folder + name).c_str(), offset, length);
    // When plain failures do not end the search, a broken file leaves code at kLoadNotFound and
    // shows only in plain_failed.
    if (code == kLoadOk || plain_failure_ends) outcome.code = code;
    if (code != kLoadOk && code != kLoadNotFound) outcome.plain_failed = true;
  }
  return outcome;
}

std::string MissingFileMessage(const char* archive, const std::string& name) {
  if (archive != nullptr) {
    return "指定されたファイル [ " + Utf8(archive) + " : " + name + " ] は存在しません";
  }
  return "指定されたファイル [ " + name + " ] は存在しません";
}

// Sizes are handed out in 32 bits. A file of 5 GiB gives 0xFFFFFFFF here, where a bare cast would
// wrap it to 1 GiB.
std::uint32_t ClampSize(std::uint64_t size) {
  return size > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(size);
}

// The stored size of an entry in the data folder's archive, else the media folder's when the
// archive itself is missing; 0 when missing.
std::uint32_t ArchiveEntrySize(const EngineFolders& folders, const std::string& archive,
                               const char* name) {
  CArchive* chain = GetGlobalArchiveChain();
  if (chain == nullptr) return 0;
  std::uint32_t size = chain->ChainGetEntrySize((folders.data_folder + archive).c_str(), name);
  // Only a missing archive leads to the media folder. An archive that is present without the entry
  // ends the search with 0, the same result as for an entry of size 0.
  if (size == kArchiveNotInChain && MediaUsable(folders)) {
    size = chain->ChainGetEntrySize((folders.media_folder + archive).c_str(), name);
  }
  return size >= 0x80000000 ? 0 : size;
}

// The first of the data folder's and the media folder's archive paths whose archive holds the
// entry.
std::optional<std::string> ArchiveHolding(const EngineFolders& folders, const std::string& archive,
                                          const char* name) {
  CArchive* chain = GetGlobalArchiveChain();
  if (chain == nullptr) return std::nullopt;
  std::string path = folders.data_folder + archive;
  // Unlike ArchiveEntrySize, a false answer for the data folder leads on to the media folder
  // whatever its cause.
  if (chain->ChainExists(path.c_str(), name)) return path;
  if (!MediaUsable(folders)) return std::nullopt;
  path = folders.media_folder + archive;
  if (chain->ChainExists(path.c_str(), name)) return path;
  return std::nullopt;
}

}  // namespace

// Takes error codes, not sizes: a size such as 4096 would fall to the default and come out as
// kLoadException.
std::int32_t ArchiveCodeToLoaderCode(ResultCode code) {
  switch (code) {
    case 0:
      return kLoadOk;
    case kArchiveNotInChain:
    case kArchiveNoEntry:
      return kLoadNotFound;
    case kArchiveRangePastEntry:
      return kLoadOffsetPastEnd;
    case kArchiveSizePastEntry:
      return kLoadBadLength;
    case kArchiveLoadFailed:
      return kLoadReadFailed;
    case kArchiveTooLarge:
      return kLoadTooLarge;
    default:
      return kLoadException;
  }
}

namespace {

// Unpacks at most one layer, then copies the range. Offset and length therefore count decoded
// bytes, and *size is written only on success.
std::int32_t DecodeBlob(DataHolder* holder, std::uint32_t* size, const std::uint8_t* data,
                        std::uint32_t data_size, std::uint32_t offset, std::uint32_t length) {
  std::span<const std::uint8_t> input(data, data_size);
  std::vector<std::uint8_t> decoded;
  if (IsDscFormat(input)) {
    std::uint32_t decoded_size = DscDecodedSize(input);
    // Tested before the buffer is resized, so that a huge size in the header does not cause a huge
    // allocation.
    if (decoded_size > kMaxDataFileSize) return kLoadTooLarge;
    decoded.resize(decoded_size);
    std::optional<std::size_t> written = DscDecompress(decoded, input);
    if (!written || *written != decoded_size) return kLoadReadFailed;
    // From here input is a view into decoded, which must stay alive and unchanged until the copy
    // at the end.
    input = decoded;
  } else if (input.size() >= sizeof kPictureSignature &&
             std::memcmp(input.data(), kPictureSignature, sizeof kPictureSignature) == 0) {
    std::optional<std::vector<std::uint8_t>> picture = GetFileServiceHost().DecodePicture(input);
    if (!picture) return kLoadReadFailed;
    decoded = std::move(*picture);
    input = decoded;
  }

  // Only 0 and 0 together mean the whole result; length 0 with any other offset is a bad length.
  // For 100 decoded bytes, length 101 gives kLoadBadLength, while offset 60 with length 50 reaches
  // 110 and gives kLoadOffsetPastEnd.
  if (offset == 0 && length == 0) {
    length = static_cast<std::uint32_t>(input.size());
  } else if (length == 0 || length > input.size()) {
    return kLoadBadLength;
  }
  // Offsets come from scripts: add them in 64 bits so that a huge one cannot wrap around.
  if (std::uint64_t{offset} + length > input.size()) return kLoadOffsetPastEnd;
  // A buffer already set in the holder is written to as it is, so whoever set it must have made
  // room for length bytes. Only an empty holder gets a block of its own here.
  if (holder->buffer == nullptr && !holder->Allocate(length)) return kLoadException;
  if (length > 0) std::memcpy(holder->buffer, input.data() + offset, length);
  *size = length;
  return kLoadOk;
}

}  // namespace

// Turns a failed allocation during decoding into a loader code, so that callers have one way to
// see failure.
std::int32_t DecodeLoadedBlob(DataHolder* holder, std::uint32_t* size, const std::uint8_t* data,
                              std::uint32_t data_size, std::uint32_t offset, std::uint32_t length) {
  try {
    return DecodeBlob(holder, size, data, data_size, offset, length);
  } catch (const std::bad_alloc&) {
    return kLoadException;
  }
}

namespace {

// Opens a file of the data folders for reading and gives its size: kLoadOk, kLoadNotFound
// (the drive is not ready or the file does not open) or kLoadReadFailed.
std::int32_t OpenDataFileForReading(const char* path, std::optional<platform::File>& file,
                                    std::uint64_t& size) {
  std::string file_path = Utf8(path);
  if (!IsDriveReady(file_path.c_str())) return kLoadNotFound;
  platform::FileResult<platform::File> opened =
      platform::File::Open(file_path, platform::OpenMode::kRead);
  // A file that does not open counts as missing, so the lookup goes on to the next place. Once it
  // is open, a failure to get its size is a real error.
  if (!opened) return kLoadNotFound;
  platform::FileResult<std::uint64_t> opened_size = opened->Size();
  if (!opened_size) return kLoadReadFailed;
  // The file and size are handed over only on success; on failure the caller's variables stay as
  // they were.
  file.emplace(std::move(*opened));
  size = *opened_size;
  return kLoadOk;
}

}  // namespace

// Reads the whole file even for a small range, because the range refers to the decoded bytes and
// these are known only after decoding.
std::int32_t LoadFileDecoded(DataHolder* holder, std::uint32_t* size, const char* path,
                             std::uint32_t offset, std::uint32_t length) {
  std::optional<platform::File> file;
  std::uint64_t file_size = 0;
  if (std::int32_t code = OpenDataFileForReading(path, file, file_size); code != kLoadOk)
    return code;
  // The limit comes before the allocation and also makes the later casts of the size to 32 bits
  // lossless.
  if (file_size > kMaxDataFileSize) return kLoadTooLarge;
  std::vector<std::uint8_t> data;
  try {
    data.resize(static_cast<std::size_t>(file_size));
  } catch (const std::bad_alloc&) {
    return kLoadException;
  }
  platform::FileResult<std::size_t> got = file->Read(data.data(), data.size());
  if (!got || *got != data.size()) return kLoadReadFailed;
  return DecodeLoadedBlob(holder, size, data.data(), static_cast<std::uint32_t>(data.size()),
                          offset, length);
}

std::uint32_t LoadPlainDataFile(DataHolder* holder, const char* folder, const char* name) {
  EngineFolders folders = GetEngineFolders();
  for (const std::string& path : PlainCandidates(folders, Utf8(folder), Utf8(name))) {
    std::uint32_t size = 0;
    std::int32_t code = LoadFileDecoded(holder, &size, path.c_str(), 0, 0);
    if (code == kLoadOk) return size;
    // A file that is there but fails ends the search, so a later search folder cannot stand in for
    // it. The caller sees 0, as for a missing or an empty file.
    if (code != kLoadNotFound) return 0;
  }
  return 0;
}

std::uint32_t LoadArchiveFileDecodedRange(DataHolder* holder, const char* archive_path,
                                          const char* name, std::uint32_t offset,
                                          std::uint32_t length) {
  // Checked here as well as in the callers, since LoadFromFolders passes the UTF-8 form, whose
  // length may differ from that of the name they checked.
  if (!CheckArchiveEntryName(name)) return kArchiveNoEntry;
  CArchive* chain = GetGlobalArchiveChain();
  if (chain == nullptr) return kArchiveNotInChain;
  std::uint32_t size = chain->ChainGetEntrySize(archive_path, name);
  if (size >= 0x80000000) return size;
  // This limits the stored size; DecodeBlob applies the same limit to the unpacked size of a DSC
  // container.
  if (size > kMaxDataFileSize) return kArchiveTooLarge;
  std::vector<std::uint8_t> data;
  try {
    data.resize(size);
  } catch (const std::bad_alloc&) {
    return kArchiveLoadFailed;
  }
  // An empty entry skips the read. Error codes from ChainRead are caught too, as they never equal
  // a size that passed the limit.
  if (size > 0 && chain->ChainRead(data.data(), archive_path, name, 0, size) != size) {
    return kArchiveLoadFailed;
  }
  std::uint32_t decoded_size = 0;
  // Translates loader codes to archive-level ones, so the result can carry either a size or an
  // error. The way back is not exact: kLoadException becomes kArchiveLoadFailed, which
  // ArchiveCodeToLoaderCode turns into kLoadReadFailed.
  switch (DecodeLoadedBlob(holder, &decoded_size, data.data(), size, offset, length)) {
    case kLoadOk:
      return decoded_size;
    case kLoadOffsetPastEnd:
      return kArchiveRangePastEntry;
    case kLoadBadLength:
      return kArchiveSizePastEntry;
    case kLoadTooLarge:
      return kArchiveTooLarge;
    default:
      return kArchiveLoadFailed;
  }
}

std::uint32_t LoadDataFile(DataHolder* holder, const char* archive, const char* name, bool prompt) {
  std::string file_name = Utf8(name);
  if (archive != nullptr && !CheckArchiveEntryName(name)) return kArchiveNoEntry;
  while (true) {
    // Fetched anew in each round, so that a change of the folders while the user was being asked
    // takes effect.
    EngineFolders folders = GetEngineFolders();
    LoadOutcome outcome = LoadFromFolders(holder, folders, archive, file_name, 0, 0, false, true);
    if (outcome.code == kLoadOk) return outcome.size;
    // The order of these tests matters: success from a later place wins over a broken plain file,
    // and a broken archive entry returns its own code before the plain failure is looked at.
    if (outcome.archive_code != 0) return outcome.archive_code;
    // A file that is there but will not load is not a missing medium: asking for the disc
    // again and again would not help.
    if (outcome.plain_failed) {
      WriteDebugLine(file_name + ": the file could not be loaded");
      return 0;
    }
    // PromptForMedia returns false off the main thread, so a background load ends here after one
    // round even with prompt set.
    if (!prompt || !PromptForMedia(MissingFileMessage(archive, file_name))) return 0;
  }
}

// Loads into a separate holder first, so that the old data survives a failed load.
std::uint32_t ReloadDataFile(DataHolder* holder, const char* archive, const char* name) {
  DataHolder fresh;
  std::uint32_t size = LoadDataFile(&fresh, archive, name, false);
  if (fresh.owned) {
    holder->owned = std::move(fresh.owned);
    // buffer points into the owned block and must be set again after the move; pointers taken from
    // the old buffer must not be used any more.
    holder->buffer = holder->owned.get();
  }
  return size;
}

std::int32_t LoadDataFileRangeDecoded(DataHolder* holder, const char* archive, const char* name,
                                      std::uint32_t offset, std::uint32_t length,
                                      std::uint32_t* size) {
  if (archive != nullptr && !CheckArchiveEntryName(name)) return kLoadNotFound;
  // A plain file that fails ends the search here, so that its own code, such as
  // kLoadOffsetPastEnd, reaches the caller and is not hidden by an archive entry of the same name.
  LoadOutcome outcome =
      LoadFromFolders(holder, GetEngineFolders(), archive, Utf8(name), offset, length, true, true);
  if (size != nullptr) *size = outcome.code == kLoadOk ? outcome.size : 0;
  return outcome.code;
}

// Loads and decodes the whole file into a temporary holder just to learn its size, so it costs as
// much as a load.
std::uint32_t GetDecodedDataFileSize(const char* archive, const char* name) {
  if (archive != nullptr && !CheckArchiveEntryName(name)) return 0;
  DataHolder holder;
  LoadOutcome outcome =
      LoadFromFolders(&holder, GetEngineFolders(), archive, Utf8(name), 0, 0, false, false);
  return outcome.code == kLoadOk ? outcome.size : 0;
}

bool PromptForMedia(const std::string& message) {
  if (!IsMainThread()) {
    WriteDebugLine(message);
    return false;
  }
  EngineFolders folders = GetEngineFolders();
  FileServiceHost& host = GetFileServiceHost();
  if (folders.media_folder.empty()) {
    host.FatalError(message);
    return false;
  }
  // The quit question comes only after Cancel. Both OK and a Cancel followed by a refusal to quit
  // lead to another look.
  if (!host.AskOkCancel(folders.media_caption, folders.media_text) && host.AskQuit()) {
    host.QuitEngine();
    return false;
  }
  platform::SleepMilliseconds(200);
  return true;
}

namespace {

// ReadFileRange; a file that delivered the whole range is left open in *kept when given.
std::int32_t ReadFileRangeKeeping(void* buffer, std::uint32_t* count, const char* path,
                                  std::uint32_t offset, std::uint32_t length,
                                  std::optional<platform::File>* kept) {
  std::optional<platform::File> file;
  std::uint64_t size = 0;
  if (std::int32_t code = OpenDataFileForReading(path, file, size); code != kLoadOk) return code;
  // Without a buffer this is a size query, and offset and length are ignored.
  if (buffer == nullptr) {
    *count = ClampSize(size);
    return kLoadOk;
  }
  // An offset equal to the size passes and then reads nothing, which ends as a short read.
  if (offset > size) return kLoadOffsetPastEnd;
  platform::FileResult<std::size_t> got = file->ReadAt(offset, buffer, length);
  if (!got) return kLoadReadFailed;
  *count = static_cast<std::uint32_t>(*got);
  // The count is set before this test, so a short read still tells how much arrived: offset 90 and
  // length 20 in a file of 100 bytes give a count of 10 and kLoadBadLength.
  if (*got != length) return kLoadBadLength;
  if (kept != nullptr) *kept = std::move(file);
  return kLoadOk;
}

// The plain file that a data file's ranges are read from: the data folder's (step 1), or without
// an archive name the media folder's (step 4); nothing when the archive serves them, or without
// an archive name when no media folder is set.
std::optional<std::string> RangeFilePath(const EngineFolders& folders, const char* archive,
                                         const std::string& file_name) {
  if (std::optional<std::string> path = FindPlainFile(folders, folders.data_folder, file_name)) {
    return path;
  }
  if (archive != nullptr || folders.media_folder.empty()) return std::nullopt;
  // Returned without checking that the file exists; the open that follows reports a missing one as
  // kLoadNotFound.
  return folders.media_folder + file_name;
}

}  // namespace

std::int32_t ReadFileRange(void* buffer, std::uint32_t* count, const char* path,
                           std::uint32_t offset, std::uint32_t length) {
  return ReadFileRangeKeeping(buffer, count, path, offset, length, nullptr);
}

std::int32_t ReadDataFileRange(void* buffer, const char* archive, const char* name,
                               std::uint32_t offset, std::uint32_t length, std::uint32_t* count,
                               std::optional<platform::File>* kept) {
  if (length == 0 || length > kMaxDataFileSize) return kLoadBadLength;
  // The name is not compared with the file held in kept, so the caller must reset kept before
  // reading another name through it.
  if (kept != nullptr && *kept) {
    platform::FileResult<std::size_t> got = (*kept)->ReadAt(offset, buffer, length);
    if (got && *got == length) {
      *count = length;
      return kLoadOk;
    }
    kept->reset();
  }
  EngineFolders folders = GetEngineFolders();
  std::string file_name = Utf8(name);
  if (std::optional<std::string> path = RangeFilePath(folders, archive, file_name)) {
    // The result is final: a plain file that fails or is too short is not replaced by the
    // archive's entry.
    return ReadFileRangeKeeping(buffer, count, path->c_str(), offset, length, kept);
  }
  if (archive != nullptr) {
    // Checked only once no plain file was found, so a longer name still works for plain files.
    if (!CheckArchiveEntryName(name)) return kLoadNotFound;
    CArchive* chain = GetGlobalArchiveChain();
    if (chain == nullptr) return kLoadNotFound;
    std::string archive_name = Utf8(archive);
    std::uint32_t got = chain->ChainRead(buffer, (folders.data_folder + archive_name).c_str(), name,
                                         offset, length);
    // Here a missing entry leads to the media folder just as a missing archive does.
    if (IsArchiveMissing(got) && MediaUsable(folders)) {
      got = chain->ChainRead(buffer, (folders.media_folder + archive_name).c_str(), name, offset,
                             length);
    }
    if (got >= 0x80000000) return ArchiveCodeToLoaderCode(got);
    *count = got;
    return got == length ? kLoadOk : kLoadBadLength;
  }
  return kLoadNotFound;
}

std::uint32_t GetDataFileSize(const char* archive, const char* name) {
  EngineFolders folders = GetEngineFolders();
  std::string file_name = Utf8(name);
  // The plain file wins even when an archive is named, so the size belongs to the same file that a
  // range read would use.
  std::optional<std::string> path = FindPlainFile(folders, folders.data_folder, file_name);
  if (!path && archive != nullptr) {
    if (!CheckArchiveEntryName(name)) return 0;
    return ArchiveEntrySize(folders, Utf8(archive), name);
  }
  if (!path && MediaUsable(folders)) path = FindPlainFile(folders, folders.media_folder, file_name);
  if (!path) return 0;
  platform::FileResult<platform::FileInfo> info = platform::GetFileInfo(*path);
  return info ? ClampSize(info->size) : 0;
}

std::uint32_t DataFileExists(const char* archive, const char* name) {
  EngineFolders folders = GetEngineFolders();
  std::string file_name = Utf8(name);
  if (FindPlainFile(folders, folders.data_folder, file_name)) return 1;
  if (archive != nullptr) {
    if (!CheckArchiveEntryName(name)) return 0;
    return ArchiveHolding(folders, Utf8(archive), name) ? 1 : 0;
  }
  // An absolute name does not depend on the folder, so the first search has already settled it.
  if (platform::IsAbsoluteEnginePath(file_name)) return 0;
  return MediaUsable(folders) && FindPlainFile(folders, folders.media_folder, file_name) ? 1 : 0;
}

// Joins the name to both folders as it stands; search folders and archives play no part, and out
// is left alone when nothing is found.
std::uint32_t ResolveDataFilePath(std::string* out, const char* name) {
  EngineFolders folders = GetEngineFolders();
  std::string file_name = Utf8(name);
  for (const std::string& folder : {folders.data_folder, folders.media_folder}) {
    if (folder.empty() || !IsDriveReady(folder.c_str())) continue;
    std::string path = folder + file_name;
    if (platform::GetFileInfo(path)) {
      *out = path;
      return 1;
    }
  }
  return 0;
}

std::uint32_t FindFileInFolder(std::string* out, const char16_t* folder, const char* name) {
  std::optional<std::string> folder_text = ToMultiByteString(folder, kEncodingUtf8);
  if (!folder_text || !IsDriveReady(folder_text->c_str())) return 0;
  std::string base = *folder_text;
  // PlainCandidates adds no separator of its own: "C:\data" and "a.txt" would become
  // "C:\dataa.txt". An empty folder stays empty, so that the name is not moved to the root.
  if (!base.empty() && base.back() != '\\' && base.back() != '/') base.push_back('\\');
  EngineFolders folders = GetEngineFolders();
  std::optional<std::string> path = FindPlainFile(folders, base, Utf8(name));
  if (!path) return 0;
  if (out != nullptr) *out = *path;
  return 1;
}

std::uint32_t LocateArchiveEntry(std::string* archive_path, ArchiveEntryRecord* record,
                                 const char* archive, const char* name) {
  if (archive == nullptr || !CheckArchiveEntryName(name)) return 0;
  EngineFolders folders = GetEngineFolders();
  std::optional<std::string> path = ArchiveHolding(folders, Utf8(archive), name);
  CArchive* chain = GetGlobalArchiveChain();
  if (!path || chain == nullptr) return 0;
  std::uint32_t data_base = 0;
  if (!chain->ChainFindEntry(record, path->c_str(), name) ||
      !chain->ChainGetDataBase(&data_base, path->c_str())) {
    return 0;
  }
  // The entry's offset counts from the start of the archive's data area. With a data base of
  // 0x200, an offset of 0x30 becomes 0x230 in the file.
  record->offset += data_base;
  if (archive_path != nullptr) {
    std::string file;
    // On this failure archive_path is untouched, but the record has already been filled and
    // shifted, so it must not be used when the result is 0.
    if (!chain->LocateEntryInChain(&file, path->c_str(), name)) return 0;
    *archive_path = file;
  }
  return 1;
}

std::uint32_t GetDataArchiveEntryField104(std::uint64_t* value, const char* archive,
                                          const char* name) {
  if (archive == nullptr) return 9;
  if (!CheckArchiveEntryName(name)) return 1;
  EngineFolders folders = GetEngineFolders();
  std::optional<std::string> path = ArchiveHolding(folders, Utf8(archive), name);
  CArchive* chain = GetGlobalArchiveChain();
  if (!path || chain == nullptr || !chain->ChainGetEntryField104(value, path->c_str(), name)) {
    return 1;
  }
  // A zero value is still stored in *value; only the result sets it apart.
  return *value == 0 ? 10 : 0;
}

namespace {

std::optional<std::vector<ArchiveEntryRecord>> ArchiveRecords(const char* archive) {
  CArchive* chain = GetGlobalArchiveChain();
  if (archive == nullptr || chain == nullptr) return std::nullopt;
  EngineFolders folders = GetEngineFolders();
  std::string archive_name = Utf8(archive);
  std::vector<ArchiveEntryRecord> records;
  if (chain->ChainCopyIndex(&records, (folders.data_folder + archive_name).c_str()) == 0) {
    return records;
  }
  // Any failure for the data folder's archive leads here, not just its absence from the chain.
  if (MediaUsable(folders) &&
      chain->ChainCopyIndex(&records, (folders.media_folder + archive_name).c_str()) == 0) {
    return records;
  }
  return std::nullopt;
}

std::string RecordName(const ArchiveEntryRecord& record) {
  // A name that fills the whole field has no closing NUL, so the length is bounded by the field
  // size.
  return std::string(record.name, strnlen(record.name, sizeof record.name));
}

}  // namespace

// Meant for two calls, first without out for the bytes, then with it for the names. For "a.txt"
// and "bg.png" the first gives 13, as each name has its NUL, and the second gives 2.
std::uint32_t ListArchiveEntryNames(std::string* out, std::uint32_t* count_or_bytes,
                                    const char* archive) {
  std::optional<std::vector<ArchiveEntryRecord>> records = ArchiveRecords(archive);
  if (!records) return 1;
  std::string names;
  for (const ArchiveEntryRecord& record : *records) {
    names += RecordName(record);
    names.push_back('\0');
  }
  if (out != nullptr) {
    *out = names;
    *count_or_bytes = static_cast<std::uint32_t>(records->size());
  } else {
    *count_or_bytes = static_cast<std::uint32_t>(names.size());
  }
  return 0;
}

std::int32_t ChooseArchiveEntry(std::string* out, const char* title, const char* prompt,
                                const char* archive) {
  std::optional<std::vector<ArchiveEntryRecord>> records = ArchiveRecords(archive);
  // The dialog belongs to the main thread, so other threads get -1, the same result as for a
  // missing archive or a cancelled choice.
  if (!records || !IsMainThread()) return -1;
  std::vector<std::string> names;
  for (const ArchiveEntryRecord& record : *records) names.push_back(RecordName(record));
  std::optional<std::size_t> chosen =
      GetFileServiceHost().ChooseFromList(Utf8(title), Utf8(prompt), names);
  if (!chosen || *chosen >= names.size()) return -1;
  *out = names[*chosen];
  return 0;
}

std::uint32_t UnloadDataArchive(const char* archive) {
  CArchive* chain = GetGlobalArchiveChain();
  if (archive == nullptr || chain == nullptr) return 1;
  EngineFolders folders = GetEngineFolders();
  std::string archive_name = Utf8(archive);
  if (chain->Unload((folders.data_folder + archive_name).c_str()) == 0) return 0;
  // Unlike the lookup in ArchiveRecords, this does not ask for the media drive to be ready.
  if (!folders.media_folder.empty() &&
      chain->Unload((folders.media_folder + archive_name).c_str()) == 0) {
    return 0;
  }
  return 1;
}

std::uint32_t WaitForDataFolderFile(const char* name, const char* caption, const char* text) {
  FileServiceHost& host = GetFileServiceHost();
  while (true) {
    EngineFolders folders = GetEngineFolders();
    if (platform::FileExists(folders.data_folder + Utf8(name))) return 1;
    // Tested after the file check, so another thread gets one look at the folder and never a
    // dialog.
    if (!IsMainThread()) return 0;
    // Choosing to quit only returns 0; unlike PromptForMedia, this does not end the engine itself.
    // Any other answer repeats the check at once, without a wait.
    if (!host.AskOkCancel(Utf8(caption), Utf8(text)) && host.AskQuit()) return 0;
  }
}

}  // namespace kve
