// The wave boxes: opening and its refusals, whole-sound decodes of each codec, the fade-in, the
// Ogg Vorbis conversion and channel order, and decoders read in pieces.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "media/wavelib/src/static_talven_wave_box.h"
#include "media/wavelib/src/stream_talven_wave_box.h"
#include "media/wavelib/src/wave_box_factory.h"
#include "tests/media/kx_fixtures.h"
#include "tools/kx/kx_writer.h"

namespace kve::wavelib {
namespace {

using testing::DecodeVorbisAlone;
using testing::EncodedSound;
using testing::ReadSamples;
using testing::StorageOf;
using testing::TestTone;
using testing::Widen;

// Open takes the sample width flag by address, so both values are namespace objects that outlive
// the boxes: 1 asks for 24-bit samples, 0 for 16-bit ones.
const std::uint32_t kUse24 = 1;
const std::uint32_t kUse16 = 0;

// Returns null when the open fails, so callers check the pointer with ASSERT_TRUE before they use
// the box.
template <class Box>
std::unique_ptr<Box> Opened(std::span<const std::uint8_t> file, double gain = 1.0,
                            const std::uint32_t* use_24_bit = &kUse16) {
  auto box = std::make_unique<Box>();
  const std::uint32_t code = box->Open(StorageOf(file), gain, use_24_bit);
  EXPECT_EQ(code, 0u);
  return code == 0 ? std::move(box) : nullptr;
}

// A codec model with the positioning of neither box kind: its decoder is driven directly.
template <class Model>
class BareBox final : public Model {
 public:
  // Both stay empty because the tests that use this class read once from the first frame to the
  // last and never reposition.
  void GoToLoopStart() override {}
  void Rewind() override {}
};

// Decodes the box's sound in requests of the given sizes, in turn, to the end.
std::vector<std::uint8_t> DecodeInPieces(CWaveBoxModel& box, std::uint32_t frames,
                                         std::span<const std::uint32_t> sizes) {
  // Sized for the whole sound, in bytes: 5001 mono frames of 16 bits take 10002. The full size is
  // returned even if decoding breaks off early, and a comparison of the contents then shows the
  // gap.
  CMemoryStorage output(frames * box.GetFormat().block_align);
  output.SetAccess(kStorageReadable | kStorageWritable);
  std::uint32_t done = 0;
  for (std::size_t i = 0; done < frames; ++i) {
    // The sizes are used in a cycle, and the last request is cut to what remains: 333, 1, 77 asks
    // for 333, 1, 77, 333 and so on.
    const std::uint32_t asked = std::min(sizes[i % sizes.size()], frames - done);
    const std::uint32_t got = box.Decode(&output, asked);
    EXPECT_EQ(got, asked) << "request " << i;
    // A decoder that gives nothing would otherwise keep this loop running for ever.
    if (got == 0) break;
    done += got;
  }
  return std::vector<std::uint8_t>(output.GetBuffer(), output.GetBuffer() + output.GetSize());
}

std::vector<std::uint8_t> Pcm16File(std::uint32_t frames, std::uint32_t channels,
                                    std::uint32_t rate = 44100) {
  return tools::PackKxPcm16(TestTone(frames, channels, rate), {rate, channels, std::nullopt});
}

// Rewrites the header of a copy and leaves the data behind it alone, so a test can make the two
// contradict each other. The file must hold at least the 64 header bytes, as the span is formed
// without a check.
std::vector<std::uint8_t> WithHeader(std::vector<std::uint8_t> file,
                                     const std::function<void(KxHeader&)>& change) {
  KxHeader header = ParseKxHeader(std::span<const std::uint8_t, kKxHeaderSize>(file.data(), 64));
  change(header);
  const auto bytes = SerializeKxHeader(header);
  std::copy(bytes.begin(), bytes.end(), file.begin());
  return file;
}

TEST(WaveBoxOpen, RefusesWhatItCannotPlayWithItsCode) {
  const std::vector<std::uint8_t> pcm = Pcm16File(100, 2);
  const EncodedSound adpcm = testing::MakeAdpcm4Sound(TestTone(100, 1, 8000), 1, 8000);
  struct Case {
    const char* what;
    std::vector<std::uint8_t> file;
    std::uint32_t code;
  };
  // One byte less than a header, so there is nothing that could be parsed.
  std::vector<std::uint8_t> short_file(pcm.begin(), pcm.begin() + 63);
  std::vector<std::uint8_t> bad_magic = pcm;
  bad_magic[7] = 'x';
  // A stereo frame takes 4 bytes, so the 400 data bytes hold exactly 100 frames and 101 are
  // refused. 0x40000000 frames would take 2^32 bytes, a product that wraps to 0 in 32 bits. The
  // accepted cases stand at the edges of each range, such as rates 1000 and 384000.
  const Case cases[] = {
      {"63 bytes", short_file, kWaveOpenTooShort},
      {"magic", bad_magic, kWaveOpenBadMagic},
      {"another codec's id", adpcm.file, kWaveOpenRefused},
      {"header size 60", WithHeader(pcm, [](KxHeader& h) { h.header_size = 60; }),
       kWaveOpenRefused},
      {"rate 999", WithHeader(pcm, [](KxHeader& h) { h.sample_rate = 999; }), kWaveOpenRefused},
      {"rate 384001", WithHeader(pcm, [](KxHeader& h) { h.sample_rate = 384001; }),
       kWaveOpenRefused},
      {"rate 1000", WithHeader(pcm, [](KxHeader& h) { h.sample_rate = 1000; }), 0},
      {"rate 384000", WithHeader(pcm, [](KxHeader& h) { h.sample_rate = 384000; }), 0},
      {"no channels", WithHeader(pcm, [](KxHeader& h) { h.channels = 0; }), kWaveOpenRefused},
      {"9 channels", WithHeader(pcm, [](KxHeader& h) { h.channels = 9; }), kWaveOpenRefused},
      {"8 channels",
       WithHeader(pcm,
                  [](KxHeader& h) {
                    h.channels = 8;
                    // Eight channels of 16 bits make 16-byte frames, and 400 / 16 = 25. With the
                    // old count of 100 the data would be too short, and the case would not test
                    // the channel limit.
                    h.frame_count = 25;
                  }),
       0},
      {"a frame more than the data holds",
       WithHeader(pcm, [](KxHeader& h) { h.frame_count = 101; }), kWaveOpenRefused},
      {"1 GiB claimed by 400 bytes",
       WithHeader(pcm, [](KxHeader& h) { h.frame_count = 0x0FFFFFFF; }), kWaveOpenRefused},
      {"4 GiB decoded", WithHeader(pcm, [](KxHeader& h) { h.frame_count = 0x40000000; }),
       kWaveOpenRefused},
      {"loop start at the end",
       WithHeader(pcm,
                  [](KxHeader& h) {
                    h.loop_flag = 1;
                    // Frames run from 0 to 99, so 100 is the first position outside the sound.
                    h.loop_start = 100;
                  }),
       kWaveOpenRefused},
      {"loop start unused without the flag",
       WithHeader(pcm, [](KxHeader& h) { h.loop_start = 100000; }), 0},
  };
  for (const Case& c : cases) {
    // A new box for each case, so that no state of an earlier open can affect the code or the
    // readiness checked here.
    CStaticTalvenWaveBoxPCM16 box;
    EXPECT_EQ(box.Open(StorageOf(c.file), 1.0, &kUse16), c.code) << c.what;
    EXPECT_EQ(box.IsReady(), c.code == 0 ? 1u : 0u) << c.what;
  }
  CStaticTalvenWaveBoxADPCM4 adpcm_box;
  // The limit on channels depends on the codec: three are refused here, while the PCM box above
  // takes up to eight.
  EXPECT_EQ(adpcm_box.Open(StorageOf(WithHeader(adpcm.file, [](KxHeader& h) { h.channels = 3; })),
                           1.0, &kUse16),
            kWaveOpenRefused);
  // Four bits a sample at most: a count the data cannot code is refused before any decoding.
  CStaticTalvenWaveBoxADPCM4 forged_adpcm;
  EXPECT_EQ(forged_adpcm.Open(
                StorageOf(WithHeader(adpcm.file, [](KxHeader& h) { h.frame_count = 0x3FFFFFFF; })),
                1.0, &kUse16),
            kWaveOpenRefused);
  // A missing storage is answered like a file too short for its header.
  CStaticTalvenWaveBoxPCM16 no_storage;
  EXPECT_EQ(no_storage.Open(nullptr, 1.0, &kUse16), kWaveOpenTooShort);
}

TEST(WaveBoxOpen, RefusesHfAdpcm8TreesAndWidthsItCannotDecode) {
  const std::vector<std::int16_t> tone = TestTone(200, 1, 8000);
  const EncodedSound sound = testing::MakeHfAdpcm8Sound(tone, 1, 8000, 4);
  auto open = [](const std::vector<std::uint8_t>& file) {
    CStaticTalvenWaveBoxHFADPCM8 box;
    return box.Open(StorageOf(file), 1.0, &kUse16);
  };
  EXPECT_EQ(open(sound.file), 0u);
  // 59 is the largest code width accepted. Both widths are tried on a file whose tree and data are
  // intact, so the header field alone decides.
  EXPECT_EQ(open(WithHeader(sound.file, [](KxHeader& h) { h.code_width = 59; })), 0u);
  EXPECT_EQ(open(WithHeader(sound.file, [](KxHeader& h) { h.code_width = 60; })), kWaveOpenRefused);
  std::vector<std::uint8_t> cycle = sound.file;
  const std::size_t tree = kKxHeaderSize + 8;
  // Node numbers are stored low byte first, so 0x00, 0x01 is 256. With a node that is its own
  // child, a run of 0 bits would never reach a leaf, which is why the tree has to be checked
  // before decoding.
  cycle[tree] = 0x00;  // start node 256 ...
  cycle[tree + 1] = 0x01;
  cycle[tree + 4] = 0x00;  // ... whose bit-0 child is itself
  cycle[tree + 5] = 0x01;
  EXPECT_EQ(open(cycle), kWaveOpenRefused);
  // Keeps 500 bytes from the start of the tree on; the answer is that the file is too short, not
  // that the tree is refused.
  std::vector<std::uint8_t> cut(sound.file.begin(), sound.file.begin() + tree + 500);
  EXPECT_EQ(open(cut), kWaveOpenTooShort);
}

TEST(WaveBoxOpen, RefusesOggVorbisDataThatVorbisfileCannotOpenOrOfOtherChannels) {
  const std::vector<std::uint8_t> ogg =
      *tools::PackKxOgg(TestTone(4000, 1, 22050), {22050, 1, std::nullopt}, 0.3f);
  std::vector<std::uint8_t> garbage = ogg;
  // The header stays valid, so the open gets past its checks and the failure comes from the
  // decoder, which has a code of its own.
  std::fill(garbage.begin() + kKxHeaderSize, garbage.end(), 0x5A);
  auto open = [](const std::vector<std::uint8_t>& file) {
    CStaticTalvenWaveBoxOGG box;
    return box.Open(StorageOf(file), 1.0, &kUse24);
  };
  EXPECT_EQ(open(ogg), 0u);
  EXPECT_EQ(open(garbage), kWaveOpenDecoderFailed);
  // The header is plausible by itself, and the mismatch shows only against the mono stream inside,
  // hence the decoder's code and not the refusal.
  EXPECT_EQ(open(WithHeader(ogg, [](KxHeader& h) { h.channels = 2; })), kWaveOpenDecoderFailed);

  // A whole sound takes memory as it really decodes: a forged count costs nothing and the sound
  // ends where its data does; past the largest whole sound it is refused.
  CStaticTalvenWaveBoxOGG forged;
  ASSERT_EQ(forged.Open(StorageOf(WithHeader(ogg, [](KxHeader& h) { h.frame_count = 0x02000000; })),
                        1.0, &kUse24),
            0u);
  EXPECT_EQ(forged.GetLength(), 4000u);
  // At 3 bytes a mono frame this count claims 384 MiB, while the 0x02000000 frames accepted above
  // claim 96 MiB; the limit lies between them.
  EXPECT_EQ(open(WithHeader(ogg, [](KxHeader& h) { h.frame_count = 0x08000000; })),
            kWaveOpenRefused);
}

TEST(WaveBoxFactory, MakesTheBoxOfEachCodecAndNoneForOthers) {
  const std::vector<std::int16_t> tone = TestTone(800, 1, 8000);
  // The order is that of the codec ids, because the loop uses the id as the index into this array.
  const std::vector<std::uint8_t> files[] = {
      testing::MakeAdpcm4Sound(tone, 1, 8000).file,
      tools::PackKxPcm16(tone, {8000, 1, std::nullopt}),
      testing::MakeHfAdpcm8Sound(tone, 1, 8000, 4).file,
      *tools::PackKxOgg(tone, {8000, 1, std::nullopt}, 0.3f),
  };
  for (std::uint32_t codec = 0; codec < 4; ++codec) {
    for (bool whole : {true, false}) {
      std::unique_ptr<CTalvenWaveBoxModel> box =
          whole ? MakeWholeSoundBox(codec) : MakeStreamedBox(codec);
      ASSERT_TRUE(box);
      EXPECT_EQ(box->Open(StorageOf(files[codec]), 1.0, &kUse16), 0u) << codec << whole;
      // The streamed boxes are open here too, so their code means that the kind of box has no
      // fade-in, not that it is closed.
      EXPECT_EQ(box->FadeIn(10), whole ? 0 : kFadeInNotSupported);
      EXPECT_EQ(ReadSamples(*box, 800).size(), 800u);
    }
  }
  // 4 is the first id past the known ones, and the largest 32-bit value shows that the id is not
  // cut or used as an index unchecked.
  EXPECT_FALSE(MakeWholeSoundBox(4));
  EXPECT_FALSE(MakeStreamedBox(0xFFFFFFFF));
}

TEST(StaticWaveBox, Pcm16ScalesByTheGainTruncatedAndLimited) {
  // Eight samples of two channels are four frames, which is the count read below.
  const std::vector<std::int16_t> samples = {1000, -1000, 3, -3, 30000, -30000, 32767, -32768};
  const std::vector<std::uint8_t> file = tools::PackKxPcm16(samples, {8000, 2, std::nullopt});
  struct Case {
    double gain;
    std::vector<std::int32_t> expected;
  };
  // Products are cut towards zero: 3 * 0.5 gives 1 and -3 * 0.5 gives -1. Those out of range are
  // limited, so at gain 2 the sample 30000 becomes 32767, and at gain -1 the sample -32768 becomes
  // 32767. A gain that is not a number gives silence.
  const Case cases[] = {
      {1.0, {1000, -1000, 3, -3, 30000, -30000, 32767, -32768}},
      {0.5, {500, -500, 1, -1, 15000, -15000, 16383, -16384}},
      {2.0, {2000, -2000, 6, -6, 32767, -32768, 32767, -32768}},
      {-1.0, {-1000, 1000, -3, 3, -30000, 30000, -32767, 32767}},
      {std::nan(""), {0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    auto box = Opened<CStaticTalvenWaveBoxPCM16>(file, c.gain);
    ASSERT_TRUE(box);
    EXPECT_EQ(ReadSamples(*box, 4), c.expected) << "gain " << c.gain;
  }
}

TEST(StaticWaveBox, ReadsItsLengthOnceAndRewinds) {
  const std::vector<std::int16_t> tone = TestTone(1000, 2, 44100);
  auto box =
      Opened<CStaticTalvenWaveBoxPCM16>(tools::PackKxPcm16(tone, {44100, 2, std::uint32_t{500}}));
  ASSERT_TRUE(box);
  EXPECT_EQ(box->GetLength(), 1000u);
  EXPECT_EQ(ReadSamples(*box, 300), Widen(std::span(tone).first(600)));
  // The loop flag takes the reader back to the loop start at the end.
  std::vector<std::int32_t> expected(tone.begin() + 600, tone.end());
  // Of the 750 frames, 700 are left before the end and 50 come from the loop start: frame 500 is
  // sample 1000, and 50 stereo frames end before sample 1100.
  expected.insert(expected.end(), tone.begin() + 1000, tone.begin() + 1100);
  EXPECT_EQ(ReadSamples(*box, 750), expected);
  // The rewind goes to frame 0 and not to the loop start, so the whole tone can be read again.
  box->Notify(kWaveNotifyRewind);
  EXPECT_EQ(ReadSamples(*box, 1000), Widen(tone));
}

TEST(StaticWaveBox, EachCodecDecodesTheWholeSound) {
  // The odd length matters for the 4-bit codec: 3001 mono codes fill 1500 bytes and half of
  // another.
  const std::vector<std::int16_t> mono = TestTone(3001, 1, 22050);
  const std::vector<std::int16_t> stereo = TestTone(3001, 2, 22050);
  for (std::uint32_t channels : {1u, 2u}) {
    const auto& tone = channels == 1 ? mono : stereo;
    const EncodedSound adpcm = testing::MakeAdpcm4Sound(tone, channels, 22050);
    auto adpcm_box = Opened<CStaticTalvenWaveBoxADPCM4>(adpcm.file);
    ASSERT_TRUE(adpcm_box);
    // The codec loses detail, so the expected samples are the encoder's own reconstruction and not
    // the tone that went in.
    EXPECT_EQ(ReadSamples(*adpcm_box, 3001), Widen(adpcm.decoded)) << channels;
    const EncodedSound hf = testing::MakeHfAdpcm8Sound(tone, channels, 22050, 6);
    auto hf_box = Opened<CStaticTalvenWaveBoxHFADPCM8>(hf.file);
    ASSERT_TRUE(hf_box);
    EXPECT_EQ(ReadSamples(*hf_box, 3001), Widen(hf.decoded)) << channels;
    const std::vector<std::uint8_t> ogg =
        *tools::PackKxOgg(tone, {22050, channels, std::nullopt}, 0.5f);
    for (std::uint32_t bits : {16u, 24u}) {
      // Declared before the boxes that are given its address, so it outlives them in each round.
      const std::uint32_t flag = bits == 24 ? 1 : 0;
      auto ogg_box = Opened<CStaticTalvenWaveBoxOGG>(ogg, 1.0, &flag);
      ASSERT_TRUE(ogg_box);
      EXPECT_EQ(ogg_box->GetFormat().bits_per_sample, bits);
      // 24-bit samples are packed in 3 bytes, so a stereo frame takes 6 and not 8.
      EXPECT_EQ(ogg_box->GetFormat().block_align, bits / 8 * channels);
      EXPECT_EQ(ReadSamples(*ogg_box, 3001), DecodeVorbisAlone(ogg, bits)) << channels << bits;
      auto louder = Opened<CStaticTalvenWaveBoxOGG>(ogg, 2.5, &flag);
      ASSERT_TRUE(louder);
      EXPECT_EQ(ReadSamples(*louder, 3001), DecodeVorbisAlone(ogg, bits, 0, 2.5));
    }
  }
}

TEST(StaticWaveBox, ShortDataLeavesTheRestSilent) {
  const std::vector<std::int16_t> tone = TestTone(1000, 1, 8000);
  EncodedSound adpcm = testing::MakeAdpcm4Sound(tone, 1, 8000);
  // 301 bytes of codes hold 602 frames; a header that still says 1000 is of a damaged sound.
  adpcm.file.resize(kKxHeaderSize + 301);
  CStaticTalvenWaveBoxADPCM4 box;
  EXPECT_EQ(box.Open(StorageOf(adpcm.file), 1.0, &kUse16), kWaveOpenRefused);

  EncodedSound hf = testing::MakeHfAdpcm8Sound(TestTone(1000, 2, 8000), 2, 8000, 4);
  const std::size_t stream_start = CTalvenWaveBoxHFADPCM8Model::kBitStreamOffset;
  // Cuts the bit stream to 700 bytes while the header still claims 1000 frames. The codes vary in
  // length, so the size alone does not tell how many there are, and the box opens where the ADPCM
  // one above was refused.
  hf.file.resize(stream_start + 700);
  // The codes that the cut bit stream still holds whole, in whole frames.
  HuffmanTree tree;
  ASSERT_TRUE(ParseHuffmanTree(std::span<const std::uint8_t, kHuffmanTreeBytes>(
                                   hf.file.data() + kKxHeaderSize + 8, kHuffmanTreeBytes),
                               &tree));
  std::uint32_t position = 0;
  std::size_t codes = 0;
  // Each call moves the position past one code, and a negative result means that no whole code is
  // left, so the loop counts what a decoder can still get.
  while (DecodeHuffmanSymbol(std::span(hf.file).subspan(stream_start), position, tree) >= 0) {
    ++codes;
  }
  auto hf_box = Opened<CStaticTalvenWaveBoxHFADPCM8>(hf.file);
  ASSERT_TRUE(hf_box);
  // Dividing and multiplying by 2 drops a left code without its right one: 1401 codes would count
  // as 1400. The rest of the 2000 samples, 1000 stereo frames, must be zero.
  std::vector<std::int32_t> hf_expected(hf.decoded.begin(), hf.decoded.begin() + codes / 2 * 2);
  hf_expected.resize(2000, 0);
  EXPECT_EQ(ReadSamples(*hf_box, 1000), hf_expected);
}

TEST(StaticWaveBox, FadeInRampsTheFirstFramesFromSilence) {
  const std::vector<std::int16_t> level(44100, 10000);
  const std::vector<std::uint8_t> file = tools::PackKxPcm16(level, {44100, 1, std::nullopt});
  {
    auto box = Opened<CStaticTalvenWaveBoxPCM16>(file);
    // A fade of no length succeeds and leaves the first sample at full level.
    EXPECT_EQ(box->FadeIn(0), 0);
    EXPECT_EQ(ReadSamples(*box, 44100), Widen(level));
  }
  {
    auto box = Opened<CStaticTalvenWaveBoxPCM16>(file);
    // 1000 ms is still accepted, as the 24-bit test shows. A refused fade must not have touched
    // the sound.
    EXPECT_EQ(box->FadeIn(1001), kFadeInTooLong);
    EXPECT_EQ(ReadSamples(*box, 44100), Widen(level));
  }
  auto box = Opened<CStaticTalvenWaveBoxPCM16>(file);
  // 500 ms at 44100 Hz is 22050 frames, and frame i becomes 10000 * i / 22050, rounded to the
  // nearest: frame 2 is 0.907 and gives 1, frame 11025 is exactly half.
  EXPECT_EQ(box->FadeIn(500), 0);
  const std::vector<std::int32_t> faded = ReadSamples(*box, 44100);
  EXPECT_EQ(faded[0], 0);
  EXPECT_EQ(faded[1], 0);  // 10000 / 22050 rounds to 0
  EXPECT_EQ(faded[2], 1);
  EXPECT_EQ(faded[11025], 5000);
  EXPECT_EQ(faded[22049], 10000);  // 9999.55 rounds up
  EXPECT_EQ(faded[22050], 10000);
  for (std::size_t i = 1; i < 22050; ++i) ASSERT_GE(faded[i], faded[i - 1]) << i;
  CStaticTalvenWaveBoxPCM16 closed;
  EXPECT_EQ(closed.FadeIn(10), kFadeInNotOpen);
  CStreamTalvenWaveBoxPCM16 stream;
  // A stream box that is not open reports that first; once open, the same call answers that fading
  // is not supported.
  EXPECT_EQ(stream.FadeIn(10), kFadeInNotOpen);
  ASSERT_EQ(stream.Open(StorageOf(file), 1.0, &kUse16), 0u);
  EXPECT_EQ(stream.FadeIn(10), kFadeInNotSupported);
}

TEST(StaticWaveBox, FadeInOf24BitSamplesDoesNotOverflow) {
  const std::vector<std::uint8_t> ogg =
      *tools::PackKxOgg(TestTone(8000, 1, 8000, 30000.0), {8000, 1, std::nullopt}, 0.5f);
  // Two boxes of the same file, since a fade changes the decoded samples in place and the plain
  // ones are needed to work out what to expect.
  auto plain = Opened<CStaticTalvenWaveBoxOGG>(ogg, 1.0, &kUse24);
  auto faded = Opened<CStaticTalvenWaveBoxOGG>(ogg, 1.0, &kUse24);
  ASSERT_TRUE(plain && faded);
  EXPECT_EQ(faded->FadeIn(1000), 0);  // n = 8000 frames: the whole sound
  const std::vector<std::int32_t> before = ReadSamples(*plain, 8000);
  const std::vector<std::int32_t> after = ReadSamples(*faded, 8000);
  const float r = 1.0f / 8000.0f;
  for (std::size_t i = 0; i < before.size(); ++i) {
    // The product needs 64 bits: with i near 8000, a sample above about 268000 already passes the
    // 32-bit limit, and 24-bit samples reach 8388607.
    const float scaled =
        static_cast<float>(static_cast<std::int64_t>(before[i]) * static_cast<std::int64_t>(i)) * r;
    // Follows the rounding of the fade step by step, in float and with the same tolerance, because
    // the samples are compared for equality.
    const auto expected =
        static_cast<std::int32_t>(std::floor(RoundWithinTolerance(scaled, 1.0f / 16384.0f) + 0.5f));
    ASSERT_EQ(after[i], expected) << i;
  }
  EXPECT_GT(std::abs(after[7999]), 1 << 20);  // far beyond 16 bits: 24-bit samples kept
}

TEST(OggVorbisConversion, ScalesTruncatesAndLimits) {
  struct Case {
    float value;
    double gain;
    std::uint32_t bits;
    std::int32_t expected;
  };
  // The full scale is 32768 or 8388608, so 0.5 gives 16384 while 1.0 lands one past the largest
  // sample and is limited. -0.00001 comes to -0.33 and is cut to 0, and 0.75 * 0.5 at 24 bits is
  // 3145728.
  const Case cases[] = {
      {1.0f, 1.0, 16, 32767},    {-1.0f, 1.0, 16, -32768},   {0.5f, 1.0, 16, 16384},
      {-0.5f, 1.0, 16, -16384},  {-0.00001f, 1.0, 16, 0},    {0.25f, 2.0, 16, 16384},
      {1.0f, 1.0, 24, 8388607},  {-1.0f, 1.0, 24, -8388608}, {0.5f, 1.0, 24, 4194304},
      {0.75f, 0.5, 24, 3145728}, {2.0f, 1.0, 24, 8388607},   {0.1f, std::nan(""), 16, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(VorbisSampleToPcm(c.value, c.gain, c.bits), c.expected)
        << c.value << " x " << c.gain << " at " << c.bits;
  }
}

// The conversion at unit gain works on runs of samples at once; it must give what the rule for
// one sample gives, at every channel count and both depths, also where loud samples pass the
// limits and where a run of the conversion ends inside a packet.
TEST(OggVorbisConversion, SamplesAtUnitGainFollowTheRuleForOneSample) {
  // With 5001 frames, 3 and 5 channels make 15003 and 25005 samples. Both totals are odd, so runs
  // of any even length leave a remainder that has to be converted as well.
  for (std::uint32_t channels : {3u, 5u, 8u}) {
    const std::vector<std::int16_t> loud = TestTone(5001, channels, 44100, 32767.0);
    const std::vector<std::uint8_t> ogg =
        *tools::PackKxOgg(loud, {44100, channels, std::nullopt}, 0.3f);
    for (std::uint32_t bits : {16u, 24u}) {
      const std::uint32_t flag = bits == 24 ? 1 : 0;
      auto box = Opened<CStaticTalvenWaveBoxOGG>(ogg, 1.0, &flag);
      ASSERT_TRUE(box);
      EXPECT_EQ(ReadSamples(*box, 5001), DecodeVorbisAlone(ogg, bits)) << channels << bits;
    }
  }
}

TEST(OggVorbisConversion, ChannelMapsTakeVorbisOrderToTheOutputOrder) {
  for (std::uint32_t channels = 1; channels <= 8; ++channels) {
    const auto& map = VorbisChannelMap(channels);
    // Only the first entries, as many as there are channels, belong to the map, so the comparison
    // stops there.
    EXPECT_EQ(std::vector<std::uint8_t>(map.begin(), map.begin() + channels),
              testing::kOutputPositions[channels - 1]);
  }
}

// The power of one frequency in a run of samples (the Goertzel filter).
double PowerAt(const std::vector<double>& samples, double frequency, double rate) {
  const double coefficient = 2 * std::cos(2 * std::numbers::pi * frequency / rate);
  double previous = 0;
  double before = 0;
  for (double sample : samples) {
    const double current = sample + coefficient * previous - before;
    before = previous;
    previous = current;
  }
  // The result is not divided by the length of the run, so powers can be compared only between
  // runs of the same length, as the channel test does.
  return previous * previous + before * before - coefficient * previous * before;
}

TEST(OggVorbisChannels, SixChannelsComeOutFrontLeftRightCentreLfeBackLeftRight) {
  // Vorbis order of 5.1: front left, centre, front right, back left, back right, LFE.
  const double rate = 44100;
  // Each channel carries a tone of its own, so the strongest tone in an output channel tells which
  // input channel it came from.
  const std::array<double, 6> vorbis_tones = {500, 900, 1300, 1700, 2100, 60};
  const std::uint32_t frames = 22050;
  std::vector<std::int16_t> samples(frames * 6);
  for (std::uint32_t f = 0; f < frames; ++f) {
    for (std::uint32_t c = 0; c < 6; ++c) {
      samples[f * 6 + c] = static_cast<std::int16_t>(
          8000 * std::sin(2 * std::numbers::pi * vorbis_tones[c] * f / rate));
    }
  }
  const std::vector<std::uint8_t> ogg = *tools::PackKxOgg(samples, {44100, 6, std::nullopt}, 0.6f);
  auto box = Opened<CStaticTalvenWaveBoxOGG>(ogg);
  ASSERT_TRUE(box);
  const std::vector<std::int32_t> decoded = ReadSamples(*box, frames);
  ASSERT_EQ(decoded.size(), frames * 6);
  // Output position: FL, FR, C, LFE, BL, BR.
  const std::array<double, 6> expected_tones = {500, 1300, 900, 60, 1700, 2100};
  for (std::uint32_t position = 0; position < 6; ++position) {
    std::vector<double> channel;
    // Leaving out the first 4096 frames keeps the start of the sound out of the measurement. The
    // 17954 that remain resolve about 2.5 Hz, far finer than the gaps between the tones.
    for (std::uint32_t f = 4096; f < frames; ++f) channel.push_back(decoded[f * 6 + position]);
    double best = 0;
    double best_tone = 0;
    for (double tone : vorbis_tones) {
      const double power = PowerAt(channel, tone, rate);
      if (power > best) {
        best = power;
        best_tone = tone;
      }
    }
    // The tones are copied unchanged from the tables, so comparing them for equality is exact.
    EXPECT_EQ(best_tone, expected_tones[position]) << "output channel " << position;
  }
}

TEST(CodecDecoders, MonoAdpcm4ReadsOfOddLengthsJoinLikeOneLongRead) {
  // Mono packs two 4-bit codes in a byte, so a read of an odd number of frames stops in the middle
  // of one, and the next read has to begin with the other half.
  const EncodedSound sound = testing::MakeAdpcm4Sound(TestTone(5001, 1, 8000), 1, 8000);
  BareBox<CTalvenWaveBoxADPCM4Model> whole;
  ASSERT_EQ(whole.Open(StorageOf(sound.file), 1.0, &kUse16), 0u);
  const std::uint32_t one[] = {5001};
  const std::vector<std::uint8_t> expected = DecodeInPieces(whole, 5001, one);
  for (const std::vector<std::uint32_t>& sizes :
       {std::vector<std::uint32_t>{3}, {1}, {7, 7}, {1, 2, 3, 4, 999}}) {
    // A new box for each list of sizes, since a decoder carries its position and its prediction
    // from one read to the next.
    BareBox<CTalvenWaveBoxADPCM4Model> pieces;
    ASSERT_EQ(pieces.Open(StorageOf(sound.file), 1.0, &kUse16), 0u);
    EXPECT_EQ(DecodeInPieces(pieces, 5001, sizes), expected) << sizes[0];
  }
  std::vector<std::uint8_t> reconstructed(5001 * 2);
  for (std::size_t i = 0; i < sound.decoded.size(); ++i) {
    reconstructed[2 * i] = static_cast<std::uint8_t>(sound.decoded[i]);
    reconstructed[2 * i + 1] = static_cast<std::uint8_t>(sound.decoded[i] >> 8);
  }
  // The comparisons above show only that the pieces agree with the long read; this one shows that
  // the long read is itself right.
  EXPECT_EQ(expected, reconstructed);
}

TEST(CodecDecoders, HfAdpcm8RefillsGiveWhatOneReadOfTheWholeStreamGives) {
  // About 20 KB of bit stream: many refills of the 1024-byte bit buffer.
  const EncodedSound sound = testing::MakeHfAdpcm8Sound(TestTone(12000, 2, 22050), 2, 22050, 8);
  // Guards the premise of the test: with a much smaller file the bit buffer would hardly be
  // refilled, and the comparison would prove little.
  ASSERT_GT(sound.file.size(), 10000u);
  for (const std::vector<std::uint32_t>& sizes :
       {std::vector<std::uint32_t>{12000}, {1}, {333, 1, 77}}) {
    BareBox<CTalvenWaveBoxHFADPCM8Model> box;
    ASSERT_EQ(box.Open(StorageOf(sound.file), 1.0, &kUse16), 0u);
    const std::vector<std::uint8_t> bytes = DecodeInPieces(box, 12000, sizes);
    std::vector<std::int32_t> samples(bytes.size() / 2);
    for (std::size_t i = 0; i < samples.size(); ++i) {
      // The shift binds tighter than the or, so this joins the low and the high byte; the cast to
      // 16 bits then restores the sign.
      samples[i] = static_cast<std::int16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
    }
    EXPECT_EQ(samples, Widen(sound.decoded)) << sizes[0];
  }
}

TEST(CodecDecoders, HfAdpcm8WithALeafStartNodeRepeatsItsCode) {
  KxHeader header = tools::MakeKxHeader({8000, 1, std::nullopt}, 50, kCodecHfAdpcm8);
  header.code_width = 4;
  std::array<std::uint8_t, kHuffmanTreeBytes> tree{};
  // Node numbers below 256 are leaves. Starting on one, decoding takes no bits, so the empty bit
  // stream passed below is enough for all 50 frames.
  tree[0] = 0x03;  // start node: the leaf of code 3
  auto box = Opened<CStaticTalvenWaveBoxHFADPCM8>(testing::MakeHfAdpcm8File(header, tree, {}));
  ASSERT_TRUE(box);
  AdpcmChannelState state;
  std::vector<std::int32_t> expected;
  // The code repeats but the samples need not: the channel state is carried from one call to the
  // next, so the expected values are made with one state in the same order. The 4 is the code
  // width from the header.
  for (int i = 0; i < 50; ++i) expected.push_back(DecodeHfAdpcm8(3, state, 4));
  EXPECT_EQ(ReadSamples(*box, 50), expected);
}

}  // namespace
}  // namespace kve::wavelib
