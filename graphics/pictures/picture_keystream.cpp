/*
 * Adds or subtracts keystream bytes modulo 256 in place; each call restarts the stream, so a block
 * is undone only whole, from its first byte.
 */
#include "graphics/pictures/picture_keystream.h"

namespace kve {

void ScramblePictureBlock(std::span<std::uint8_t> block, std::uint32_t key) {
  PictureKeystream stream(key);
  for (std::uint8_t& byte : block) byte = static_cast<std::uint8_t>(byte + stream.Next());
}

void UnscramblePictureBlock(std::span<std::uint8_t> block, std::uint32_t key) {
  PictureKeystream stream(key);
  for (std::uint8_t& byte : block) byte = static_cast<std::uint8_t>(byte - stream.Next());
}

}  // namespace kve
