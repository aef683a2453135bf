/*
 * Turns the text of /proc/meminfo into byte counts. Each value is searched for from the start of
 * the text, so the order of its lines does not matter.
 */
#include "platform/system/physical_memory.h"

#include <charconv>
#include <fstream>
#include <iterator>
#include <string>

namespace kve::platform {
namespace {

// Reads the KiB of the line "name: <n> kB"; false when the text has no such line.
bool FindKib(std::string_view text, std::string_view name, std::uint64_t& kib) {
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    // Advanced before any continue; a last line without a newline puts this past the size, ending
    // the loop.
    at = end + 1;
    // The colon must follow the name directly, so "Cached" matches neither "SwapCached:" nor a
    // longer name beginning with it.
    if (line.size() <= name.size() || line.substr(0, name.size()) != name ||
        line[name.size()] != ':') {
      continue;
    }
    std::size_t digits = line.find_first_of("0123456789", name.size() + 1);
    if (digits == std::string_view::npos) return false;
    const char* first = line.data() + digits;
    return std::from_chars(first, line.data() + line.size(), kib).ec == std::errc();
  }
  return false;
}

}  // namespace

PhysicalMemory ParseMemoryInfo(std::string_view text) {
  PhysicalMemory memory;
  std::uint64_t kib = 0;
  if (FindKib(text, "MemTotal", kib)) memory.total = kib * 1024;
  if (FindKib(text, "MemAvailable", kib)) {
    memory.available = kib * 1024;
  } else {
    // Estimate for kernels without MemAvailable; a missing line counts as 0. With 100, 20 and 300
    // KiB the result is 420 * 1024 = 430080 bytes.
    std::uint64_t free = 0, buffers = 0, cached = 0;
    FindKib(text, "MemFree", free);
    FindKib(text, "Buffers", buffers);
    FindKib(text, "Cached", cached);
    memory.available = (free + buffers + cached) * 1024;
  }
  return memory;
}

PhysicalMemory GetPhysicalMemory() {
  std::ifstream file("/proc/meminfo");
  if (!file) return {};
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  return ParseMemoryInfo(text);
}

}  // namespace kve::platform
