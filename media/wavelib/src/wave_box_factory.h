// The wave box of a codec id: a whole-sound box, decoded at open, or a streamed box, decoded
// while it plays. Whoever plays a "kx  " sound makes its source here from the header's codec id.
#pragma once

#include <cstdint>
#include <memory>

#include "media/wavelib/src/talven_wave_box_model.h"

namespace kve::wavelib {

// Null for a codec id that no box decodes.
std::unique_ptr<CTalvenWaveBoxModel> MakeWholeSoundBox(std::uint32_t codec_id);
std::unique_ptr<CTalvenWaveBoxModel> MakeStreamedBox(std::uint32_t codec_id);

}  // namespace kve::wavelib
