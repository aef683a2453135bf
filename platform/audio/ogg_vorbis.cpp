/*
 * Keeps the library's types out of the header by holding the decoder in a private state. Open
 * passes the caller's callbacks to vorbisfile, and the open flag, set only on success, gates the
 * other calls: without it they answer 0 or an error code and never reach the library.
 */
#include "platform/audio/ogg_vorbis.h"

#include <vorbis/vorbisfile.h>

namespace kve::platform {

// The header spells this code as a number because it does not include vorbisfile.h; the build
// stops should the two ever differ.
static_assert(kVorbisHole == OV_HOLE);

struct VorbisFile::State {
  OggVorbis_File file{};
  bool open = false;
};

VorbisFile::VorbisFile() : state_(std::make_unique<State>()) {}

VorbisFile::~VorbisFile() { Clear(); }

int VorbisFile::Open(void* source, const VorbisStreamCallbacks& callbacks) {
  Clear();
  const ov_callbacks library_callbacks = {callbacks.read, callbacks.seek, callbacks.close,
                                          callbacks.tell};
  const int result = ov_open_callbacks(source, &state_->file, nullptr, 0, library_callbacks);
  // A failed open has already released what it made.
  state_->open = result == 0;
  return result < 0 ? result : 0;
}

bool VorbisFile::IsOpen() const { return state_->open; }

int VorbisFile::GetChannels(int link) const {
  if (!state_->open) return 0;
  const vorbis_info* info = ov_info(&state_->file, link);
  return info ? info->channels : 0;
}

long VorbisFile::ReadFloat(float*** channels, int frames, int* link) {
  if (!state_->open) return OV_EINVAL;
  return ov_read_float(&state_->file, channels, frames, link);
}

int VorbisFile::PcmSeek(std::int64_t frame) {
  if (!state_->open) return OV_EINVAL;
  return ov_pcm_seek(&state_->file, frame);
}

void VorbisFile::Clear() {
  if (!state_->open) return;
  ov_clear(&state_->file);
  state_->open = false;
}

}  // namespace kve::platform
