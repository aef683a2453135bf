// ZelHeader: the 64-byte header of a ZEL movie file ("XJ_Movie_______"). Version 0 files (the
// first-generation codec) follow it with one u32 frame offset per frame; the block-transform
// versions 0x10000 and 0x10001 with a 128-byte quantisation block (luma table, chroma table)
// and then the frame offsets, at 192. Offsets count from the start of the file; a frame runs to
// the next frame's offset, the last one to the end of the file. Little-endian throughout.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace kve {

inline constexpr std::size_t kZelHeaderSize = 64;
inline constexpr std::size_t kZelQuantisationSize = 128;
inline constexpr std::size_t kZelDctFrameTableOffset = kZelHeaderSize + kZelQuantisationSize;
inline constexpr std::size_t kZelFirstGenerationFrameTableOffset = kZelHeaderSize;

inline constexpr std::uint32_t kZelFirstGeneration = 0;
inline constexpr std::uint32_t kZelDctWithoutModeWord = 0x10000;
inline constexpr std::uint32_t kZelDct = 0x10001;

// The signature's 15 characters and its NUL.
extern const char kZelSignature[16];

struct ZelHeader {
  std::array<std::uint8_t, 16> signature{};
  std::uint32_t version = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t bits_per_pixel = 0;  // 8, 24 or 32
  std::uint32_t pixel_format = 0;    // the format of the bitmaps frames are decoded into
  std::uint32_t movie_value = 0;     // offset 36: handed to the movie's users unchanged
  std::uint32_t frame_count = 0;
  std::array<std::uint8_t, 20> unused{};
};

// A header with the signature filled in and the other fields as given.
ZelHeader MakeZelHeader(std::uint32_t version, std::uint32_t width, std::uint32_t height,
                        std::uint32_t bits_per_pixel, std::uint32_t pixel_format,
                        std::uint32_t movie_value, std::uint32_t frame_count);

// The header at the start of the bytes; nothing when there are fewer than 64.
std::optional<ZelHeader> ReadZelHeader(std::span<const std::uint8_t> bytes);
void WriteZelHeader(std::uint8_t* out, const ZelHeader& header);

bool HasZelSignature(const ZelHeader& header);

}  // namespace kve
