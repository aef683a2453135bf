// CWaveDevice: a source of interleaved PCM frames in one format, as a speaker sees it. The wave
// boxes are the only devices; a speaker reads them, asks their length and format, and tells them
// to rewind when it stops.
#pragma once

#include <cstdint>

namespace kve::wavelib {

struct WaveFormat {
  std::uint32_t sample_rate = 0;
  std::uint32_t bits_per_sample = 0;
  std::uint32_t channels = 0;
  std::uint32_t block_align = 0;  // bytes per frame: bits / 8 * channels
};

// The notification that a speaker sends when it stops: go back to the first frame.
inline constexpr std::uint32_t kWaveNotifyRewind = 1;

class CWaveDevice {
 public:
  CWaveDevice() = default;
  virtual ~CWaveDevice() = default;
  CWaveDevice(const CWaveDevice&) = delete;
  CWaveDevice& operator=(const CWaveDevice&) = delete;

  // Writes up to frames frames to the destination: the frames written.
  virtual std::uint32_t Read(void* destination, std::uint32_t frames) = 0;
  // The sound's length in frames.
  virtual std::uint32_t GetLength() { return 0; }
  const WaveFormat& GetFormat() const { return format_; }
  virtual void Notify(std::uint32_t code) { (void)code; }
  // 1 once the device can be read, else 0.
  virtual std::uint32_t IsReady() { return 0; }
  virtual void Close() = 0;

 protected:
  WaveFormat format_;
};

}  // namespace kve::wavelib
