// CTalvenWaveBoxModel: a wave box on a "kx  " file. Opening reads and checks the header, sets the
// output format from it (16-bit PCM, or 24-bit for Ogg Vorbis on a device that takes it) and
// starts the codec's decoder. It keeps the loop count and the tick of the last loop restart for
// the sound manager, which reads them without a lock. The codec models below it decode; the
// whole-sound and streamed boxes above them decide where the decoded frames go.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <new>

#include "media/wavelib/src/kx_header.h"
#include "media/wavelib/src/wave_box_model.h"

namespace kve::wavelib {

// Open's codes.
inline constexpr std::uint32_t kWaveOpenTooShort = 0x10000003;
inline constexpr std::uint32_t kWaveOpenBadMagic = 0x11000001;
inline constexpr std::uint32_t kWaveOpenRefused = 0x11000004;
inline constexpr std::uint32_t kWaveOpenDecoderFailed = 0x10000000;

// Fade-in's answers.
inline constexpr std::int32_t kFadeInTooLong = -1;
inline constexpr std::int32_t kFadeInNotOpen = -3;
inline constexpr std::int32_t kFadeInNotSupported = -30;

// How long after a loop restart is decoded it counts as played.
inline constexpr std::uint32_t kLoopRestartLeadMs = 4000;

class CTalvenWaveBoxModel : public CWaveBoxModel {
 public:
  std::uint32_t GetLength() override { return header_.frame_count; }
  std::uint32_t IsReady() override { return open_; }
  // Deletes the storage; the box is no longer open.
  void Close() override;
  // 1. Fewer than 64 bytes left in the storage: kWaveOpenTooShort. 2. A header without the magic:
  // kWaveOpenBadMagic. 3. A header the codec model does not take: kWaveOpenRefused. 4. Closes
  // what was open, takes the storage and the header and sets the format. 5. The decoder's start,
  // whose failure code is the answer. A refused storage is freed.
  std::uint32_t Open(std::unique_ptr<CStorageModel> storage, double gain,
                     const std::uint32_t* use_24_bit) override;
  std::uint32_t GetLoopFlag() override { return header_.loop_flag; }
  // The manager's loop modes: the sound loops (flag nonzero) or not, from its first frame.
  virtual void SetLoop(std::uint32_t flag);
  // Ramps the first ms milliseconds of a whole sound up from silence: kFadeInNotOpen, or
  // kFadeInNotSupported for the boxes that stream.
  virtual std::int32_t FadeIn(std::uint32_t ms);

  std::uint32_t GetLoopCount() const { return loop_count_.load(std::memory_order_relaxed); }
  std::uint32_t GetLoopTick() const { return loop_tick_.load(std::memory_order_relaxed); }
  const KxHeader& GetHeader() const { return header_; }

 protected:
  // Whether the codec takes the header (its codec id and IsPlayableKxHeader), decoding to
  // bits_per_sample.
  virtual bool AcceptsHeader(const KxHeader& header, std::uint32_t bits_per_sample) = 0;
  // Starts the codec on storage_ at the first coded byte: 0 or an open code.
  virtual std::uint32_t InitDecoder(double gain) = 0;
  // Frees what only decoding needs, once a whole sound is decoded.
  virtual void ReleaseDecoder() {}
  // A streamed box's rewind and loop restart: the decoder back at the first frame, or at the
  // loop start, with the states and stream position that go with it.
  virtual void ResetDecoder() = 0;
  virtual void RepositionDecoderAtLoopStart() = 0;

  // Reads and checks one header from a storage: 0 or an open code.
  static std::uint32_t ReadHeader(CStorageModel* storage, KxHeader* header);
  static std::uint32_t BitsPerSample(const KxHeader& header, const std::uint32_t* use_24_bit);
  // Closes what was open and takes the header: its format at the bits, the positions at the
  // start and no loops counted (before the decoders start, which may already count some).
  void TakeHeader(const KxHeader& header, std::uint32_t bits_per_sample);
  // Starts the decoders with the scratch buffer: 0 with the box open, or the start's code
  // (kWaveOpenDecoderFailed when memory runs out).
  template <typename StartDecoders>
  std::uint32_t FinishOpen(StartDecoders start) {
    if (!AllocateScratch()) return kWaveOpenDecoderFailed;
    try {
      if (std::uint32_t code = start(); code != 0) return code;
    } catch (const std::bad_alloc&) {
      return kWaveOpenDecoderFailed;
    }
    open_ = 1;
    return 0;
  }
  // A loop restart of a streamed box: counted, and timed for the manager.
  void CountLoopRestart();
  void ClearLoopCount();

  double gain_ = 1.0;
  KxHeader header_;
  std::unique_ptr<CStorageModel> storage_;
  std::uint32_t decoder_position_ = 0;  // frames decoded from the file
  std::uint32_t open_ = 0;

 private:
  std::atomic<std::uint32_t> loop_count_{0};
  std::atomic<std::uint32_t> loop_tick_{0};
};

}  // namespace kve::wavelib
