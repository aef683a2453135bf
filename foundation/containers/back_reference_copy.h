// The copy step shared by the engine's LZ decoders: a back-reference copies its bytes one after
// another from a fixed distance back in the output, so a distance shorter than the length repeats
// the bytes it has just written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace kve {

// Copies length bytes from out - distance to out and returns out + length. The caller has
// checked that out - distance lies inside the output and that room (the bytes from out to the
// end of the output) holds the length; with 8 bytes to spare the copy goes in 8-byte steps and
// may scribble on those spare bytes, which later output overwrites.
inline std::uint8_t* CopyBackReference(std::uint8_t* out, std::size_t distance, std::size_t length,
                                       std::size_t room) {
  const std::uint8_t* from = out - distance;
  if (room < length + 8) {
    for (std::size_t i = 0; i < length; ++i) out[i] = from[i];
    return out + length;
  }
  if (distance >= 8) {
    for (std::size_t i = 0; i < length; i += 8) std::memcpy(out + i, from + i, 8);
    return out + length;
  }
  // The bytes repeat with every multiple of the distance too: once 8 are spelled out, copy from
  // the first multiple that is at least 8 back.
  for (std::size_t i = 0; i < 8; ++i) out[i] = from[i];
  const std::size_t period = distance * ((8 + distance - 1) / distance);
  for (std::size_t i = 8; i < length; i += 8) std::memcpy(out + i, (out + i) - period, 8);
  return out + length;
}

}  // namespace kve
