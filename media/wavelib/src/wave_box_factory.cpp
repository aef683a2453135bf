/*
 * Turns a codec id into a box by combining the whole-sound or the streamed box template with the
 * model that decodes that codec.
 */
#include "media/wavelib/src/wave_box_factory.h"

#include "media/wavelib/src/static_talven_wave_box.h"
#include "media/wavelib/src/stream_talven_wave_box.h"

namespace kve::wavelib {
namespace {

// The box kind is a template parameter so that both kinds share one list of codecs; a case added
// here serves whole sounds and streams alike.
template <template <class> class Box>
std::unique_ptr<CTalvenWaveBoxModel> MakeBox(std::uint32_t codec_id) {
  switch (codec_id) {
    case kCodecAdpcm4:
      return std::make_unique<Box<CTalvenWaveBoxADPCM4Model>>();
    case kCodecPcm16:
      return std::make_unique<Box<CTalvenWaveBoxPCM16Model>>();
    case kCodecHfAdpcm8:
      return std::make_unique<Box<CTalvenWaveBoxHFADPCM8Model>>();
    case kCodecOggVorbis:
      return std::make_unique<Box<CTalvenWaveBoxOGGModel>>();
  }
  return nullptr;
}

}  // namespace

std::unique_ptr<CTalvenWaveBoxModel> MakeWholeSoundBox(std::uint32_t codec_id) {
  return MakeBox<CStaticTalvenWaveBox>(codec_id);
}

std::unique_ptr<CTalvenWaveBoxModel> MakeStreamedBox(std::uint32_t codec_id) {
  return MakeBox<CStreamTalvenWaveBox>(codec_id);
}

}  // namespace kve::wavelib
