// CWaveBoxModel: a wave device that reads a "kx  " sound from a storage and hands out its frames
// from a data stream: the decoded memory of a whole sound, or the ring buffer that a feeder keeps
// decoding into for a streamed one. Reads stop at the sound's length, or go on from the loop
// start when the sound loops. The box's lock is taken by reads, by rewinds and by the feeder
// around each batch of decoding.
#pragma once

#include <cstdint>
#include <memory>

#include "foundation/storage/storage_model.h"
#include "foundation/storage/stream_model.h"
#include "foundation/threads/exclusion_ctrl_light.h"
#include "media/wavelib/src/wave_device.h"

namespace kve::wavelib {

class CWaveBoxModel : public CWaveDevice {
 public:
  // The scratch buffer through which the decoders work, in bytes.
  static constexpr std::uint32_t kScratchBytes = 1u << 20;

  // Under the box lock.
  std::uint32_t Read(void* destination, std::uint32_t frames) override;
  // kWaveNotifyRewind rewinds.
  void Notify(std::uint32_t code) override;
  // The reader position goes back to 0 and the data stream is let go.
  void Close() override;

  // Takes the storage and opens the sound in it with the gain, decoding 24-bit Ogg Vorbis when
  // *use_24_bit is nonzero: 0, or a code of talven_wave_box_model.h.
  virtual std::uint32_t Open(std::unique_ptr<CStorageModel> storage, double gain,
                             const std::uint32_t* use_24_bit) = 0;
  virtual std::uint32_t GetLoopFlag() = 0;
  virtual void GoToLoopStart() = 0;
  virtual void Rewind() = 0;
  // Decodes up to frames frames onward from the decoder position into the output: the frames
  // the output took.
  virtual std::uint32_t Decode(COutputStreamModel* output, std::uint32_t frames) = 0;

  CExclusionCtrlLight& GetLock() { return lock_; }

 protected:
  // Allocates the scratch buffer when there is none: false when memory runs out.
  bool AllocateScratch();
  void ReleaseScratch() { scratch_.reset(); }

  std::uint32_t reader_position_ = 0;  // frames handed out
  std::unique_ptr<std::uint8_t[]> scratch_;
  CInputStreamModel* data_stream_ = nullptr;
  CExclusionCtrlLight lock_;
};

// Holds a lock for a scope.
class BoxLockHolder {
 public:
  explicit BoxLockHolder(CExclusionCtrlLight& lock) : lock_(lock) { lock_.Enter(); }
  ~BoxLockHolder() { lock_.Leave(); }
  BoxLockHolder(const BoxLockHolder&) = delete;
  BoxLockHolder& operator=(const BoxLockHolder&) = delete;

 private:
  CExclusionCtrlLight& lock_;
};

}  // namespace kve::wavelib
