// Optional feature hooks: entry points that the engine offers for features it does not have. The
// start-up hook runs first at start-up; four more stand behind the feature instructions. Each
// reports that the feature is not supported.
#pragma once

#include <cstdint>

#include "foundation/engine/result_code.h"

namespace kve {

inline constexpr ResultCode kFeatureNotSupported = 0x80000004;
inline constexpr ResultCode kFeatureFailed = 0x80000015;
inline constexpr std::uint32_t kFeatureHookCount = 4;

// Start-up goes on when this returns 0 or kFeatureNotSupported.
ResultCode StartupHook();
// Hook 0..3 of the feature instructions with the two values they pop.
ResultCode CallFeatureHook(std::uint32_t hook, std::uint64_t first, std::uint64_t second);
// What a feature instruction pushes for a hook's result: 1 not supported, 2 failed, 0 done, -1
// for anything else.
std::uint32_t FeatureHookScriptResult(ResultCode code);

}  // namespace kve
