// CStreamTalvenWaveBoxOGGFileExchange: a streamed pair of Ogg Vorbis sounds, an introduction
// played once and then a loop part, repeated while the box's own loop flag is set. Each part
// keeps its storage, vorbisfile state and header; the feeder decodes the current part and moves
// to the loop part at the introduction's end. The output format and the channel map are the
// introduction's and serve both parts, so both must have its channel count.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "media/wavelib/src/talven_wave_box_ogg_model.h"
#include "media/wavelib/src/wave_stream_ctrl.h"

namespace kve::wavelib {

class CStreamTalvenWaveBoxOGGFileExchange final : public CTalvenWaveBoxOGGModel,
                                                  public CWaveStreamCtrlEventListener {
 public:
  CStreamTalvenWaveBoxOGGFileExchange() = default;
  ~CStreamTalvenWaveBoxOGGFileExchange() override;

  // A pair opens only through OpenPair: kWaveOpenDecoderFailed.
  std::uint32_t Open(std::unique_ptr<CStorageModel> storage, double gain,
                     const std::uint32_t* use_24_bit) override;
  // Checks both headers (introduction first) as Open does, closes what was open, takes both
  // storages and starts both decoders and the feeder: 0 or an open code. Parts whose channel
  // counts differ are refused with kWaveOpenRefused.
  std::uint32_t OpenPair(std::unique_ptr<CStorageModel> introduction,
                         std::unique_ptr<CStorageModel> loop, double gain,
                         const std::uint32_t* use_24_bit);

  // Both parts' frames.
  std::uint32_t GetLength() override;
  // Stops the feeder, then clears each part's vorbisfile state and deletes its storage.
  void Close() override;
  // 1 while the introduction plays, then the box's own flag.
  std::uint32_t GetLoopFlag() override;
  void SetLoop(std::uint32_t flag) override { loop_flag_ = flag; }
  void GoToLoopStart() override;
  // Back to the start of the introduction, with the loop count cleared, and the ring refilled.
  void Rewind() override;
  // The introduction's end moves to the loop part; the loop part's end starts it again.
  void OnLoopRestart() override;

 protected:
  // Only OpenPair opens a pair: kWaveOpenDecoderFailed.
  std::uint32_t InitDecoder(double gain) override;

 private:
  struct Part {
    std::unique_ptr<CStorageModel> storage;
    platform::VorbisFile vorbis;
    KxHeader header;
  };
  static constexpr std::uint32_t kIntroduction = 0;
  static constexpr std::uint32_t kLoopPart = 1;

  std::uint32_t OpenBothDecoders(double gain);
  void SwitchTo(std::uint32_t part);

  std::array<Part, 2> parts_;
  std::uint32_t current_ = kIntroduction;
  std::uint32_t loop_flag_ = 0;
  std::unique_ptr<CWaveStreamCtrl> stream_ctrl_;
};

}  // namespace kve::wavelib
