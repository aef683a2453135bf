// The compose rows that the effect kernels provide: the dispatcher's operation codes and format
// pairs that run a kernel of this folder (ops 5 on 16-bit pixels, 6-9, 128 from 8 to 32 bits,
// 193 and 255 at levels 0-3).
#pragma once

namespace kve {

// Registers every one of them with the compose dispatcher; done where the library's tables are
// built, before the first compose.
void RegisterEffectComposeKernels();

}  // namespace kve
