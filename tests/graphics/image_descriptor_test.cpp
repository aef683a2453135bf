// Image descriptors: clipping, rectangles, the format tables, allocation and the row helpers.
#include "graphics/image_descriptor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

#include "graphics/image_result.h"

namespace kve {
namespace {

// An image over a vector, with a pitch wider than its rows when asked.
struct TestImage {
  // Owns the pixels that view points into. A copied TestImage would have a view that still points
  // at the original's bytes, so the tests use each one in place.
  std::vector<std::uint8_t> bytes;
  ImageDescriptor view;

  // The fill also covers the extra bytes after each row, so a test can tell by the default 0xAB
  // which pixels or padding were left alone.
  TestImage(std::uint32_t width, std::uint32_t height, std::uint32_t format,
            std::uint32_t extra = 0, std::uint8_t fill = 0xAB) {
    const std::uint32_t bpp = BytesPerPixel(format);
    const std::uint32_t pitch = width * bpp + extra;
    bytes.assign(std::size_t{pitch} * height, fill);
    // Built only after assign, which allocates the storage the pointer refers to.
    view =
        ImageDescriptor{bytes.data(), static_cast<std::int32_t>(pitch), width, height, format, bpp};
  }
  std::uint32_t Pixel32(std::uint32_t x, std::uint32_t y) const {
    std::uint32_t v;
    std::memcpy(&v, view.Row(y) + 4 * x, 4);
    return v;
  }
};

TEST(ImageDescriptor, FormatTables) {
  // Indexed by format number, 0 to 7; the number just past them, 8, reports 0 bytes.
  const std::uint32_t expected[] = {2, 4, 4, 1, 4, 4, 6, 4};
  for (std::uint32_t format = 0; format < 8; ++format) {
    EXPECT_EQ(BytesPerPixel(format), expected[format]);
    EXPECT_EQ(BitsPerPixel(format), 8 * expected[format]);
  }
  EXPECT_EQ(BytesPerPixel(8), 0u);
}

TEST(ImageDescriptor, ClipToRect) {
  TestImage image(10, 10, kPixel32, 8);
  struct Case {
    PixelRect rect;
    std::uint32_t result, x, y, width, height;
  };
  // Right and bottom edges are inclusive: {2, 3, 4, 8} is 4 - 2 + 1 = 3 wide and 8 - 3 + 1 = 6
  // high. Where the result is 0 the descriptor keeps its full 10 x 10, so callers must check the
  // result and not the size.
  const Case cases[] = {
      {{-5, -5, 3, 3}, 1, 0, 0, 4, 4},      // cut to the top-left corner
      {{2, 3, 4, 8}, 1, 2, 3, 3, 6},        // inside
      {{8, 8, 20, 20}, 1, 8, 8, 2, 2},      // past the bottom-right
      {{10, 0, 12, 5}, 0, 0, 0, 10, 10},    // wholly right of it
      {{5, 5, 4, 6}, 0, 0, 0, 10, 10},      // inverted
      {{-3, -3, -1, -1}, 0, 0, 0, 10, 10},  // wholly above-left
  };
  for (const Case& c : cases) {
    // Clipping edits the descriptor in place, so each case starts from a fresh copy.
    ImageDescriptor view = image.view;
    EXPECT_EQ(ClipDescriptorToRect(&view, c.rect), c.result);
    EXPECT_EQ(view.pixels, image.view.Row(c.y) + 4 * c.x);
    EXPECT_EQ(view.width, c.width);
    EXPECT_EQ(view.height, c.height);
    // The clipped view still steps through the parent's rows, here 10 x 4 + 8 = 48 bytes apart.
    EXPECT_EQ(view.pitch, image.view.pitch);
  }
}

TEST(ImageDescriptor, RectangleTests) {
  PixelRect a{0, 0, 9, 9};
  // The two share the single pixel (9, 9), which counts as overlap because edges are inclusive; a
  // left edge of 10 only touches and does not.
  EXPECT_TRUE(RectsOverlap(a, {9, 9, 20, 20}));
  EXPECT_FALSE(RectsOverlap(a, {10, 0, 20, 9}));
  EXPECT_FALSE(RectsOverlap(a, {0, -5, 9, -1}));
  EXPECT_TRUE(IsRectInside({0, 0, 9, 9}, a));
  EXPECT_FALSE(IsRectInside({0, 0, 10, 9}, a));
  PixelRect r = a;
  OffsetPixelRect(&r, 3, -2);
  EXPECT_EQ(r.left, 3);
  EXPECT_EQ(r.right, 12);
  EXPECT_EQ(r.top, -2);
  EXPECT_EQ(r.bottom, 7);
  // Narrows r itself: {3, -2, 12, 7} cut by {0, 0, 9, 9} leaves {3, 0, 9, 7}.
  EXPECT_NE(IntersectPixelRect(&r, a), 0u);
  EXPECT_EQ(r.left, 3);
  EXPECT_EQ(r.top, 0);
  EXPECT_EQ(r.right, 9);
  EXPECT_EQ(r.bottom, 7);
  PixelRect apart{20, 20, 30, 30};
  EXPECT_EQ(IntersectPixelRect(&apart, a), 0u);
}

TEST(ImageDescriptor, FormatCompatibility) {
  auto descriptor = [](std::uint32_t format) {
    ImageDescriptor d;
    d.format = format;
    return d;
  };
  for (std::uint32_t a = 0; a < 8; ++a) {
    for (std::uint32_t b = 0; b < 8; ++b) {
      const bool colour = (a == 1 || a == 2) && (b == 1 || b == 2);
      // Formats 1 and 2 mix freely and the others match only themselves, except 7, which is
      // compatible with nothing, not even another 7.
      const bool same = a == b && (a == 0 || a == 3 || a == 4 || a == 5 || a == 6);
      EXPECT_EQ(AreFormatsCompatible(descriptor(a), descriptor(b)), colour || same)
          << a << "," << b;
    }
  }
}

TEST(ImageDescriptor, AllocImage) {
  ImageDescriptor image;
  // A refused allocation still fills in the format, pixel size and pitch; the 7 x 0 case below
  // gets 7 x 2 = 14. Only the null pixels and the 0 result tell that there is no image.
  EXPECT_EQ(AllocImage(&image, 0, 5, kPixel32), 0u);
  EXPECT_EQ(image.pixels, nullptr);
  EXPECT_EQ(image.pitch, 0);
  EXPECT_EQ(image.format, kPixel32);
  EXPECT_EQ(image.bytes_per_pixel, 4u);
  EXPECT_EQ(AllocImage(&image, 7, 0, kPixel555), 0u);
  EXPECT_EQ(image.pitch, 14);
  // A size that does not fit the address space is refused rather than wrapped.
  EXPECT_EQ(AllocImage(&image, 0xFFFFFFFF, 0xFFFFFFFF, kPixelVectorDistance), 0u);
  EXPECT_EQ(image.pixels, nullptr);
  ASSERT_NE(AllocImage(&image, 3, 2, kPixel8), 0u);
  // Rows are packed tightly, with no rounding up to 4 bytes.
  EXPECT_EQ(image.pitch, 3);
  FreeImage(&image);
  EXPECT_EQ(image.pixels, nullptr);

  SetScreenPixelFormat(kPixel24);
  // With the flag set, a kPixel24 screen gives a kPixel32 image; without it the screen's format is
  // used as it is.
  ASSERT_NE(AllocScreenImage(&image, 2, 2, true), 0u);
  EXPECT_EQ(image.format, kPixel32);
  FreeImage(&image);
  ASSERT_NE(AllocScreenImage(&image, 2, 2, false), 0u);
  EXPECT_EQ(image.format, kPixel24);
  FreeImage(&image);
}

TEST(ImageDescriptor, FillByFormat) {
  const std::uint32_t colour = 0xFF123456;  // alpha 255, red 18, green 52, blue 86
  TestImage rgb(3, 2, kPixel24, 4);
  // A null rectangle means the whole image. This format drops the alpha, so the top byte becomes
  // 0.
  FillImageRect(rgb.view, nullptr, colour);
  EXPECT_EQ(rgb.Pixel32(2, 1), 0x00123456u);
  TestImage argb(3, 2, kPixel32);
  FillImageRect(argb.view, nullptr, colour);
  EXPECT_EQ(argb.Pixel32(0, 0), colour);
  TestImage hi(3, 1, kPixel555);
  FillImageRect(hi.view, nullptr, colour);
  std::uint16_t v;
  std::memcpy(&v, hi.view.pixels + 4, 2);
  // Each channel keeps its top five bits: 18, 52, 86 become 2, 6, 10, and 2 << 10 | 6 << 5 | 10 =
  // 0x08CA.
  EXPECT_EQ(v, 0x08CA);
  TestImage mask(5, 1, kPixel8);
  FillImageRect(mask.view, nullptr, colour);
  // One-byte pixels take the low byte of the colour.
  EXPECT_EQ(mask.view.pixels[4], 0x56);
  TestImage vectors(2, 1, kPixelVector);
  FillImageRect(vectors.view, nullptr, colour);
  // Vector pixels have no colour, so the fill leaves the starting pattern.
  EXPECT_EQ(vectors.Pixel32(0, 0), 0xABABABABu);
}

TEST(ImageDescriptor, ClearAndFillRects) {
  // A rect that misses the image, or is inverted, clears or fills all of it.
  for (const PixelRect miss : {PixelRect{20, 20, 30, 30}, PixelRect{3, 0, 1, 2}}) {
    TestImage image(4, 3, kPixel32, 4);
    ClearRect(image.view, &miss);
    for (std::uint32_t y = 0; y < 3; ++y) {
      for (std::uint32_t x = 0; x < 4; ++x) EXPECT_EQ(image.Pixel32(x, y), 0u);
    }
    FillImageRect(image.view, &miss, 0x01020304);
    EXPECT_EQ(image.Pixel32(3, 2), 0x01020304u);
  }
  TestImage image(4, 3, kPixel32, 4);
  // Clipped to the 4 x 3 image this covers columns 0 to 1 and rows 1 to 2.
  const PixelRect part{-2, 1, 1, 5};
  ClearRect(image.view, &part);
  for (std::uint32_t y = 0; y < 3; ++y) {
    for (std::uint32_t x = 0; x < 4; ++x) {
      EXPECT_EQ(image.Pixel32(x, y), (y >= 1 && x <= 1) ? 0u : 0xABABABABu) << x << "," << y;
    }
  }
  // The padding between rows is never touched.
  EXPECT_EQ(image.view.Row(1)[16], 0xAB);
}

TEST(ImageDescriptor, CopyRowsStaysInsideTheSmallerImage) {
  TestImage source(4, 4, kPixel32, 0, 0x11);
  TestImage destination(2, 3, kPixel32, 4, 0x22);
  CopyRows(destination.view, source.view);
  EXPECT_EQ(destination.Pixel32(1, 2), 0x11111111u);
  // A copied row is 2 x 4 = 8 bytes, so byte 8 is the first of the padding; copying the source's
  // full 16 bytes would overwrite it.
  EXPECT_EQ(destination.view.Row(2)[8], 0x22);  // row padding untouched
}

TEST(ImageDescriptor, SetAlphaOpaque) {
  TestImage argb(3, 2, kPixel32, 0, 0x10);
  EXPECT_EQ(SetAlphaOpaque(argb.view), kImageOk);
  EXPECT_EQ(argb.Pixel32(2, 1), 0xFF101010u);
  TestImage rgb(3, 2, kPixel24, 0, 0x10);
  // Refused by format and not by pixel size, as kPixel24 also has 4 bytes, and the pixels stay
  // unchanged.
  EXPECT_EQ(SetAlphaOpaque(rgb.view), kImageMustBe32Bit);
  EXPECT_EQ(rgb.Pixel32(2, 1), 0x10101010u);
}

}  // namespace
}  // namespace kve
