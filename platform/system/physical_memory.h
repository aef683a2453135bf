// The machine's physical memory as the kernel reports it: the installed total and the part that
// programs can still have without the system swapping.
#pragma once

#include <cstdint>
#include <string_view>

namespace kve::platform {

struct PhysicalMemory {
  std::uint64_t total = 0;      // bytes
  std::uint64_t available = 0;  // bytes
};

// Reads the kernel's memory figures ("MemTotal" and "MemAvailable" of /proc/meminfo, in KiB).
// Kernels without "MemAvailable" count free memory, buffers and page cache instead. Both figures
// are 0 when the kernel gives none.
PhysicalMemory GetPhysicalMemory();

// The same figures from the text of a meminfo file (the kernel's lines "Name:   <n> kB").
PhysicalMemory ParseMemoryInfo(std::string_view text);

}  // namespace kve::platform
