// One record of the message history (the backlog of messages a game has shown) and the 1024-byte
// history-record form in which scripts pass a record in or receive one:
//
//   0x000   4  value 0
//   0x040  32  values 1 to 8
//   0x0A0  32  archive name, NUL-terminated, at most 31 bytes
//   0x0C0  32  file name, at most 31 bytes
//   0x0E0  32  speaker name, at most 31 bytes
//   0x100 256  message, at most 255 bytes
//   0x200 512  reading list, at most 511 bytes
//
// The other bytes are unused.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "foundation/engine/result_code.h"

namespace kve {

inline constexpr std::size_t kHistoryBlockSize = 1024;
// The part of the form written when a record is read without its reading list.
inline constexpr std::size_t kHistoryBlockHeadSize = 0x200;

// The fields' offsets and sizes (each text holds one byte less than its field).
struct HistoryBlockField {
  std::size_t offset;
  std::size_t size;
};
inline constexpr HistoryBlockField kHistoryArchiveField{0x0A0, 32};
inline constexpr HistoryBlockField kHistoryFileField{0x0C0, 32};
inline constexpr HistoryBlockField kHistoryNameField{0x0E0, 32};
inline constexpr HistoryBlockField kHistoryMessageField{0x100, 256};
inline constexpr HistoryBlockField kHistoryReadingField{0x200, 512};
inline constexpr std::size_t kHistoryFirstValueOffset = 0x000;
inline constexpr std::size_t kHistoryMoreValuesOffset = 0x040;

// Which text is too long.
inline constexpr ResultCode kHistoryArchiveNameTooLong = 0x80000001;
inline constexpr ResultCode kHistoryFileNameTooLong = 0x80000002;
inline constexpr ResultCode kHistoryNameTooLong = 0x80000003;
inline constexpr ResultCode kHistoryMessageTooLong = 0x80000004;
inline constexpr ResultCode kHistoryReadingListTooLong = 0x80000005;

struct HistoryRecord {
  std::array<std::uint32_t, 9> values{};
  std::optional<std::string> archive_name;
  std::optional<std::string> file_name;
  std::optional<std::string> name;
  std::string message;
  std::optional<std::string> reading_list;
};

// 0, or the code of the first text (archive name, file name, name, message, reading list) that
// does not fit its field.
ResultCode CheckHistoryRecord(const HistoryRecord& record);

// The record a block holds: each text runs to its NUL or to the end of its field (so a text with
// no NUL in its field is one byte too long); an empty archive name, file name, name or reading
// list counts as absent, the message is always taken.
HistoryRecord ReadHistoryBlock(std::span<const std::uint8_t, kHistoryBlockSize> block);

// Clears the first 0x200 bytes of out, then writes the values and the archive name, file name,
// name and message; the reading list goes to 0x200 only with with_reading_list and when the
// record has one. out holds 1024 bytes, or 0x200 without the reading list. Texts are cut to fit
// their fields.
void WriteHistoryBlock(std::span<std::uint8_t> out, const HistoryRecord& record,
                       bool with_reading_list);

}  // namespace kve
