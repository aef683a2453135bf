// The single-image filter dispatcher: one of the colour filters, or the converting copy, chosen
// by a type code, run band-parallel when asked.
#pragma once

#include <cstdint>

#include "graphics/image_descriptor.h"
#include "graphics/kernels/kernel_form.h"

namespace kve {

enum FilterType : std::uint32_t {
  kFilterCopy = 0,  // CopyConvertPixels with the colour
  kFilterXor = 1,
  kFilterMonochrome = 2,
  kFilterMix = 3,
  kFilterAdd = 4,
  kFilterSubtract = 5,
};

// 0 (also when the filter does nothing for the formats); 24 type above 5 (before anything
// else, even with the parallel flag); 3 level above 256 (nothing is drawn). With the parallel
// flag the rows are split into bands.
std::uint32_t FilterImage(const ImageDescriptor& destination, const ImageDescriptor& source,
                          std::uint32_t type, std::uint32_t colour, std::uint32_t level,
                          bool parallel, KernelForm form = KernelForm::kSse2);

}  // namespace kve
