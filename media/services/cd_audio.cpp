/*
 * Answers each call with 0 or does nothing, and CdAudioGetMode leaves the caller's *mode
 * unwritten, so callers must test the result.
 */
#include "media/services/cd_audio.h"

namespace kve {

std::uint32_t CdAudioOpen() { return 0; }

std::uint32_t CdAudioIsReady() { return 0; }

std::uint32_t CdAudioPlayTrack(std::uint32_t, std::uint32_t) { return 0; }

void CdAudioReplay() {}

std::uint32_t CdAudioStop() { return 0; }

std::uint32_t CdAudioClose() { return 0; }

std::uint32_t CdAudioGetMode(std::int32_t*) { return 0; }

}  // namespace kve
