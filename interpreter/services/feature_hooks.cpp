/*
 * Answers the hooks with a fixed refusal, whatever the arguments, and maps result codes to the
 * small numbers scripts receive.
 */
#include "interpreter/services/feature_hooks.h"

namespace kve {

ResultCode StartupHook() { return kFeatureNotSupported; }

ResultCode CallFeatureHook(std::uint32_t, std::uint64_t, std::uint64_t) {
  return kFeatureNotSupported;
}

std::uint32_t FeatureHookScriptResult(ResultCode code) {
  switch (code) {
    case kFeatureNotSupported:
      return 1;
    case kFeatureFailed:
      return 2;
    case 0:
      return 0;
    default:
      return 0xFFFFFFFF;
  }
}

}  // namespace kve
