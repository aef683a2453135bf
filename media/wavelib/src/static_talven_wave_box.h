// The whole-sound boxes: the sound is decoded completely into memory when the box opens, and
// reads are served from that memory. A speaker reads a whole sound exactly once per play, so it
// always plays once; its loop flag does not make it repeat. The fade-in ramps the decoded sound
// in place.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

#include "foundation/numeric/rounding.h"
#include "foundation/storage/memory_storage.h"
#include "media/wavelib/src/sample_scaling.h"
#include "media/wavelib/src/talven_wave_box_adpcm4_model.h"
#include "media/wavelib/src/talven_wave_box_hfadpcm8_model.h"
#include "media/wavelib/src/talven_wave_box_ogg_model.h"
#include "media/wavelib/src/talven_wave_box_pcm16_model.h"

namespace kve::wavelib {

template <class CodecModel>
class CStaticTalvenWaveBox final : public CodecModel {
 public:
  CStaticTalvenWaveBox() = default;

  void Close() override {
    memory_ = nullptr;
    CodecModel::Close();
  }

  void GoToLoopStart() override {
    this->reader_position_ = this->decoder_position_ = this->header_.loop_start;
    if (memory_) memory_->Seek(this->format_.block_align * this->header_.loop_start);
  }

  void Rewind() override {
    BoxLockHolder hold(this->lock_);
    this->reader_position_ = this->decoder_position_ = 0;
    if (memory_) memory_->Seek(0);
  }

  // Each sample s of frame i below n = the frames of ms milliseconds becomes
  // floor(snap(s * i * (1 / n)) + 0.5), in single precision with snap the rounding within 2^-14:
  // 0, kFadeInTooLong (nothing changed) when n passes the sound's length, kFadeInNotOpen.
  std::int32_t FadeIn(std::uint32_t ms) override {
    if (!this->open_ || !memory_) return kFadeInNotOpen;
    const std::uint64_t rate = this->header_.sample_rate;
    const std::uint64_t ramp = (ms % 1000) * rate / 1000 + rate * (ms / 1000);
    if (ramp > this->header_.frame_count) return kFadeInTooLong;
    const std::uint32_t frames = static_cast<std::uint32_t>(ramp);
    if (frames == 0) return 0;
    const float reciprocal = 1.0f / static_cast<float>(frames);
    const std::uint32_t samples_per_frame = this->format_.channels;
    const std::uint32_t sample_bytes = this->format_.bits_per_sample / 8;
    std::uint8_t* p = memory_->GetBuffer();
    for (std::uint32_t i = 0; i < frames; ++i) {
      for (std::uint32_t c = 0; c < samples_per_frame; ++c, p += sample_bytes) {
        const std::int64_t sample = LoadPcmSample(p, sample_bytes);
        const float scaled = static_cast<float>(sample * i) * reciprocal;
        const auto faded =
            static_cast<std::int64_t>(std::floor(RoundWithinTolerance(scaled, kFadeSnap) + 0.5f));
        StorePcmSample(p, sample_bytes, static_cast<std::int32_t>(faded));
      }
    }
    return 0;
  }

 protected:
  // Decodes the whole sound into memory, which becomes the box's storage and data stream. The
  // memory grows as frames really decode, so a header that claims more than its data gives costs
  // nothing.
  std::uint32_t InitDecoder(double gain) override {
    if (std::uint32_t code = CodecModel::InitDecoder(gain); code != 0) return code;
    const std::uint32_t block = this->format_.block_align;
    const std::uint32_t total = this->header_.frame_count;
    if (std::uint64_t{block} * total > kKxLargestDecodedSound) return kWaveOpenRefused;
    std::uint32_t capacity = std::min(total, std::max(kFirstDecodedBytes / block, 1u));
    auto memory = std::make_unique<CMemoryStorage>(capacity * block);
    if (memory->GetSize() != capacity * block || !memory->GetBuffer()) {
      return kWaveOpenDecoderFailed;
    }
    memory->SetAccess(kStorageReadable | kStorageWritable);
    std::uint32_t done = 0;
    while (done < total) {
      if (done == capacity) {
        capacity = static_cast<std::uint32_t>(std::min<std::uint64_t>(total, capacity * 2ull));
        if (memory->Resize(capacity * block) == 0) return kWaveOpenDecoderFailed;
      }
      memory->Seek(done * block);
      const std::uint32_t wanted = capacity - done;
      const std::uint32_t got = this->Decode(memory.get(), wanted);
      done += got;
      if (got < wanted) break;
    }
    if (done < total && this->header_.codec_id != kCodecOggVorbis) {
      // A sound whose data ends early stays silent after it: its data bounds its length.
      if (memory->Resize(total * block) == 0) return kWaveOpenDecoderFailed;
    } else if (done < total) {
      // Ogg Vorbis data bounds nothing: the sound ends where its data does.
      if (done == 0) return kWaveOpenRefused;
      this->header_.frame_count = done;
      if (this->header_.loop_start >= done) this->header_.loop_start = 0;
      if (memory->Resize(done * block) == 0) return kWaveOpenDecoderFailed;
    }
    this->ReleaseDecoder();
    this->ReleaseScratch();
    memory->Seek(0);
    memory_ = memory.get();
    this->data_stream_ = memory_;
    this->storage_ = std::move(memory);
    return 0;
  }

 private:
  static constexpr float kFadeSnap = 1.0f / 16384.0f;
  static constexpr std::uint32_t kFirstDecodedBytes = 1u << 20;

  CMemoryStorage* memory_ = nullptr;  // the storage once the sound is decoded
};

using CStaticTalvenWaveBoxADPCM4 = CStaticTalvenWaveBox<CTalvenWaveBoxADPCM4Model>;
using CStaticTalvenWaveBoxPCM16 = CStaticTalvenWaveBox<CTalvenWaveBoxPCM16Model>;
using CStaticTalvenWaveBoxHFADPCM8 = CStaticTalvenWaveBox<CTalvenWaveBoxHFADPCM8Model>;
using CStaticTalvenWaveBoxOGG = CStaticTalvenWaveBox<CTalvenWaveBoxOGGModel>;

}  // namespace kve::wavelib
