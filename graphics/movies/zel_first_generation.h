// The first-generation frames of ZEL movies (version 0, 24 or 32 bits per pixel): frame 0 is a
// key frame, every later one a delta frame against the frame before it. A frame is packed in
// two layers: a varint byte count, 256 varint symbol counts and Huffman-coded bits (least
// significant bit of each byte first), which give a run layer: a u32 unpacked length and pairs
// of varints (a, b), each followed by b literal bytes, that give a bytes of 128 and the b bytes.
//
// Key frames hold per-channel differences to a prediction (0 for the first pixel, the left
// neighbour in the first row, the upper one in the first column, else their mean rounded down),
// rows padded to 4 bytes. Delta frames hold a map of the 8 x 8 blocks, 8 flag bytes per coded
// block (bit x of byte y for pixel (x, y)), and the coded blocks' 64 pixels each: flag 1 adds
// one byte per channel to the previous frame's pixel; flag 0 with byte 128 makes the pixel 0;
// flag 0 with another byte dx (signed) and a byte dy copies the previous frame's pixel dx to the
// right and dy down.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "graphics/image_descriptor.h"

namespace kve {

// The tree of the Huffman layer: nodes 0-255 are the byte values; nodes made from the two
// lightest active nodes (the lowest index among equals) go at 510, 509, ... downward, the first
// pick as child one and the second as child zero, until one reaches the total weight.
struct FirstGenerationTree {
  struct Node {
    std::uint64_t weight = 0;
    std::int32_t one = -1;   // the first pick: bit 1
    std::int32_t zero = -1;  // the second pick: bit 0
    bool active = false;
  };
  std::array<Node, 511> nodes;
  std::int32_t top = -1;  // -1 when every count is 0
};

FirstGenerationTree BuildFirstGenerationTree(std::span<const std::uint32_t, 256> counts);

// Decodes frame index of a first-generation movie held whole in memory into the target (4 bytes
// per pixel, the header's width and height; for delta frames also its pixel format, and the
// target holds the previous frame). 1 done; 0 refused with the target unchanged: a wrong
// signature, an index not below the frame count, a target without pixels or of another size or
// format, or a frame that is damaged (its data ends before the frame is complete, or a copy
// reaches outside the picture).
std::uint32_t MovieFrameDecodeV1(const ImageDescriptor& target, std::span<const std::uint8_t> file,
                                 std::uint32_t index);

}  // namespace kve
