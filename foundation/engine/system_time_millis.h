// The millisecond field (0-999) of the current system time, which seeds freshly written
// containers.
#pragma once

#include <cstdint>

namespace kve {

std::uint32_t SystemTimeMillisecondField();

}  // namespace kve
