// The forms of the digest's update (hash_list.h) that UpdateFileHash chooses between, each
// giving the byte loop's state. Apart from UpdateFileHash, only the tests that hold each form
// to the byte loop use them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/containers/hash_list.h"

namespace kve {

// Any processor: eight bytes a step.
void UpdateFileHashInGroups(FileHash& state, const std::uint8_t* bytes, std::size_t size);

// Whether the processor runs AVX2 and the system keeps its registers.
bool FileHashAvx2Usable();
// Moves the state over the longest start of the bytes that the AVX2 form takes (blocks of 16
// segments of a multiple of 128 bytes each) and returns its length: 0 for fewer than 2048 bytes.
// Only where FileHashAvx2Usable.
std::size_t UpdateFileHashAvx2(FileHash& state, const std::uint8_t* bytes, std::size_t size);

}  // namespace kve
