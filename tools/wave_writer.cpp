/*
 * Converts samples to little-endian bytes, then writes a RIFF header whose sizes depend on that
 * byte count, followed by the bytes themselves.
 */
#include "tools/wave_writer.h"

#include <string_view>

namespace kve::tools {

std::vector<std::uint8_t> MakeWaveFile(std::uint16_t bits, std::uint16_t channels,
                                       std::uint32_t rate, std::span<const std::int32_t> samples) {
  std::vector<std::uint8_t> data;
  for (std::int32_t sample : samples) {
    data.push_back(static_cast<std::uint8_t>(sample & 0xFF));
    if (bits == 16) data.push_back(static_cast<std::uint8_t>((sample >> 8) & 0xFF));
  }
  // The file is sized once and filled in place: the 44-byte header, then the samples.
  std::vector<std::uint8_t> file(44 + data.size());
  std::size_t at = 0;
  // Both helpers advance the shared index at, so fields land in the order of the calls.
  const auto text = [&](std::string_view t) {
    for (char c : t) file[at++] = static_cast<std::uint8_t>(c);
  };
  const auto put = [&](std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) file[at++] = static_cast<std::uint8_t>(value >> (8 * i));
  };
  // Bytes for one sample of every channel: 4 for 16-bit stereo.
  const auto block = static_cast<std::uint16_t>(channels * bits / 8);
  text("RIFF");
  // Counts what follows this field: the 44-byte header less its first 8 bytes, plus the samples.
  put(static_cast<std::uint32_t>(36 + data.size()), 4);
  text("WAVEfmt ");
  put(16, 4);
  put(1, 2);  // PCM
  put(channels, 2);
  put(rate, 4);
  put(rate * block, 4);
  put(block, 2);
  put(bits, 2);
  text("data");
  put(static_cast<std::uint32_t>(data.size()), 4);
  for (std::uint8_t byte : data) file[at++] = byte;
  return file;
}

}  // namespace kve::tools
