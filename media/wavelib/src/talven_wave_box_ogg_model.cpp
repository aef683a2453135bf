/*
 * Feeds vorbisfile from a storage through callbacks and turns its float planes into interleaved
 * PCM. InitDecoder opens the stream and picks the channel map; Decode then fills the scratch
 * buffer a chunk at a time, passes each chunk to the output and advances decoder_position_ by the
 * frames the output took. The storage must outlive the vorbisfile state that reads it, which sets
 * the order in Close.
 */
#include "media/wavelib/src/talven_wave_box_ogg_model.h"

#include <algorithm>
#include <limits>

#include "media/wavelib/src/sample_scaling.h"

namespace kve::wavelib {
namespace {

// The storage's callbacks for vorbisfile; the stream starts after the 64-byte header.
std::size_t ReadStream(void* buffer, std::size_t size, std::size_t count, void* source) {
  auto* storage = static_cast<CStorageModel*>(source);
  std::uint64_t wanted = 0;
  if (__builtin_mul_overflow(static_cast<std::uint64_t>(size), static_cast<std::uint64_t>(count),
                             &wanted)) {
    // A product too large for 64 bits becomes the largest request, which the limit below then cuts
    // to what the storage can be asked for.
    wanted = std::numeric_limits<std::uint64_t>::max();
  }
  // The request stays below kStreamFailed, so a full read can never return the same number as a
  // failure.
  const std::uint32_t got = storage->Read(
      buffer, static_cast<std::uint32_t>(std::min<std::uint64_t>(wanted, kStreamFailed - 1)));
  // The storage's failure at the end of its data is the end of the stream.
  return got == kStreamFailed ? 0 : got;
}

// Offset 100 from the start lands on storage byte 164. The other two bases need no header added,
// because the storage's position and size already count it.
int SeekStream(void* source, std::int64_t offset, int whence) {
  auto* storage = static_cast<CStorageModel*>(source);
  std::int64_t base = 0;
  switch (whence) {
    case 0:
      base = kKxHeaderSize;
      break;
    case 1:
      base = storage->GetPosition();
      break;
    case 2:
      base = storage->GetSize();
      break;
    default:
      return -1;
  }
  // A sum that overflows, falls below zero or does not fit the 32 bits Seek takes is refused
  // before the storage moves.
  std::int64_t target = 0;
  if (__builtin_add_overflow(offset, base, &target) || target < 0 || target > 0xFFFFFFFFll) {
    return -1;
  }
  storage->Seek(static_cast<std::uint32_t>(target));
  // The position is read back to learn whether the seek worked; a storage that stopped elsewhere
  // is reported as a failure.
  return storage->GetPosition() == target ? 0 : -1;
}

// Clearing a vorbisfile state calls this, but the storage belongs to the box, so nothing is freed
// here.
int CloseStream(void*) { return 0; }

long TellStream(void* source) {
  return static_cast<long>(static_cast<CStorageModel*>(source)->GetPosition()) - kKxHeaderSize;
}

// Converts count samples of one Vorbis channel into every stride-th place of the output.
template <std::uint32_t kBytes>
void StoreChannel(const float* samples, long count, double gain, std::uint8_t* out,
                  std::uint32_t stride) {
  constexpr std::uint32_t kBits = kBytes * 8;
  // With a gain, each sample goes through the double-precision conversion with its own limits; the
  // faster path below is for unit gain alone.
  if (gain != 1.0) {
    for (long f = 0; f < count; ++f, out += stride) {
      StorePcmSample(out, kBytes, VorbisSampleToPcm(samples[f], gain, kBits));
    }
    return;
  }
  // At unit gain the scaling by a power of two is exact in single precision, as it is in double.
  // The samples are converted a run at a time without branches, so that the compiler can do
  // several at once, and then stored.
  constexpr float kFull = kBytes == 3 ? 8388608.0f : 32768.0f;
  // Full scale less one is exact in a float at both widths. A 16-bit sample of 1.0 scales to 32768
  // and is held at 32767, while -1.0 becomes -32768 unchanged.
  constexpr float kHigh = kFull - 1;
  constexpr long kRun = 256;
  std::array<std::int32_t, kRun> run;
  for (long first = 0; first < count; first += kRun) {
    const long length = std::min(kRun, count - first);
    for (long f = 0; f < length; ++f) {
      const float scaled = samples[first + f] * kFull;
      // NaN becomes silence; the limits hold the rest in range.
      const float clean = scaled == scaled ? scaled : 0.0f;
      // The limits must come before the cast, since converting a float outside the integer's range
      // is undefined. The cast truncates toward zero.
      run[f] = static_cast<std::int32_t>(std::max(std::min(clean, kHigh), -kFull));
    }
    for (long f = 0; f < length; ++f, out += stride) {
      const std::int32_t sample = run[f];
      // Low byte first, whatever the byte order of the machine.
      out[0] = static_cast<std::uint8_t>(sample);
      out[1] = static_cast<std::uint8_t>(sample >> 8);
      if constexpr (kBytes == 3) out[2] = static_cast<std::uint8_t>(sample >> 16);
    }
  }
}

constexpr platform::VorbisStreamCallbacks kStreamCallbacks = {ReadStream, SeekStream, CloseStream,
                                                              TellStream};

// Row n serves n channels, and entry c is the output place of Vorbis channel c. With six channels
// Vorbis sends the centre second and the low frequency last; row 6 moves them to places 2 and 3.
// Row 0 is the identity, used for counts above 8.
constexpr std::array<std::array<std::uint8_t, 8>, 9> kChannelMaps = {{
    {0, 1, 2, 3, 4, 5, 6, 7},
    {0},
    {0, 1},
    {0, 2, 1},
    {0, 1, 2, 3},
    {0, 2, 1, 3, 4},
    {0, 2, 1, 4, 5, 3},
    {0, 2, 1, 5, 6, 4, 3},
    {0, 2, 1, 4, 5, 6, 7, 3},
}};

}  // namespace

// A value of 0.5 at unit gain gives 4194304 in 24 bits and 16384 in 16. A width other than 24 is
// treated as 16.
std::int32_t VorbisSampleToPcm(float value, double gain, std::uint32_t bits_per_sample) {
  if (bits_per_sample == 24) {
    return TruncateToSample(value * 8388608.0 * gain, kSample24Min, kSample24Max);
  }
  return TruncateToSample(value * 32768.0 * gain, kSample16Min, kSample16Max);
}

const std::array<std::uint8_t, 8>& VorbisChannelMap(std::uint32_t channels) {
  return kChannelMaps[channels <= 8 ? channels : 0];
}

bool CTalvenWaveBoxOGGModel::AcceptsHeader(const KxHeader& header, std::uint32_t bits_per_sample) {
  return header.codec_id == kCodecOggVorbis &&
         IsPlayableKxHeader(header, kMaxChannels, bits_per_sample);
}

void CTalvenWaveBoxOGGModel::Close() {
  // The vorbisfile state goes first, while the storage it reads from still exists; the base Close
  // deletes that storage.
  vorbis_->Clear();
  CTalvenWaveBoxModel::Close();
}

std::uint32_t CTalvenWaveBoxOGGModel::InitDecoder(double gain) {
  gain_ = gain;
  return OpenVorbis(vorbis_, storage_.get(), header_);
}

std::uint32_t CTalvenWaveBoxOGGModel::OpenVorbis(platform::VorbisFile* file, CStorageModel* storage,
                                                 const KxHeader& header) {
  if (file->Open(storage, kStreamCallbacks) < 0) return kWaveOpenDecoderFailed;
  // Decode lays out frames by the header's channel count and indexes the planes with it, so a
  // stream with another count is cleared and refused here.
  if (file->GetChannels() != static_cast<int>(header.channels)) {
    file->Clear();
    return kWaveOpenDecoderFailed;
  }
  channel_map_ = &VorbisChannelMap(header.channels);
  return 0;
}

std::uint32_t CTalvenWaveBoxOGGModel::Decode(COutputStreamModel* output, std::uint32_t frames) {
  // After ReleaseDecoder the state is no longer open, so a later call yields 0 frames.
  if (!vorbis_->IsOpen() || !scratch_ || !output || decoder_position_ >= header_.frame_count) {
    return 0;
  }
  const std::uint32_t channels = format_.channels;
  const std::uint32_t block_align = format_.block_align;
  const std::uint32_t bits = format_.bits_per_sample;
  const std::uint32_t sample_bytes = bits / 8;
  const std::array<std::uint8_t, 8>& map = *channel_map_;
  std::uint32_t remaining = std::min(frames, header_.frame_count - decoder_position_);
  // Whole frames only: at 6 bytes a frame the 1048576-byte scratch buffer holds 174762.
  const std::uint32_t chunk_limit = kScratchBytes / block_align;
  std::uint32_t produced = 0;
  while (remaining > 0) {
    const std::uint32_t chunk = std::min(remaining, chunk_limit);
    std::uint32_t filled = 0;
    bool ended = false;
    // One ReadFloat may return fewer frames than asked, so reads repeat until the chunk is full or
    // the stream ends.
    while (filled < chunk) {
      float** planes = nullptr;
      int link = -1;
      const long got = vorbis_->ReadFloat(&planes, static_cast<int>(chunk - filled), &link);
      // A hole is a gap in the data and not its end; the next read carries on behind it.
      if (got == platform::kVorbisHole) continue;
      if (got <= 0 || vorbis_->GetChannels(link) != static_cast<int>(channels)) {
        ended = true;
        break;
      }
      std::uint8_t* first = scratch_.get() + static_cast<std::size_t>(filled) * block_align;
      for (std::uint32_t c = 0; c < channels; ++c) {
        // In 16-bit output with six channels, Vorbis channel 1 has place 2, so its samples start
        // at byte 4 and repeat every 12 bytes.
        std::uint8_t* out = first + map[c] * sample_bytes;
        if (bits == 24) {
          StoreChannel<3>(planes[c], got, gain_, out, block_align);
        } else {
          StoreChannel<2>(planes[c], got, gain_, out, block_align);
        }
      }
      filled += static_cast<std::uint32_t>(got);
    }
    // Frames converted before the stream ended are still delivered; the end is acted on after this
    // write.
    std::uint32_t taken = filled > 0 ? output->Write(scratch_.get(), filled * block_align) : 0;
    if (taken == kStreamFailed) taken = 0;
    produced += taken / block_align;
    if (ended || taken < filled * block_align) break;
    // Reaching this line means the chunk was filled and taken whole, so it can be subtracted in
    // full.
    remaining -= chunk;
  }
  decoder_position_ += produced;
  return produced;
}

}  // namespace kve::wavelib
