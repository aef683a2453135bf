// Lossless compressed pictures: exact round trips, the pieces of the format (predictor,
// zero-run stream, tree and its tie rule, keystream), and every kind of damaged file refused
// without a read or write outside the buffers.
#include "graphics/pictures/compressed_picture.h"

#include <gtest/gtest.h>

#include <random>

#include "foundation/containers/leb128.h"
#include "foundation/numeric/little_endian.h"
#include "graphics/pictures/picture_huffman.h"
#include "graphics/pictures/picture_keystream.h"
#include "graphics/pictures/zero_run_coder.h"
#include "tests/graphics/picture_test_support.h"

namespace kve {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Joins header and pixels without comparing their sizes, so a test can pass a pixel count the
// header contradicts, as EncoderRefusals does with 11 bytes for a 2 x 2 picture of 24 bits.
Bytes RawPicture(const RawPictureHeader& header, const Bytes& pixels) {
  Bytes picture(kRawPictureHeaderSize);
  WriteRawPictureHeader(picture.data(), header);
  picture.insert(picture.end(), pixels.begin(), pixels.end());
  return picture;
}

// A picture of smooth gradients with a flat patch and some noise.
Bytes SamplePixels(const RawPictureHeader& header, std::uint32_t seed) {
  // The generator is seeded per call, so the same header and seed give the same bytes again;
  // DamagedFilesAreRefused can therefore name its size twice and still get a matching picture.
  std::mt19937 random(seed);
  const std::size_t channels = header.bits_per_pixel / 8u;
  Bytes pixels(RawPixelBytes(header));
  for (std::size_t y = 0; y < header.height; ++y) {
    for (std::size_t x = 0; x < header.width; ++x) {
      for (std::size_t c = 0; c < channels; ++c) {
        std::uint32_t v = static_cast<std::uint32_t>(x * (c + 1) * 3 + y * 5);
        // The flat patch fills the upper right. Inside it neighbours are equal, so the predictor
        // gives zeros there and the zero-run coder has real runs to pack. A picture one pixel wide
        // has no patch, since x never passes 0.
        if (x > header.width / 2 && y < header.height / 2) v = 77;
        // About one byte in seven gets noise, which breaks up the runs. The sum may pass 255; the
        // cast below keeps the low eight bits.
        if (random() % 7 == 0) v += random() % 256;
        pixels[(y * header.width + x) * channels + c] = static_cast<std::uint8_t>(v);
      }
    }
  }
  return pixels;
}

// The decoder's output for plain pixels: 3-byte pixels gain a fourth byte of 0.
Bytes Undone(const Bytes& pixels, std::uint32_t channels) {
  // Only 3-byte pixels are widened, for example {1, 2, 3} to {1, 2, 3, 0}. All other depths must
  // come back byte for byte.
  if (channels != 3) return pixels;
  Bytes out;
  for (std::size_t i = 0; i < pixels.size(); i += 3) {
    out.insert(out.end(), {pixels[i], pixels[i + 1], pixels[i + 2], 0});
  }
  return out;
}

// Sizes the output from the file itself, as a caller would, and fills it with 0xAB so that a test
// can see whether a refused file was written to. If no size can be given, 64 bytes are used and
// the decoder still runs, so its own result code is tested.
ResultCode Decode(const Bytes& file, Bytes* out, PredictorKind kind = PredictorKind::kVector) {
  const std::optional<std::size_t> size = CompressedBGDecodedSize(file);
  out->assign(size.value_or(64), 0xAB);
  return DecodeCompressedBG(*out, file, kind);
}

// A file of a header and a zero-run stream, coded with the format's own tree.
Bytes FileOfStream(const RawPictureHeader& header, const Bytes& stream,
                   std::optional<std::uint32_t> symbols = std::nullopt) {
  // The counts come from the stream itself, so the tree has a code for each value in it, whether
  // or not the stream makes sense as zero runs. This lets the tests reach the later checks with
  // otherwise well-formed files.
  std::array<std::uint32_t, kHuffmanSymbols> counts{};
  for (std::uint8_t s : stream) ++counts[s];
  PictureHuffmanTree tree;
  Bytes coded;
  // Build fails when no value is counted, so an empty stream leaves the coded data empty while the
  // table of 256 zero counts is still written.
  if (tree.Build(counts)) {
    std::array<HuffmanCode, kHuffmanSymbols> codes;
    BuildHuffmanCodes(tree, codes);
    HuffmanBitWriter writer(coded);
    for (std::uint8_t s : stream) writer.Write(codes[s]);
    writer.Finish();
  }
  // The table holds 256 LEB128 numbers in order of byte value, with unused values as 0. A count
  // below 128 takes one byte, so for short streams the table is exactly 256 bytes.
  Bytes table;
  for (std::uint32_t count : counts) {
    std::uint8_t number[kMaxLeb128Size];
    table.insert(table.end(), number, number + WriteLeb128(number, count));
  }
  Bytes file(48, 0);
  // The text has 15 characters; copying 16 takes the closing zero byte too, which fills the field
  // up to the picture header at offset 16.
  const char signature[] = "CompressedBG___";
  std::copy(signature, signature + 16, file.begin());
  WriteRawPictureHeader(file.data() + 16, header);
  // The symbol count can be overridden to disagree with the stream, which is how the tests claim
  // more or fewer symbols than were coded.
  WriteU32Le(file.data() + 32, symbols.value_or(static_cast<std::uint32_t>(stream.size())));
  // The key stored here must equal the one given to ScramblePictureBlock below, or the table would
  // not unscramble to bytes that match the sums.
  WriteU32Le(file.data() + 36, 99);
  WriteU32Le(file.data() + 40, static_cast<std::uint32_t>(table.size()));
  // Both check bytes are taken over the plain table, so this must come before the scrambling: a
  // sum modulo 256 and an exclusive or.
  std::uint8_t sum = 0, x = 0;
  for (std::uint8_t b : table) sum = static_cast<std::uint8_t>(sum + b), x ^= b;
  file[44] = sum;
  file[45] = x;
  file[46] = 1;
  ScramblePictureBlock(table, 99);
  file.insert(file.end(), table.begin(), table.end());
  file.insert(file.end(), coded.begin(), coded.end());
  return file;
}

// The same with the plain table bytes given (sums made to match).
Bytes FileOfTable(const RawPictureHeader& header, Bytes table, std::uint32_t symbols,
                  const Bytes& coded) {
  // An empty stream is used only to get the 48 header bytes. Cutting the file there drops its
  // table, while the signature, the picture header and the key 99 stay; the fields that depend on
  // the new table are then written again.
  Bytes file = FileOfStream(header, {});
  file.resize(48);
  WriteU32Le(file.data() + 32, symbols);
  WriteU32Le(file.data() + 40, static_cast<std::uint32_t>(table.size()));
  std::uint8_t sum = 0, x = 0;
  for (std::uint8_t b : table) sum = static_cast<std::uint8_t>(sum + b), x ^= b;
  file[44] = sum;
  file[45] = x;
  // Done after the sums, and with the key 99 that FileOfStream left in the header. The table is a
  // by-value parameter, so the caller's bytes stay plain and can serve several cases.
  ScramblePictureBlock(table, 99);
  file.insert(file.end(), table.begin(), table.end());
  file.insert(file.end(), coded.begin(), coded.end());
  return file;
}

TEST(CompressedPictureTest, RoundTripsAreExact) {
  struct Case {
    std::uint16_t width, height, bits;
    bool zeros;
  };
  // The narrow shapes single out the predictor's rules: one pixel has no neighbours, 300 x 1 has
  // only a first row and 1 x 300 only a first column. The all-zero pictures give the shortest
  // streams.
  const Case cases[] = {{1, 1, 8, false},
                        {1, 1, 24, false},
                        {1, 1, 32, false},
                        {16, 8, 24, true},
                        {16, 8, 8, true},
                        {7, 5, 8, false},
                        {7, 5, 24, false},
                        {13, 9, 32, false},
                        {33, 17, 24, false},
                        {40, 11, 32, false},
                        {8, 2, 24, false},
                        {300, 1, 32, false},
                        {1, 300, 24, false},
                        // Found by the fuzz target: the first column of 8-bit pictures.
                        {9, 10, 8, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + "x" +
                 std::to_string(c.bits));
    const RawPictureHeader header =
        testing::RawHeader(c.width, c.height, c.bits, 0, c.bits == 32 ? 2 : 0);
    const Bytes pixels = c.zeros ? Bytes(RawPixelBytes(header), 0) : SamplePixels(header, c.width);
    Bytes file;
    ASSERT_EQ(EncodeCompressedBG(&file, RawPicture(header, pixels), 0x5EED), kResultOk);
    EXPECT_EQ(ReadU32Le(file.data() + 36), 0x5EEDu);
    EXPECT_EQ(file[46], 1);
    EXPECT_EQ(file[47], 0);
    // One file goes through both ways of undoing the prediction, so each is held to the original
    // pixels and not merely to the other.
    for (PredictorKind kind : {PredictorKind::kScalar, PredictorKind::kVector}) {
      Bytes out;
      ASSERT_EQ(Decode(file, &out, kind), kResultOk);
      const RawPictureHeader decoded = *ReadRawPictureHeader(out);
      // 24-bit pictures come back as 32 bits with subtype 7.
      EXPECT_EQ(decoded.bits_per_pixel, c.bits == 24 ? 32 : c.bits);
      EXPECT_EQ(decoded.subtype, c.bits == 24 ? 7 : header.subtype);
      EXPECT_EQ(Bytes(out.begin() + 16, out.end()), Undone(pixels, c.bits / 8u));
    }
  }
}

// The encoder refuses these depths but the decoder takes them, so the file is made with
// WriteCompressedBG directly. With 2 and 6 bytes per pixel nothing is widened, and the pixels must
// return unchanged.
TEST(CompressedPictureTest, SixteenAndFortyEightBitFilesDecode) {
  for (std::uint16_t bits : {16, 48}) {
    const RawPictureHeader header = testing::RawHeader(9, 4, bits);
    const Bytes pixels = SamplePixels(header, bits);
    Bytes refused;
    EXPECT_EQ(EncodeCompressedBG(&refused, RawPicture(header, pixels), 1), kCompressedNotEncodable);
    Bytes out;
    ASSERT_EQ(Decode(WriteCompressedBG(header, pixels, 1), &out), kResultOk);
    EXPECT_EQ(Bytes(out.begin() + 16, out.end()), pixels);
  }
}

TEST(CompressedPictureTest, EncoderRefusals) {
  struct Case {
    RawPictureHeader header;
    std::size_t pixel_bytes;
    ResultCode code;
  };
  RawPictureHeader delta_planes = testing::RawHeader(2, 2, 8);
  delta_planes.packing = 1;
  // Pixel sizes match the headers except in the 11-byte case, where 12 are needed, so each other
  // refusal comes from the header alone. Depths of 16 and 48 bits have a code of their own,
  // kCompressedNotEncodable, apart from that of a malformed header.
  const Case cases[] = {
      {testing::RawHeader(0, 2, 8), 0, kCompressedInvalidHeader},
      {testing::RawHeader(2, 0, 8), 0, kCompressedInvalidHeader},
      {testing::RawHeader(2, 2, 12), 6, kCompressedInvalidHeader},
      {testing::RawHeader(2, 2, 32, 0, 7), 16, kCompressedInvalidHeader},
      {testing::RawHeader(2, 2, 8, 0, 9), 4, kCompressedInvalidHeader},
      {delta_planes, 4, kCompressedInvalidHeader},
      {testing::RawHeader(2, 2, 24), 11, kCompressedInvalidHeader},
      {testing::RawHeader(2, 2, 16), 8, kCompressedNotEncodable},
      {testing::RawHeader(2, 2, 48), 24, kCompressedNotEncodable},
      {testing::RawHeader(2, 2, 32, 0, 6), 16, kResultOk},
  };
  for (const Case& c : cases) {
    Bytes file;
    EXPECT_EQ(EncodeCompressedBG(&file, RawPicture(c.header, Bytes(c.pixel_bytes, 1)), 0), c.code)
        << c.header.width << "x" << c.header.height << "x" << c.header.bits_per_pixel;
  }
  Bytes file;
  // One byte less than the 16-byte picture header, so there is no whole header to read.
  EXPECT_EQ(EncodeCompressedBG(&file, Bytes(15, 0), 0), kCompressedInvalidHeader);
}

TEST(CompressedPictureTest, PredictorAndZeroRuns) {
  // 2 x 2, one channel: first pixel as it is, first row from the left, first column from above,
  // then the rounded-down mean of the upper and left neighbours in 9 bits.
  const Bytes pixels = {200, 255, 1, 255};
  Bytes deltas(4);
  PredictPicture(pixels.data(), 2, 2, 1, deltas.data());
  // By hand: 200 stays; 255 - 200 = 55; 1 - 200 wraps to 57; the mean of 255 above and 1 to the
  // left is 256 / 2 = 128, leaving 127. In eight bits the sum 256 would wrap to 0 and the last
  // delta would be 255.
  EXPECT_EQ(deltas, (Bytes{200, 55, static_cast<std::uint8_t>(1 - 200), 255 - 128}));

  // All zeros: a literal run of 0, then one zero run. A zero at the end stays literal.
  EXPECT_EQ(EncodeZeroRuns(Bytes(300, 0)), (Bytes{0, 0xAC, 0x02}));
  // Lengths alternate between literal and zero runs, starting with a literal one: 3 literals (5,
  // 0, 7), 3 zeros, 2 literals (9, 0). The single zero between 5 and 7 does not end its literal
  // run. Above, 300 is written as 0xAC 0x02: its low seven bits, 44, with the continuation bit,
  // then 2.
  EXPECT_EQ(EncodeZeroRuns(Bytes{5, 0, 7, 0, 0, 0, 9, 0}), (Bytes{3, 5, 0, 7, 3, 2, 9, 0}));
  EXPECT_EQ(EncodeZeroRuns(Bytes{}), (Bytes{0}));

  Bytes file;
  ASSERT_EQ(EncodeCompressedBG(&file, RawPicture(testing::RawHeader(10, 10, 24), Bytes(300, 0)), 0),
            kResultOk);
  // 10 x 10 x 3 is 300 zero bytes, whose deltas are zeros too, so the field counts the three bytes
  // of the zero-run stream and not the pixels.
  EXPECT_EQ(ReadU32Le(file.data() + 32), 3u);
}

TEST(CompressedPictureTest, TreeTieRuleAndCodes) {
  std::array<std::uint32_t, kHuffmanSymbols> counts{};
  counts[20] = 5;
  counts[10] = 5;
  counts[30] = 9;
  PictureHuffmanTree tree;
  ASSERT_TRUE(tree.Build(counts));
  // Equal counts join with the lower value as child 0; that node (10) then ties with nothing.
  EXPECT_EQ(tree.node(256).child[0], 10);
  EXPECT_EQ(tree.node(256).child[1], 20);
  // Inner nodes are numbered from 256 in the order they are joined. Node 256 weighs 5 + 5 = 10, so
  // value 30 with its 9 is the lighter one and becomes child 0 of node 257.
  EXPECT_EQ(tree.node(257).child[0], 30);
  EXPECT_EQ(tree.node(257).child[1], 256);
  EXPECT_EQ(tree.top(), 257);
  std::array<HuffmanCode, kHuffmanSymbols> codes;
  BuildHuffmanCodes(tree, codes);
  EXPECT_EQ(codes[30].length, 1u);
  // A code is read from the top node down with its first bit highest, so value 30 is the single
  // bit 0, and values 10 and 20 are 10 and 11 in binary. A value that is not counted gets length
  // 0.
  EXPECT_EQ(codes[30].chunks[0], 0u);
  EXPECT_EQ(codes[10].length, 2u);
  EXPECT_EQ(codes[10].chunks[0], 2u);  // 1 then 0
  EXPECT_EQ(codes[20].chunks[0], 3u);
  EXPECT_EQ(codes[0].length, 0u);

  // One used value: a top node with one child, and a one-bit code 0.
  std::array<std::uint32_t, kHuffmanSymbols> single{};
  single[42] = 3;
  // The same tree object is built again, so Build must leave nothing of the earlier one behind;
  // the top goes back from 257 to 256.
  ASSERT_TRUE(tree.Build(single));
  EXPECT_EQ(tree.top(), 256);
  EXPECT_EQ(tree.node(256).child[1], kNoHuffmanNode);
  BuildHuffmanCodes(tree, codes);
  EXPECT_EQ(codes[42].length, 1u);
  EXPECT_FALSE(tree.Build(std::array<std::uint32_t, kHuffmanSymbols>{}));

  // Fibonacci counts give the deepest tree 32-bit totals allow: codes of more than one chunk
  // and far longer than the decoder's table survive a round trip.
  std::array<std::uint32_t, kHuffmanSymbols> skewed{};
  Bytes stream;
  std::uint32_t a = 1, b = 1;
  // The counts run 1, 1, 2, 3, 5 and so on. The 45 of them add up to 2,971,215,072, which fits in
  // 32 bits; a 46th would take the total past 4,294,967,295. Each join takes in just one more
  // leaf, so value 0 ends up 44 levels deep.
  for (int i = 0; i < 45; ++i) {
    skewed[i] = a;
    b = a + b;
    a = b - a;
    stream.push_back(static_cast<std::uint8_t>(i));
  }
  ASSERT_TRUE(tree.Build(skewed));
  BuildHuffmanCodes(tree, codes);
  EXPECT_EQ(codes[0].length, 44u);
  Bytes coded;
  HuffmanBitWriter writer(coded);
  // Each value is written once, although the counts differ hugely. Writer and reader need only
  // share the tree; the counts do not have to describe the stream.
  for (std::uint8_t s : stream) writer.Write(codes[s]);
  writer.Finish();
  HuffmanSymbolReader reader(tree, coded);
  Bytes read(stream.size());
  ASSERT_TRUE(reader.Read(read.data(), read.size()));
  EXPECT_FALSE(reader.Overran());
  EXPECT_EQ(read, stream);
}

// Fixed values are needed because a round trip cannot notice a changed generator: scrambling and
// unscrambling would change together, yet files already written could no longer be read.
TEST(CompressedPictureTest, KeystreamIsPinned) {
  PictureKeystream stream(0x12345678);
  const std::uint32_t expected[] = {0x444C, 0x1A20, 0x52F1, 0x44AA, 0x7BB0, 0x5461, 0x08CB, 0x5BC0};
  for (std::uint32_t value : expected) EXPECT_EQ(stream.Next(), value);
  Bytes block = {1, 2, 3, 250};
  ScramblePictureBlock(block, 7);
  EXPECT_NE(block, (Bytes{1, 2, 3, 250}));
  UnscramblePictureBlock(block, 7);
  EXPECT_EQ(block, (Bytes{1, 2, 3, 250}));
}

TEST(CompressedPictureTest, TableCheckOffByOneLeavesTheOutputAlone) {
  Bytes file;
  ASSERT_EQ(EncodeCompressedBG(&file, RawPicture(testing::RawHeader(5, 4, 32), Bytes(80, 9)), 3),
            kResultOk);
  for (std::size_t at : {44u, 45u}) {
    Bytes damaged = file;
    // Adding one to a byte always changes it, even from 255 to 0, so exactly one of the two checks
    // fails in each pass.
    ++damaged[at];
    Bytes out;
    EXPECT_EQ(Decode(damaged, &out), kCompressedDamaged);
    // Still all 0xAB: the table must be verified before the first byte of output is written,
    // header included.
    EXPECT_EQ(out, Bytes(out.size(), 0xAB));
  }
  // The wrong key spoils the table just the same.
  Bytes other_key = file;
  WriteU32Le(other_key.data() + 36, 4);
  Bytes out;
  EXPECT_EQ(Decode(other_key, &out), kCompressedDamaged);
}

TEST(CompressedPictureTest, DamagedFilesAreRefused) {
  const RawPictureHeader small = testing::RawHeader(2, 2, 8);
  // A valid stream first: 4 literal bytes.
  Bytes out;
  // The deltas 1, 2, 3, 4 become 1, then 1 + 2 = 3 from the left, 1 + 3 = 4 from above, and 4 plus
  // the mean of 3 and 4, rounded down to 3, which is 7.
  ASSERT_EQ(Decode(FileOfStream(small, {4, 1, 2, 3, 4}), &out), kResultOk);
  EXPECT_EQ(Bytes(out.begin() + 16, out.end()), (Bytes{1, 3, 4, 7}));  // the predictor undone
  // An empty literal run followed by four zeros also fills the picture exactly.
  ASSERT_EQ(Decode(FileOfStream(small, {0, 4}), &out), kResultOk);

  Bytes valid;
  ASSERT_EQ(EncodeCompressedBG(&valid,
                               RawPicture(testing::RawHeader(16, 16, 32),
                                          SamplePixels(testing::RawHeader(16, 16, 32), 5)),
                               1),
            kResultOk);
  Bytes cut_coded(valid.begin(), valid.end() - 2);
  Bytes table_past_end = valid;
  // The table starts at offset 48, so a size equal to the whole file must end beyond it.
  WriteU32Le(table_past_end.data() + 40, static_cast<std::uint32_t>(valid.size()));
  Bytes signature = valid;
  signature[3] = 'x';
  // Six literals are just what 2 x 2 pixels of 12 bits would take, so only the depth itself can be
  // at fault.
  Bytes unknown_depth = FileOfStream(testing::RawHeader(2, 2, 12), {6, 1, 2, 3, 4, 5, 6});
  Bytes huge = valid;
  // At 32 bits per pixel, 65535 x 65535 pixels come to about 17 GB, a size that does not fit in 32
  // bits. CompressedBGDecodedSize must give no size for it, and Decode then falls back to its 64
  // bytes.
  WriteU16Le(huge.data() + 16, 65535);
  WriteU16Le(huge.data() + 18, 65535);

  Bytes zero_counts(256, 0);
  Bytes short_table(255, 0);
  Bytes long_table(257, 0);
  Bytes long_number(256, 0);
  long_number[0] = 0x80;  // a count that runs on into the next ones...
  long_number.insert(long_number.begin(), {0x80, 0x80, 0x80, 0x80});  // ...past five bytes
  Bytes one_leaf(256, 0);
  // Only value 4 is counted, so the top node has one child. The byte 0x40 used with this table
  // starts with the bits 0 and 1: the first symbol is found, the second has nowhere to go.
  one_leaf[4] = 2;

  struct Case {
    const char* what;
    Bytes file;
    ResultCode code;
  };
  // The stream cases are measured against the four bytes of the small picture: a literal run of 5
  // is too long, 1 literal with 9 zeros makes 10, and 0x84 promises another length byte that never
  // comes. The empty picture passes because, with no symbols to read, no tree is needed; the
  // encoder, by contrast, refuses a zero width.
  const Case cases[] = {
      {"signature", signature, kCompressedWrongSignature},
      {"header cut", Bytes(valid.begin(), valid.begin() + 40), kCompressedDamaged},
      {"coded data ends early", cut_coded, kCompressedDamaged},
      {"table past the end", table_past_end, kCompressedDamaged},
      {"unknown depth", unknown_depth, kCompressedDamaged},
      {"too many pixels", huge, kCompressedDamaged},
      {"symbols without counts", FileOfTable(small, zero_counts, 5, Bytes(5, 0)),
       kCompressedDamaged},
      {"255 counts", FileOfTable(small, short_table, 0, {}), kCompressedDamaged},
      {"bytes after 256 counts", FileOfTable(small, long_table, 0, {}), kCompressedDamaged},
      {"count of six bytes", FileOfTable(small, long_number, 0, {}), kCompressedDamaged},
      // One leaf: every code is the bit 0; a bit 1 leads to a missing child.
      {"missing child", FileOfTable(small, one_leaf, 2, Bytes{0x40}), kCompressedDamaged},
      {"more symbols than bits", FileOfStream(small, {4, 1, 2, 3, 4}, 50), kCompressedDamaged},
      {"stream longer than the picture", FileOfStream(small, {5, 1, 2, 3, 4, 5}),
       kCompressedDamaged},
      {"stream shorter than the picture", FileOfStream(small, {3, 1, 2, 3}), kCompressedDamaged},
      {"zero run past the picture", FileOfStream(small, {1, 1, 9}), kCompressedDamaged},
      {"stream ends inside a run", FileOfStream(small, {4, 1, 2, 3}), kCompressedDamaged},
      {"stream ends inside a number", FileOfStream(small, {0x84}), kCompressedDamaged},
      {"fewer symbols than the stream", FileOfStream(small, {4, 1, 2, 3, 4}, 4),
       kCompressedDamaged},
      {"empty picture, no symbols", FileOfTable(testing::RawHeader(0, 5, 8), zero_counts, 0, {}),
       kResultOk},
  };
  for (const Case& c : cases) {
    Bytes decoded;
    EXPECT_EQ(Decode(c.file, &decoded), c.code) << c.what;
  }
  EXPECT_FALSE(CompressedBGDecodedSize(huge));
  // The checks alone, as the file services' decoder makes them before taking memory.
  EXPECT_EQ(CheckCompressedBG(valid), kResultOk);
  EXPECT_EQ(CheckCompressedBG(signature), kCompressedWrongSignature);
  EXPECT_EQ(CheckCompressedBG(table_past_end), kCompressedDamaged);
  // A symbol takes at least one bit, so 50 symbols need 50 bits, while the five coded ones take
  // 10. That can be refused without decoding any of them.
  EXPECT_EQ(CheckCompressedBG(FileOfStream(small, {4, 1, 2, 3, 4}, 50)), kCompressedDamaged);
  // An out area that is too small is refused.
  Bytes tiny(16);
  // Sixteen bytes hold the picture header but none of the 1024 pixel bytes that follow it.
  EXPECT_EQ(DecodeCompressedBG(tiny, valid), kCompressedDamaged);
}

TEST(CompressedPictureTest, VectorAndScalarUndoGiveIdenticalBytes) {
  std::mt19937 random(11);
  for (std::uint32_t channels : {3u, 4u}) {
    for (std::uint32_t width : {8u, 9u, 15u, 64u, 131u}) {
      for (std::uint32_t height : {2u, 3u, 4u, 5u, 9u, 23u}) {
        Bytes deltas(std::size_t{width} * height * channels + 16);
        // Random deltas make the additions wrap often, so the two versions must also agree on
        // arithmetic modulo 256.
        for (std::uint8_t& d : deltas) d = static_cast<std::uint8_t>(random());
        const std::size_t size = std::size_t{width} * height * UndonePixelBytes(channels);
        // The two outputs start with different fill bytes, so a byte that both versions leave
        // unwritten shows up as a difference instead of passing as equal.
        Bytes scalar(size, 1), vector(size, 2);
        UndoPrediction(PredictorKind::kScalar, deltas.data(), width, height, channels,
                       scalar.data());
        UndoPrediction(PredictorKind::kVector, deltas.data(), width, height, channels,
                       vector.data());
        ASSERT_EQ(scalar, vector) << channels << " " << width << "x" << height;
      }
    }
  }
}

}  // namespace
}  // namespace kve
