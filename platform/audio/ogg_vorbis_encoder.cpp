/*
 * Turns interleaved 16-bit PCM into the bytes of one Ogg Vorbis stream held in memory. Start sets
 * up the libraries and writes the header pages, Write feeds the samples to the analysis, and Drain
 * carries finished blocks to packets, pages and the byte vector that Take moves out. The calls
 * must come in that order and once each, because Write also ends the stream.
 */
#include "platform/audio/ogg_vorbis_encoder.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>

// libvorbisenc 1.3.7 loses one block of its set-up for more than two channels; the leak
// checker of the sanitizer builds is told to expect it.
extern "C" const char* __lsan_default_suppressions() { return "leak:vorbis_encode_setup_init\n"; }
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }

namespace kve::platform {
namespace {

// The encoder's state, cleared in the reverse order of its set-up.
class Encoder {
 public:
  Encoder() { vorbis_info_init(&info_); }
  ~Encoder() {
    // A flag is set only once its part is ready, so a Start that returned early has just its
    // finished parts cleared here.
    if (stream_ready_) ogg_stream_clear(&stream_);
    if (block_ready_) vorbis_block_clear(&block_);
    if (dsp_ready_) vorbis_dsp_clear(&dsp_);
    vorbis_comment_clear(&comment_);
    vorbis_info_clear(&info_);
  }
  // A copy would clear the same library memory twice.
  Encoder(const Encoder&) = delete;
  Encoder& operator=(const Encoder&) = delete;

  bool Start(std::uint32_t channels, std::uint32_t rate, float quality, std::uint32_t serial) {
    vorbis_comment_init(&comment_);
    if (vorbis_encode_init_vbr(&info_, static_cast<long>(channels), static_cast<long>(rate),
                               quality) != 0) {
      return false;
    }
    if (vorbis_analysis_init(&dsp_, &info_) != 0) return false;
    dsp_ready_ = true;
    if (vorbis_block_init(&dsp_, &block_) != 0) return false;
    block_ready_ = true;
    if (ogg_stream_init(&stream_, static_cast<int>(serial)) != 0) return false;
    stream_ready_ = true;
    ogg_packet header;
    ogg_packet comments;
    ogg_packet codebooks;
    vorbis_analysis_headerout(&dsp_, &comment_, &header, &comments, &codebooks);
    ogg_stream_packetin(&stream_, &header);
    ogg_stream_packetin(&stream_, &comments);
    ogg_stream_packetin(&stream_, &codebooks);
    // Flushing closes the page even when it is not full, so that the first audio packet begins on
    // a fresh page, as Vorbis in Ogg requires.
    ogg_page page;
    while (ogg_stream_flush(&stream_, &page) != 0) Append(page);
    return true;
  }

  void Write(std::span<const std::int16_t> samples, std::uint32_t channels) {
    constexpr std::size_t kFramesPerStep = 1024;
    // The division drops an incomplete last frame: 5 samples of 2 channels give 2 frames.
    std::size_t frames = samples.size() / channels;
    for (std::size_t done = 0; done < frames;) {
      const std::size_t count = std::min(kFramesPerStep, frames - done);
      float** planes = vorbis_analysis_buffer(&dsp_, static_cast<int>(count));
      for (std::size_t i = 0; i < count; ++i) {
        for (std::uint32_t c = 0; c < channels; ++c) {
          // -32768 becomes -1.0 and 32767 just under 1.0.
          planes[c][i] = samples[(done + i) * channels + c] / 32768.0f;
        }
      }
      vorbis_analysis_wrote(&dsp_, static_cast<int>(count));
      Drain();
      done += count;
    }
    // A count of zero tells the library that the input is over; the last Drain then fetches the
    // blocks it still held back.
    vorbis_analysis_wrote(&dsp_, 0);
    Drain();
  }

  std::vector<std::uint8_t> Take() { return std::move(bytes_); }

 private:
  void Drain() {
    while (vorbis_analysis_blockout(&dsp_, &block_) == 1) {
      vorbis_analysis(&block_, nullptr);
      vorbis_bitrate_addblock(&block_);
      ogg_packet packet;
      while (vorbis_bitrate_flushpacket(&dsp_, &packet) == 1) {
        ogg_stream_packetin(&stream_, &packet);
        ogg_page page;
        while (ogg_stream_pageout(&stream_, &page) != 0) Append(page);
      }
    }
    ogg_page page;
    // After the last packet a partly filled page may remain, which pageout alone need not give
    // out.
    if (ogg_stream_eos(&stream_) != 0) {
      while (ogg_stream_flush(&stream_, &page) != 0) Append(page);
    }
  }

  void Append(const ogg_page& page) {
    bytes_.insert(bytes_.end(), page.header, page.header + page.header_len);
    bytes_.insert(bytes_.end(), page.body, page.body + page.body_len);
  }

  vorbis_info info_{};
  vorbis_comment comment_{};
  vorbis_dsp_state dsp_{};
  vorbis_block block_{};
  ogg_stream_state stream_{};
  bool dsp_ready_ = false;
  bool block_ready_ = false;
  bool stream_ready_ = false;
  std::vector<std::uint8_t> bytes_;
};

}  // namespace

std::optional<std::vector<std::uint8_t>> EncodeOggVorbis(std::span<const std::int16_t> samples,
                                                         std::uint32_t channels,
                                                         std::uint32_t sample_rate, float quality,
                                                         std::uint32_t serial) {
  // Write divides by the channel count, so zero is refused first.
  if (channels == 0) return std::nullopt;
  Encoder encoder;
  if (!encoder.Start(channels, sample_rate, quality, serial)) return std::nullopt;
  encoder.Write(samples, channels);
  return encoder.Take();
}

}  // namespace kve::platform
