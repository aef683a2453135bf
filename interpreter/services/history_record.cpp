/*
 * Converts a history record to and from the fixed block that scripts use, and checks that its
 * texts fit. Reading and writing take their offsets from the same field constants, which keeps the
 * two in step. Writing shortens a long text without reporting it, so a caller that wants it
 * refused has to call CheckHistoryRecord first.
 */
#include "interpreter/services/history_record.h"

#include <algorithm>
#include <cstring>

namespace kve {
namespace {

std::string ReadField(std::span<const std::uint8_t, kHistoryBlockSize> block,
                      HistoryBlockField field) {
  const auto* start = reinterpret_cast<const char*>(block.data() + field.offset);
  // The bound keeps a text without a NUL from running into the next field: a full 32-byte name
  // gives 32 bytes, which CheckHistoryRecord refuses.
  return std::string(start, ::strnlen(start, field.size));
}

std::optional<std::string> ReadOptionalField(std::span<const std::uint8_t, kHistoryBlockSize> block,
                                             HistoryBlockField field) {
  std::string text = ReadField(block, field);
  if (text.empty()) return std::nullopt;
  return text;
}

void WriteField(std::span<std::uint8_t> out, HistoryBlockField field, const std::string& text) {
  // One byte stays free for the NUL: a 40-byte name in a 32-byte field is cut to 31 bytes, with
  // the NUL at index 31.
  const std::size_t length = std::min(text.size(), field.size - 1);
  std::memcpy(out.data() + field.offset, text.data(), length);
  out[field.offset + length] = 0;
}

bool TooLong(const std::optional<std::string>& text, HistoryBlockField field) {
  return text && text->size() >= field.size;
}

}  // namespace

ResultCode CheckHistoryRecord(const HistoryRecord& record) {
  if (TooLong(record.archive_name, kHistoryArchiveField)) return kHistoryArchiveNameTooLong;
  if (TooLong(record.file_name, kHistoryFileField)) return kHistoryFileNameTooLong;
  if (TooLong(record.name, kHistoryNameField)) return kHistoryNameTooLong;
  // The plain string converts to a temporary optional here, so the message passes the same test as
  // the others.
  if (TooLong(record.message, kHistoryMessageField)) return kHistoryMessageTooLong;
  if (TooLong(record.reading_list, kHistoryReadingField)) return kHistoryReadingListTooLong;
  return kResultOk;
}

HistoryRecord ReadHistoryBlock(std::span<const std::uint8_t, kHistoryBlockSize> block) {
  HistoryRecord record;
  std::memcpy(&record.values[0], block.data() + kHistoryFirstValueOffset, 4);
  std::memcpy(&record.values[1], block.data() + kHistoryMoreValuesOffset, 8 * 4);
  record.archive_name = ReadOptionalField(block, kHistoryArchiveField);
  record.file_name = ReadOptionalField(block, kHistoryFileField);
  record.name = ReadOptionalField(block, kHistoryNameField);
  record.message = ReadField(block, kHistoryMessageField);
  record.reading_list = ReadOptionalField(block, kHistoryReadingField);
  return record;
}

void WriteHistoryBlock(std::span<std::uint8_t> out, const HistoryRecord& record,
                       bool with_reading_list) {
  std::fill_n(out.begin(), kHistoryBlockHeadSize, std::uint8_t{0});
  std::memcpy(out.data() + kHistoryFirstValueOffset, &record.values[0], 4);
  std::memcpy(out.data() + kHistoryMoreValuesOffset, &record.values[1], 8 * 4);
  // An absent text is written as an empty one, which ReadHistoryBlock turns back into absent.
  WriteField(out, kHistoryArchiveField, record.archive_name.value_or(""));
  WriteField(out, kHistoryFileField, record.file_name.value_or(""));
  WriteField(out, kHistoryNameField, record.name.value_or(""));
  WriteField(out, kHistoryMessageField, record.message);
  // Without the flag out may end at 0x200, so this field must not be touched then.
  if (with_reading_list && record.reading_list) {
    WriteField(out, kHistoryReadingField, *record.reading_list);
  }
}

}  // namespace kve
