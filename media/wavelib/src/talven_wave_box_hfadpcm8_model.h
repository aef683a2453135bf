// CTalvenWaveBoxHFADPCM8Model: "kx  " sounds stored as Huffman-coded 8-bit ADPCM (codec id 2).
// After the header come 8 unread bytes and the 1024-byte code tree, then the bit stream, which is
// read into a 1024-byte bit buffer and refilled whenever fewer than 256 bits are left in it.
#pragma once

#include <array>
#include <memory>

#include "media/wavelib/src/adpcm_codecs.h"
#include "media/wavelib/src/talven_wave_box_model.h"

namespace kve::wavelib {

class CTalvenWaveBoxHFADPCM8Model : public CTalvenWaveBoxModel {
 public:
  static constexpr std::uint32_t kMaxChannels = 2;
  // The file offset of the bit stream.
  static constexpr std::uint32_t kBitStreamOffset = kKxHeaderSize + 8 + kHuffmanTreeBytes;
  static constexpr std::uint32_t kBitBufferBytes = 1024;

  // Frees the code and bit buffers.
  void Close() override;
  // Ends at the last whole frame when the bit stream runs out.
  std::uint32_t Decode(COutputStreamModel* output, std::uint32_t frames) override;
  // Decodes count codes from the bit stream: the codes decoded, fewer when it ran out.
  std::uint32_t FillCodes(std::uint8_t* destination, std::uint32_t count);

 protected:
  bool AcceptsHeader(const KxHeader& header, std::uint32_t bits_per_sample) override;
  // Refuses a tree that a walk cannot finish in (kWaveOpenRefused) or a file too short to hold it
  // (kWaveOpenTooShort).
  std::uint32_t InitDecoder(double gain) override;
  void ReleaseDecoder() override;
  void ResetDecoder() override;
  void RepositionDecoderAtLoopStart() override;

 private:
  // Fills the bit buffer from the storage's position.
  void LoadBits();

  std::unique_ptr<std::uint8_t[]> codes_;
  HuffmanTree tree_;
  std::unique_ptr<std::array<std::uint8_t, kBitBufferBytes>> bits_;
  std::uint32_t valid_bytes_ = 0;
  std::uint32_t bit_position_ = 0;
  std::array<AdpcmChannelState, 2> states_{};
};

}  // namespace kve::wavelib
