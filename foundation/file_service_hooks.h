// The file services that the save files, the background loader and its job threads reach
// through hooks, because they are built on top of this part of the foundation: the save folder,
// loading and reading data files, decoding loaded files and reading URLs. The engine registers
// them once at start-up, before the loader thread starts; a hook left empty does nothing and
// answers "nothing found" (an empty folder, size 0, code 1, -1 for a URL).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "foundation/data_holder.h"

namespace kve {

struct FileServiceHooks {
  // The save folder in engine form with its closing "\"; empty when there is none.
  std::function<std::string()> save_folder;
  // Loads and decodes a data file (the archive may be null) into the holder; prompt asks for
  // the media when the file is missing. The decoded size, 0 when missing.
  std::function<std::uint32_t(DataHolder& holder, const char* archive, const char* name,
                              bool prompt)>
      load_data_file;
  // The stored (not decoded) size of a data file; 0 when missing.
  std::function<std::uint32_t(const char* archive, const char* name)> get_data_file_size;
  // Reads length raw bytes at offset of a data file into buffer: 0 with the count, 1 missing,
  // 2 offset beyond the end, 3 short or too long.
  std::function<std::uint32_t(std::uint8_t* buffer, const char* archive, const char* name,
                              std::uint32_t offset, std::uint32_t length, std::uint32_t& count)>
      read_data_file_range;
  // Decodes a loaded file image (compressed containers, pictures) into the holder: 0 with the
  // decoded size, else a loader code.
  std::function<std::uint32_t(DataHolder& holder, std::uint32_t& size,
                              std::span<const std::uint8_t> data)>
      decode_loaded_blob;
  // Reads length bytes at offset of a URL into buffer, or with length 0 measures the whole
  // resource into size. The internet session is stored in session while the read runs, so
  // that another thread can close it to cancel. The read's code.
  std::function<std::int32_t(std::atomic<std::uintptr_t>& session, std::uint8_t* buffer,
                             std::uint32_t& size, const std::string& url, std::uint32_t offset,
                             std::uint32_t length)>
      read_url;
  // Closes an internet session that read_url stored.
  std::function<void(std::uintptr_t session)> close_internet_session;
};

// Replaces the registered hooks (main thread, at start-up, while no loader or job thread runs).
void SetFileServiceHooks(FileServiceHooks hooks);
const FileServiceHooks& GetFileServiceHooks();

// The save folder joined with a file name; empty when there is no save folder.
std::string SaveFolderPath(std::string_view name);

}  // namespace kve
