// Helpers shared by the file and archive tests: archives made by our own writer in a temporary
// folder, and raw index bytes for the hostile cases.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/files/file_system.h"
#include "tests/support/temp_folder.h"
#include "tools/archive_writer.h"

namespace kve::testing {

// Gives a file a last-write time, so that a replaced file is told apart by its time alone.
inline void SetWriteTime(const std::string& engine_path, std::int64_t seconds) {
  ASSERT_TRUE(
      platform::SetFileTimes(engine_path, std::nullopt, platform::MakeFileTime(seconds, 0)));
}

// A reader learns of a change from the system's file watch, which reports it a moment after
// the change: tests call again until the answer they expect comes, and fail only when it
// has not come after many seconds.
template <typename Call>
auto Eventually(Call call, const decltype(call())& expected) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  auto answer = call();
  while (answer != expected && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::yield();
    answer = call();
  }
  return answer;
}

struct TestEntry {
  std::string name;
  std::string data;
  std::uint64_t field104 = 0;
};

// The engine path of a file below the folder ("a/b.arc" -> "<folder>\a\b.arc").
inline std::string EngineFile(const TempFolder& folder, std::string_view relative) {
  std::string path = folder.EnginePath() + std::string(relative);
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

// Writes an archive with our writer and returns its engine path.
inline std::string WriteTestArchive(const TempFolder& folder, std::string_view relative,
                                    tools::ArchiveFormat format,
                                    const std::vector<TestEntry>& entries) {
  tools::ArchiveWriter writer(format);
  for (const TestEntry& entry : entries) {
    if (!writer.Add(entry.name, entry.data, entry.field104)) {
      throw std::runtime_error("the writer refused " + entry.name);
    }
  }
  folder.Write(relative, "");  // creates the folders on the way
  std::string path = EngineFile(folder, relative);
  if (!writer.WriteFile(path)) throw std::runtime_error("cannot write " + path);
  return path;
}

inline std::string LittleEndian32(std::uint32_t value) {
  std::string bytes(4, '\0');
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>(value >> (8 * i));
  return bytes;
}

// A 16-byte header.
inline std::string ArchiveHeader(std::string_view signature, std::uint32_t count) {
  return std::string(signature) + LittleEndian32(count);
}

// One raw index entry: the name padded to the field, then offset and size, then zeros.
inline std::string RawEntry(std::string_view name, std::size_t name_field, std::size_t entry_size,
                            std::uint32_t offset, std::uint32_t size) {
  std::string entry(name);
  entry.resize(name_field, '\0');
  entry += LittleEndian32(offset) + LittleEndian32(size);
  entry.resize(entry_size, '\0');
  return entry;
}

}  // namespace kve::testing
