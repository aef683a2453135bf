// Files that scripts read and write through the background loader's queue, polling a result
// word ($8128-$812B), and files by path: their times, the writable-folder test and the read past
// the file cache ($812C, $812D, $812F, $8132).
#include <chrono>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "foundation/engine/result_word.h"
#include "foundation/files/async_file_queue.h"
#include "foundation/files/file_system_services.h"
#include "interpreter/instructions/system/system_instructions.h"
#include "interpreter/instructions/system/system_operands.h"
#include "interpreter/memory/script_memory.h"
#include "interpreter/services/queued_file_results.h"
#include "interpreter/vm/vm_thread.h"
#include "platform/files/file_time.h"

namespace kve {
namespace {

// The queue's codes 0x80000001 to 0x80000004 reach the script as 1 to 4.
std::uint32_t ScriptCode(ResultCode code) { return code == kResultOk ? 0 : code & 0xFF; }

std::uint32_t OpenQueuedFile(CThread& t) {
  const std::uint32_t mode = t.Pop();
  const std::string path = PopString(t);
  std::uint8_t* out = AccessScriptMemory(t.Pop(), 4, t);
  std::uint32_t id = 0;
  const ResultCode code = OpenAsyncFile(id, path.c_str(), mode);
  if (code == kResultOk) std::memcpy(out, &id, 4);
  t.Push(ScriptCode(code));
  return kHandlerNext;
}

// The loader works on a ticket of the engine's; the script's result word (cleared now) and a
// read's buffer get the outcome on the thread's turn after the request is done.
template <typename Queue>
std::uint32_t QueueRequest(CThread& t, std::uint32_t result_pointer, std::uint32_t buffer_pointer,
                           Queue queue) {
  std::uint8_t* word = AccessScriptMemory(result_pointer, 4, t);
  auto ticket = std::make_shared<AsyncFileTicket>();
  const ResultCode code = queue(ticket);
  if (code == kResultOk) {
    StoreResultWord(reinterpret_cast<std::uint32_t*>(word), 0);
    WatchQueuedFileRequest(t, std::move(ticket), result_pointer, buffer_pointer);
  }
  t.Push(ScriptCode(code));
  return kHandlerNext;
}

std::uint32_t QueueClose(CThread& t) {
  const std::uint32_t id = t.Pop();
  return QueueRequest(t, t.Pop(), 0,
                      [&](const auto& ticket) { return QueueAsyncFileClose(ticket, id); });
}

std::uint32_t QueueTransfer(CThread& t) {
  const std::uint32_t count = t.Pop();
  const std::uint32_t buffer_pointer = t.Pop();
  const std::uint8_t* buffer = AccessScriptMemory(buffer_pointer, count, t);
  const std::uint32_t id = t.Pop();
  return QueueRequest(t, t.Pop(), buffer_pointer, [&](const auto& ticket) {
    return QueueAsyncFileTransfer(ticket, id, std::span(buffer, count));
  });
}

std::uint32_t QueueSeek(CThread& t) {
  const std::uint32_t position = t.Pop();
  const std::uint32_t id = t.Pop();
  return QueueRequest(t, t.Pop(), 0,
                      [&](const auto& ticket) { return QueueAsyncFileSeek(ticket, id, position); });
}

// A file time as the 16-byte system-time record (year, month, day of week, day, hour, minute,
// second, millisecond; UTC), and back.
constexpr std::size_t kSystemTimeSize = 16;

void WriteSystemTime(std::uint8_t* out, platform::FileTime time) {
  const platform::FileDateTime d = platform::ToUtcDateTime(time);
  const std::uint16_t fields[8] = {
      static_cast<std::uint16_t>(d.year),        static_cast<std::uint16_t>(d.month),
      static_cast<std::uint16_t>(d.day_of_week), static_cast<std::uint16_t>(d.day),
      static_cast<std::uint16_t>(d.hour),        static_cast<std::uint16_t>(d.minute),
      static_cast<std::uint16_t>(d.second),      static_cast<std::uint16_t>(d.millisecond)};
  std::memcpy(out, fields, sizeof fields);
}

// nullopt for a record that names no real time.
std::optional<platform::FileTime> ReadSystemTime(const std::uint8_t* in) {
  std::uint16_t f[8];
  std::memcpy(f, in, sizeof f);
  using namespace std::chrono;
  const year_month_day date{year{f[0]}, month{f[1]}, day{f[3]}};
  if (!date.ok() || f[4] > 23 || f[5] > 59 || f[6] > 59 || f[7] > 999) return std::nullopt;
  const std::int64_t seconds = sys_days{date}.time_since_epoch().count() * std::int64_t{86400} +
                               std::int64_t{f[4]} * 3600 + std::int64_t{f[5]} * 60 + f[6];
  return platform::MakeFileTime(seconds, std::int64_t{f[7]} * 1000000);
}

std::uint32_t GetFileTimes(CThread& t) {
  const std::string path = PopString(t);
  std::uint8_t* outs[3];
  for (int i = 2; i >= 0; --i) {
    const std::uint32_t pointer = t.Pop();
    outs[i] = pointer != 0 ? AccessScriptMemory(pointer, kSystemTimeSize, t) : nullptr;
  }
  platform::FileTime times[3] = {};
  const std::uint32_t read = GetFileTimesByName(path.c_str(), &times[0], &times[1], &times[2]);
  for (int i = 0; i < 3 && read != 0; ++i) {
    if (outs[i] != nullptr) WriteSystemTime(outs[i], times[i]);
  }
  t.Push(read);
  return kHandlerNext;
}

// A record that names no real time sets nothing and gives 0.
std::uint32_t SetFileTimes(CThread& t) {
  std::optional<platform::FileTime> times[3];
  bool valid = true;
  for (int i = 2; i >= 0; --i) {
    const std::uint32_t pointer = t.Pop();
    if (pointer == 0) continue;
    times[i] = ReadSystemTime(AccessScriptMemory(pointer, kSystemTimeSize, t));
    valid = valid && times[i].has_value();
  }
  const std::string path = PopString(t);
  auto time = [](const std::optional<platform::FileTime>& value) {
    return value ? &*value : nullptr;
  };
  t.Push(valid ? SetFileTimesByName(path.c_str(), time(times[0]), time(times[1]), time(times[2]))
               : 0);
  return kHandlerNext;
}

std::uint32_t FolderWritable(CThread& t) {
  const std::string folder = PopString(t);
  t.Push(IsFolderWritable(folder.c_str()));
  return kHandlerNext;
}

// The bytes read must fit the buffer.
std::uint32_t ReadUnbuffered(CThread& t) {
  const std::uint32_t size = t.Pop();
  const std::string path = PopString(t);
  const std::uint32_t psize = t.Pop();
  const std::uint32_t pbuf = t.Pop();
  std::vector<std::uint8_t> data;
  const std::int32_t result = ReadFileUnbuffered(data, path.c_str(), size);
  if (result == 0) {
    if (!data.empty())
      std::memcpy(AccessScriptMemory(pbuf, data.size(), t), data.data(), data.size());
    WriteWordToScript(t, psize, static_cast<std::uint32_t>(data.size()));
  }
  t.Push(static_cast<std::uint32_t>(result));
  return kHandlerNext;
}

}  // namespace

void RegisterQueuedFileInstructions(InstructionTable& system81) {
  system81[0x28] = OpenQueuedFile;
  system81[0x29] = QueueClose;
  system81[0x2A] = QueueTransfer;
  system81[0x2B] = QueueSeek;
  system81[0x2C] = GetFileTimes;
  system81[0x2D] = SetFileTimes;
  system81[0x2F] = FolderWritable;
  system81[0x32] = ReadUnbuffered;
}

}  // namespace kve
