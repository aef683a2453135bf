/*
 * Builds sounds whose exact decode is known, and reference decodes to hold the audio code against.
 * The ADPCM makers share one encoder that runs the library's own decode step on each candidate
 * code, so the samples it keeps are what the codes decode to. A maker fills the header, encodes,
 * packs the codes and only then builds the file, because encoding also yields the loop-start
 * values that the header carries. Vorbis goes the other way: an existing file is decoded by
 * vorbisfile through callbacks over memory, giving PCM in output channel order. ReadSamples and
 * Widen bring both sides to 32-bit samples.
 */
#include "tests/media/kx_fixtures.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <queue>

#include "media/wavelib/src/sample_scaling.h"
#include "tools/kx/kx_writer.h"

namespace kve::wavelib::testing {

// The value is narrowed to 16 bits after rounding, so the amplitude must not exceed 32767. A
// rounded 0 is stored as 1: frame 0 of channel 0 is sin(0) and becomes 1.
std::vector<std::int16_t> TestTone(std::uint32_t frames, std::uint32_t channels,
                                   std::uint32_t sample_rate, double amplitude) {
  std::vector<std::int16_t> samples(static_cast<std::size_t>(frames) * channels);
  for (std::uint32_t f = 0; f < frames; ++f) {
    for (std::uint32_t c = 0; c < channels; ++c) {
      const double frequency = 220.0 * (c + 2);
      // Pitch and phase both depend on the channel, so swapped channels show up at once. Channel 0
      // runs at 440 Hz and channel 1 at 660 Hz; at amplitude 9000, frame 0 of channel 1 is 9000 *
      // sin(0.3), about 2660.
      const double v =
          amplitude * std::sin(2 * std::numbers::pi * frequency * f / sample_rate + 0.3 * c);
      auto s = static_cast<std::int16_t>(std::lround(v));
      samples[static_cast<std::size_t>(f) * channels + c] = s == 0 ? 1 : s;
    }
  }
  return samples;
}

std::unique_ptr<CMemoryStorage> StorageOf(std::span<const std::uint8_t> bytes) {
  auto storage = std::make_unique<CMemoryStorage>(static_cast<std::uint32_t>(bytes.size()));
  storage->SetAccess(kStorageReadable | kStorageWritable);
  storage->Write(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
  // Puts the position back on the first byte, so that a reader starts at the beginning and not
  // where the write ended.
  storage->Seek(0);
  return storage;
}

namespace {

// The shape takes the rate first while the callers pass the channels first. Both are plain 32-bit
// numbers, so a swap would compile without a word.
tools::KxSoundShape Shape(std::uint32_t channels, std::uint32_t rate,
                          std::optional<std::uint32_t> loop_start) {
  return {rate, channels, loop_start};
}

// Picks, for each sample, the code whose decode comes closest, and keeps the decode.
template <typename Step>
std::vector<std::uint8_t> EncodeCodes(std::span<const std::int16_t> samples, std::uint32_t channels,
                                      std::uint32_t code_count, Step step,
                                      std::optional<std::uint32_t> loop_start,
                                      EncodedSound* sound) {
  // One decoder state per channel. Stereo samples alternate between the two; any other channel
  // count uses the first alone.
  std::array<AdpcmChannelState, 2> states{};
  std::vector<std::uint8_t> codes(samples.size());
  sound->decoded.resize(samples.size());
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const std::uint32_t channel = channels == 2 ? i % 2 : 0;
    // The states are taken before the first sample of the loop frame is coded, so they are what a
    // decoder holds on arriving there. With loop_start 100 in stereo that is at i = 200. A loop
    // start at or past the end takes none.
    if (loop_start && i == static_cast<std::size_t>(*loop_start) * channels) {
      sound->header.loop_states = states;
    }
    // -1 means that no code has been tried yet. The comparison below is strict, so of two equally
    // close codes the lower one stays.
    std::int64_t best_error = -1;
    for (std::uint32_t code = 0; code < code_count; ++code) {
      // Each try works on a copy, because the step changes the state it is given and a rejected
      // code must leave no trace.
      AdpcmChannelState trial = states[channel];
      const std::int16_t value = step(static_cast<std::uint8_t>(code), trial);
      const std::int64_t error = std::abs(static_cast<std::int64_t>(value) - samples[i]);
      if (best_error < 0 || error < best_error) {
        best_error = error;
        codes[i] = static_cast<std::uint8_t>(code);
      }
    }
    // Runs the winning code once more, this time on the real state. The next sample is then fitted
    // against what a decoder will really hold, so coding errors are corrected as they arise
    // instead of piling up.
    sound->decoded[i] = step(codes[i], states[channel]);
  }
  return codes;
}

}  // namespace

EncodedSound MakeAdpcm4Sound(std::span<const std::int16_t> samples, std::uint32_t channels,
                             std::uint32_t sample_rate, std::optional<std::uint32_t> loop_start) {
  EncodedSound sound;
  const auto frames = static_cast<std::uint32_t>(samples.size() / channels);
  sound.header =
      tools::MakeKxHeader(Shape(channels, sample_rate, loop_start), frames, kCodecAdpcm4);
  // Writes the loop states into sound.header, so it has to come after MakeKxHeader, which replaces
  // the whole header, and before MakeKxFile, which reads it.
  const std::vector<std::uint8_t> codes = EncodeCodes(
      samples, channels, 16,
      [](std::uint8_t code, AdpcmChannelState& state) { return DecodeAdpcm4(code, state); },
      loop_start, &sound);
  // Two codes share a byte. An odd number of codes rounds up and leaves the last high half 0.
  std::vector<std::uint8_t> data((codes.size() + 1) / 2);
  for (std::size_t i = 0; i < codes.size(); ++i) {
    // The earlier code goes into the low half: codes 0x3 and 0xA give the byte 0xA3.
    data[i / 2] |= static_cast<std::uint8_t>((codes[i] & 0xF) << (i % 2 ? 4 : 0));
  }
  sound.file = tools::MakeKxFile(sound.header, data);
  sound.header.data_size = static_cast<std::uint32_t>(data.size());
  return sound;
}

namespace {

// A Huffman tree over all 256 codes, weighted by their counts: the tree's bytes and each code's
// bits, most significant first.
struct HuffmanCodeBook {
  std::array<std::uint8_t, kHuffmanTreeBytes> tree{};
  std::array<std::vector<bool>, 256> bits;
};

// Repeatedly joins the two lightest nodes until one root is left, then writes the nodes out as
// bytes and walks the tree for each code's path. With no input all weights are 1 and every code
// gets 8 bits.
HuffmanCodeBook BuildCodeBook(std::span<const std::uint8_t> codes) {
  std::array<std::uint64_t, 256> counts{};
  for (std::uint8_t code : codes) ++counts[code];
  using Entry = std::pair<std::uint64_t, std::int32_t>;  // weight, node
  // std::greater puts the smallest pair on top. Equal weights fall back to the lower node number,
  // which makes the tree the same on every run.
  std::priority_queue<Entry, std::vector<Entry>, std::greater<>> queue;
  // Codes that never occur enter with weight 1, so there are always 256 leaves and 255 joins, and
  // the root is never a leaf.
  for (std::int32_t code = 0; code < 256; ++code) queue.push({counts[code] + 1, code});
  std::array<std::array<std::int32_t, 2>, kHuffmanInternalNodes> children{};
  std::int32_t next = kHuffmanFirstInternal;
  while (queue.size() > 1) {
    const Entry a = queue.top();
    queue.pop();
    const Entry b = queue.top();
    queue.pop();
    children[next - kHuffmanFirstInternal] = {a.second, b.second};
    queue.push({a.first + b.first, next++});
  }
  HuffmanCodeBook book;
  const std::int32_t root = queue.top().second;
  // Stores the low byte first, whatever the byte order of the host.
  auto put32 = [&](std::size_t at, std::uint32_t v) {
    for (int b = 0; b < 4; ++b) book.tree[at + b] = static_cast<std::uint8_t>(v >> (8 * b));
  };
  put32(0, static_cast<std::uint32_t>(root));
  for (std::size_t n = 0; n < kHuffmanInternalNodes; ++n) {
    for (int bit = 0; bit < 2; ++bit) {
      const auto child = static_cast<std::uint16_t>(children[n][bit]);
      // After the 4 bytes of the root come 4 bytes per internal node: the child for bit 0, then
      // the child for bit 1, each 16 bits, low byte first. Node 2's child for bit 1 is at 4 + 8 +
      // 2 = 14.
      book.tree[4 + 4 * n + 2 * bit] = static_cast<std::uint8_t>(child);
      book.tree[4 + 4 * n + 2 * bit + 1] = static_cast<std::uint8_t>(child >> 8);
    }
  }
  // Depth-first walk with its own stack. Each entry carries the bits taken from the root, and at a
  // leaf that path is the code's bit string.
  std::vector<std::pair<std::int32_t, std::vector<bool>>> stack = {{root, {}}};
  while (!stack.empty()) {
    auto [node, path] = stack.back();
    stack.pop_back();
    if (node < kHuffmanFirstInternal) {
      book.bits[node] = path;
      continue;
    }
    for (int bit = 0; bit < 2; ++bit) {
      std::vector<bool> longer = path;
      longer.push_back(bit == 1);
      stack.push_back({children[node - kHuffmanFirstInternal][bit], longer});
    }
  }
  return book;
}

}  // namespace

std::vector<std::uint8_t> MakeHfAdpcm8File(const KxHeader& header,
                                           std::span<const std::uint8_t, kHuffmanTreeBytes> tree,
                                           std::span<const std::uint8_t> bit_stream) {
  // Eight zero bytes come first, so the tree starts at offset 8 of the data and the bit stream
  // follows it directly.
  std::vector<std::uint8_t> data(8, 0);
  data.insert(data.end(), tree.begin(), tree.end());
  data.insert(data.end(), bit_stream.begin(), bit_stream.end());
  return tools::MakeKxFile(header, data);
}

EncodedSound MakeHfAdpcm8Sound(std::span<const std::int16_t> samples, std::uint32_t channels,
                               std::uint32_t sample_rate, std::uint32_t code_width,
                               std::optional<std::uint32_t> loop_start) {
  EncodedSound sound;
  const auto frames = static_cast<std::uint32_t>(samples.size() / channels);
  sound.header =
      tools::MakeKxHeader(Shape(channels, sample_rate, loop_start), frames, kCodecHfAdpcm8);
  sound.header.code_width = code_width;
  const std::vector<std::uint8_t> codes = EncodeCodes(
      samples, channels, 256,
      [code_width](std::uint8_t code, AdpcmChannelState& state) {
        return DecodeHfAdpcm8(code, state, code_width);
      },
      loop_start, &sound);
  const HuffmanCodeBook book = BuildCodeBook(codes);
  std::vector<std::uint8_t> stream;
  std::uint64_t bit = 0;
  for (std::size_t i = 0; i < codes.size(); ++i) {
    if (loop_start && i == static_cast<std::size_t>(*loop_start) * channels) {
      // Counts from the start of the bit stream, not of the data, and before the loop frame's
      // first code is written. If 200 codes of 8 bits precede it, the position is 1600.
      sound.header.loop_bit_position = static_cast<std::uint32_t>(bit);
    }
    for (bool one : book.bits[codes[i]]) {
      if (bit % 8 == 0) stream.push_back(0);
      // Bits fill each byte from the top: bit 10 of the stream is 0x80 >> 2 = 0x20 in byte 1.
      if (one) stream.back() |= static_cast<std::uint8_t>(0x80 >> (bit % 8));
      ++bit;
    }
  }
  sound.file = MakeHfAdpcm8File(sound.header, book.tree, stream);
  // Covers everything behind the header: the eight leading bytes, the tree and the stream.
  sound.header.data_size = static_cast<std::uint32_t>(sound.file.size() - kKxHeaderSize);
  return sound;
}

}  // namespace kve::wavelib::testing

namespace kve::wavelib::testing {
namespace {

// A view with a read position; the bytes must outlive it. The position never passes the size,
// which ReadMemory relies on when it subtracts the two.
struct MemoryStream {
  std::span<const std::uint8_t> bytes;
  std::size_t position = 0;
};

// Follows fread: it returns whole items, not bytes, and 0 at the end. A size of 0 copies nothing,
// and the divisor 1 avoids dividing by zero.
std::size_t ReadMemory(void* buffer, std::size_t size, std::size_t count, void* source) {
  auto* stream = static_cast<MemoryStream*>(source);
  const std::size_t n = std::min(size * count, stream->bytes.size() - stream->position);
  std::memcpy(buffer, stream->bytes.data() + stream->position, n);
  stream->position += n;
  return n / (size ? size : 1);
}

// Follows fseek: 0 on success, -1 for a target outside the bytes, with the position unchanged. The
// end itself is a valid target, since vorbisfile seeks there to learn the length.
int SeekMemory(void* source, ogg_int64_t offset, int whence) {
  auto* stream = static_cast<MemoryStream*>(source);
  const std::int64_t base = whence == SEEK_SET   ? 0
                            : whence == SEEK_CUR ? static_cast<std::int64_t>(stream->position)
                                                 : static_cast<std::int64_t>(stream->bytes.size());
  const std::int64_t target = base + offset;
  if (target < 0 || target > static_cast<std::int64_t>(stream->bytes.size())) return -1;
  stream->position = static_cast<std::size_t>(target);
  return 0;
}

long TellMemory(void* source) {
  return static_cast<long>(static_cast<MemoryStream*>(source)->position);
}

}  // namespace

std::vector<std::int32_t> DecodeVorbisAlone(std::span<const std::uint8_t> kx_file,
                                            std::uint32_t bits_per_sample, std::uint64_t from_frame,
                                            double gain) {
  MemoryStream stream{kx_file.subspan(kKxHeaderSize)};
  OggVorbis_File file;
  // The close callback is null because the stream is a local that needs no closing. A file that
  // does not open gives an empty result.
  const ov_callbacks callbacks = {ReadMemory, SeekMemory, nullptr, TellMemory};
  if (ov_open_callbacks(&stream, &file, nullptr, 0, callbacks) != 0) return {};
  if (from_frame != 0) ov_pcm_seek(&file, static_cast<ogg_int64_t>(from_frame));
  const int channels = ov_info(&file, -1)->channels;
  const double full = bits_per_sample == 24 ? 8388608.0 : 32768.0;
  std::vector<std::int32_t> out;
  while (true) {
    float** planes = nullptr;
    int link = 0;
    const long got = ov_read_float(&file, &planes, 4096, &link);
    // A hole is a gap in the data that decoding can continue past. 0 is the end of the stream, and
    // other negative results end the loop too.
    if (got == OV_HOLE) continue;
    if (got <= 0) break;
    const std::size_t base = out.size();
    out.resize(base + static_cast<std::size_t>(got) * channels);
    for (long f = 0; f < got; ++f) {
      for (int c = 0; c < channels; ++c) {
        // Truncates toward zero, then clamps to the sample range. At 16 bits and gain 1, 0.5 gives
        // 16384, while 1.0 gives 32768 and is held at 32767.
        const double v = std::trunc(planes[c][f] * full * gain);
        // Moves each Vorbis channel to its output place: with 3 channels, Vorbis channel 1, the
        // centre, lands at position 2. The table ends at 8 channels.
        out[base + f * channels + kOutputPositions[channels - 1][c]] =
            static_cast<std::int32_t>(std::clamp(v, -full, full - 1));
      }
    }
  }
  ov_clear(&file);
  return out;
}

std::vector<std::int32_t> ReadSamples(CWaveDevice& box, std::uint32_t frames) {
  const WaveFormat& format = box.GetFormat();
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(frames) * format.block_align);
  const std::uint32_t got = box.Read(bytes.data(), frames);
  const std::uint32_t sample_bytes = format.bits_per_sample / 8;
  // Sized by the frames really read, so a short read gives a shorter result and no padding.
  std::vector<std::int32_t> samples(static_cast<std::size_t>(got) * format.channels);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    samples[i] = LoadPcmSample(bytes.data() + i * sample_bytes, sample_bytes);
  }
  return samples;
}

// Gives the element type that ReadSamples returns, so that the two can be compared directly.
std::vector<std::int32_t> Widen(std::span<const std::int16_t> samples) {
  return std::vector<std::int32_t>(samples.begin(), samples.end());
}

}  // namespace kve::wavelib::testing
