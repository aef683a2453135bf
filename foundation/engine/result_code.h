// Result codes of engine services. 0 is success everywhere; failures count up from 0x80000001
// and each component documents its own codes, which do not share meanings across components.
#pragma once

#include <cstdint>

namespace kve {

using ResultCode = std::uint32_t;

inline constexpr ResultCode kResultOk = 0;

}  // namespace kve
