// imageop's rows for the bodies of the bitmap instructions, which take bitmap numbers as a
// script's handler passes them. Out arguments are left out and printed after the result; the
// encoding body writes its file to a path instead.
#include <algorithm>

#include "graphics/bodies/bitmap_encoding.h"
#include "graphics/bodies/bitmap_management.h"
#include "graphics/bodies/blit_bodies.h"
#include "graphics/bodies/copy_bodies.h"
#include "graphics/bodies/distance_maps.h"
#include "graphics/bodies/effect_bodies.h"
#include "graphics/bodies/height_field_maps.h"
#include "graphics/bodies/mask_bodies.h"
#include "graphics/bodies/mono_text.h"
#include "graphics/bodies/resize_bodies.h"
#include "graphics/bodies/text_bodies.h"
#include "graphics/bodies/vector_maps.h"
#include "tools/imageop/image_op_arguments.h"
#include "tools/picture_io.h"

namespace kve::tools::imageop {
namespace {

using Number = std::uint32_t;

// The pointer borrows the Text's own storage and is good only as long as that Text lives. Used for
// the dictionary argument, where empty means none; the other texts are passed on even when empty.
const char* OrNull(const Text& text) { return text.value.empty() ? nullptr : text.value.c_str(); }

// Each group of rows is a static built on its first call and handed out by reference, so it lives
// as long as the program and Rows can copy from it. Number is an alias of std::uint32_t: it marks
// bitmap numbers for the reader but gives an argument no different type.
const std::vector<ImageOpRow>& MapRows() {
  static const std::vector<ImageOpRow> rows = {
      Op("GenerateVibrationMap", GenerateVibrationMap),
      Op("GenerateRippleDistanceMap",
         [](Number target, std::uint32_t type, std::int32_t x, std::int32_t y, std::int32_t p) {
           return GenerateRippleDistanceMap(target, type, x, y, p);
         }),
      Op("GenerateLensVectorMap",
         [](Number target, std::int32_t px, std::int32_t py, std::int32_t cx, std::int32_t cy,
            std::int32_t extra) { return GenerateLensVectorMap(target, px, py, cx, cy, extra); }),
      Op("GenerateWaveVectorMap",
         [](Number target, std::int32_t period_1, std::int32_t phase_1, std::int32_t amplitude_1,
            std::int32_t period_2, std::int32_t phase_2, std::int32_t amplitude_2) {
           // Takes two sets of period, phase and amplitude. All six values have the same type, so
           // a swapped pair would still compile.
           return GenerateWaveVectorMap(target, period_1, phase_1, amplitude_1, period_2, phase_2,
                                        amplitude_2);
         }),
      Op("GenerateCurvatureVectorMap",
         [](Number target, std::int32_t cx, std::int32_t cy, std::uint32_t curvature,
            std::int32_t radius) {
           return GenerateCurvatureVectorMap(target, cx, cy, curvature, radius);
         }),
      Op("GenerateBendVectorMap",
         [](Number target, std::int32_t cx, std::int32_t cy, std::int32_t angle,
            std::int32_t radius) { return GenerateBendVectorMap(target, cx, cy, angle, radius); }),
      Op("GeneratePolarVectorMap",
         [](Number target, std::int32_t cx, std::int32_t cy, std::int32_t angle,
            std::int32_t radius) { return GeneratePolarVectorMap(target, cx, cy, angle, radius); }),
      Op("GenerateRippleVectorMap",
         [](Number target, std::int32_t cx, std::int32_t cy, std::int32_t period,
            std::int32_t offset, std::int32_t amplitude) {
           return GenerateRippleVectorMap(target, cx, cy, period, offset, amplitude);
         }),
      Op("GenerateRandomVectorMap", GenerateRandomVectorMap),
      Op("GenerateStretchVectorMap",
         [](Number target, std::int32_t ox, std::int32_t oy, std::uint32_t rx, std::uint32_t ry) {
           return GenerateStretchVectorMap(target, ox, oy, rx, ry);
         }),
      Op("HeightFieldToVectorMap",
         [](const Bitmap& map, const Bitmap& field, std::uint32_t scale) {
           // The two maps are Bitmap arguments here, not the bitmap numbers of the lambdas above.
           return HeightFieldToVectorMap(map, field, scale);
         }),
  };
  return rows;
}

const std::vector<ImageOpRow>& PictureRows() {
  static const std::vector<ImageOpRow> rows = {
      Op("ProjectLogicalPoint",
         [](std::int32_t x, std::int32_t y, std::int32_t z, std::int32_t dx, std::int32_t dy) {
           const std::int32_t point[3] = {x, y, z};
           // Starts at zero so that the row prints defined values even if the call leaves them
           // unset.
           std::int32_t out[2] = {0, 0};
           // Braces evaluate their items left to right, so the call has run before the values in
           // out are read. In an ordinary parenthesised call that order would not be guaranteed.
           // The other rows that build WithOutputs around a call rely on the same rule.
           return WithOutputs{ProjectLogicalPoint(out, point, dx, dy), {out[0], out[1]}};
         }),
      // Asks for the size, then encodes into a buffer of that size and writes the file.
      Op("EncodeBitmap",
         [](Number bitmap, std::uint32_t kind, std::uint32_t quality, const Text& path) {
           std::uint32_t size = 0;
           // A null buffer of size 0 asks for the size alone. If that fails, the code is returned
           // with size as it stands and no file is written.
           ResultCode code = EncodeBitmap(nullptr, 0, &size, bitmap, kind, quality);
           if (code != kResultOk) return WithOutputs{code, {size}};
           std::vector<std::uint8_t> file(size);
           code = EncodeBitmap(file.data(), file.size(), &size, bitmap, kind, quality);
           // The second call may set size again. A smaller value trims the unused tail; the
           // minimum keeps a larger one from growing the file with zero bytes.
           file.resize(std::min<std::size_t>(size, file.size()));
           // Failure to write the file is the tool's own error and is thrown, while a failed
           // encoding is an ordinary result that the row returns.
           if (code == kResultOk && !WriteBytes(path.value, file))
             throw StepError("cannot write " + path.value);
           return WithOutputs{code, {size}};
         }),
      Op("MirrorBitmap", MirrorBitmap),
      Op("ApplyToneCurveEffect",
         [](Number destination, Number source, std::uint32_t mono_colour, std::uint32_t mono_level,
            std::uint32_t id, std::uint32_t overlay, std::uint32_t op, std::uint32_t level) {
           // All eight arguments are unsigned 32-bit values, so the compiler would not notice two
           // of them changing places.
           return ApplyToneCurveEffect(destination, source, mono_colour, mono_level, id, overlay,
                                       op, level);
         }),
      // The via-points are a table of six values (x and y for red, green, blue), or none.
      Op("SetToneCurve",
         [](std::uint32_t id, const Table& via) {
           if (via.values.empty()) return SetToneCurve(id, nullptr);
           // Has to come before the indexing below, which reads elements 0 to 5.
           if (via.values.size() != 6) throw StepError("via-points are six values");
           // A table 10, 20, 30, 40, 50, 60 gives red (10, 20), green (30, 40) and blue (50, 60).
           const ToneCurvePoint points[3] = {{via.values[0], via.values[1]},
                                             {via.values[2], via.values[3]},
                                             {via.values[4], via.values[5]}};
           return SetToneCurve(id, points);
         }),
      Op("FitBitmapKeepingAspect", FitBitmapKeepingAspect),
      Op("CreateHalfSizeBitmap", CreateHalfSizeBitmap),
      Op("DrawBitmap3D",
         [](Number destination, std::int32_t x, std::int32_t y, Number source,
            std::int32_t anchor_x, std::int32_t anchor_y, std::uint32_t scale_x,
            std::uint32_t scale_y, std::int32_t translate_x, std::int32_t translate_y,
            std::int32_t translate_z, std::int32_t pitch, std::int32_t heading, std::int32_t bank,
            std::uint32_t order, std::int32_t distance, std::uint32_t op, std::uint32_t level) {
           // Filled by position, so the order here must follow the field order of QuadTransform.
           // The row's own order differs: source stands between y and anchor_x there, but goes to
           // the call separately.
           const QuadTransform transform{x,       y,           anchor_x,    anchor_y,    scale_x,
                                         scale_y, translate_x, translate_y, translate_z, pitch,
                                         heading, bank,        order,       distance};
           return DrawBitmap3D(destination, source, transform, op, level);
         }),
      Op("CreateOutlineBitmap", CreateOutlineBitmap),
      Op("CreateScreenMaskBitmap",
         [](Number destination, std::int32_t x, std::int32_t y, Number source, Number mask,
            std::uint32_t level) {
           return CreateScreenMaskBitmap(destination, x, y, source, mask, level);
         }),
      Op("InvertGrayBitmap", InvertGrayBitmap),
      Op("CreateGrayBitmap", CreateGrayBitmap),
  };
  return rows;
}

const std::vector<ImageOpRow>& TextRows() {
  static const std::vector<ImageOpRow> rows = {
      Op("SelectTextFont",
         [](std::int32_t font, std::int32_t size, std::int32_t rate, std::uint32_t bold) {
           std::uint32_t id = 0;
           return WithOutputs{SelectTextFont(&id, font, size, rate, bold), {id}};
         }),
      // The count, then three metrics for each measured unit.
      Op("MeasureTextGlyphs",
         [](const Text& text, std::int32_t font, std::int32_t size, std::int32_t rate,
            std::uint32_t bold) {
           // Room for three metrics per byte of the text and for one unit more: a three-byte text
           // gets 12 values. The size passed on counts values, not bytes.
           std::vector<std::uint32_t> metrics(3 * (text.value.size() + 1));
           std::uint32_t count = 0;
           const ResultCode code = MeasureTextGlyphs(metrics.data(), metrics.size(), &count,
                                                     text.value.c_str(), font, size, rate, bold);
           WithOutputs out{code, {count}};
           // With a count of 2 this appends six metrics behind the count, seven outputs in all;
           // the unused rest of the buffer is not printed.
           for (std::uint32_t i = 0; i < 3 * count; ++i) out.outputs.push_back(metrics[i]);
           return out;
         }),
      Op("MeasureTextExtent",
         [](const Text& text, std::int32_t font, std::int32_t size, std::int32_t rate,
            std::uint32_t bold, std::uint32_t option) {
           std::uint32_t width = 0;
           return WithOutputs{
               MeasureTextExtent(&width, text.value.c_str(), font, size, rate, bold, option),
               {width}};
         }),
      // An empty dictionary text is none.
      Op("DrawStyledTextToBitmap",
         [](Number bitmap, std::int32_t x, std::int32_t y, const Text& text,
            std::uint32_t show_ruby, const Text& dictionary, std::int32_t font, std::int32_t size,
            std::int32_t rate, std::uint32_t bold, std::uint32_t glyph_fit,
            std::uint32_t line_rules, std::int32_t line_gap, std::uint32_t text_colour,
            std::uint32_t ruby_colour, std::uint32_t shadow_mode, std::int32_t shadow_x,
            std::int32_t shadow_y, std::uint32_t shadow_colour, std::uint32_t shadow_density) {
           // Filled by position like QuadTransform, with the five shadow values nested as one
           // member. The layout holds a pointer into dictionary when that is not empty, so it must
           // not be used after this lambda returns.
           const StyledTextLayout layout{
               x,           y,
               show_ruby,   OrNull(dictionary),
               glyph_fit,   line_rules,
               line_gap,    text_colour,
               ruby_colour, {shadow_mode, shadow_x, shadow_y, shadow_colour, shadow_density}};
           std::int32_t lines = 0;
           return WithOutputs{DrawStyledTextToBitmap(bitmap, &lines, text.value.c_str(), font, size,
                                                     rate, bold, layout),
                              {lines}};
         }),
      Op("DrawTextToBitmap",
         [](Number bitmap, std::int32_t x, std::int32_t y, const Text& text, std::int32_t font,
            std::int32_t size, std::int32_t rate, std::uint32_t bold, bool proportional,
            std::uint32_t colour) {
           std::int32_t width = 0;
           return WithOutputs{DrawTextToBitmap(bitmap, x, y, text.value.c_str(), font, size, rate,
                                               bold, proportional, colour, &width),
                              {width}};
         }),
      Op("DrawWrappedTextToBitmap",
         [](Number bitmap, std::int32_t x, std::int32_t y, const Text& text, std::int32_t font,
            std::int32_t size, std::int32_t rate, std::uint32_t bold, bool proportional,
            std::uint32_t colour, std::int32_t spacing) {
           std::int32_t lines = 0;
           return WithOutputs{
               DrawWrappedTextToBitmap(bitmap, x, y, text.value.c_str(), font, size, rate, bold,
                                       proportional, colour, spacing, &lines),
               {lines}};
         }),
      Op("DrawMonoTextToBitmap",
         [](Number bitmap, std::int32_t x, std::int32_t y, const Text& text, std::int32_t font,
            std::int32_t size, std::uint32_t bold, std::int32_t spacing, std::uint32_t colour) {
           // spacing comes before colour here, the reverse of the DrawWrappedTextToBitmap row, and
           // there is no rate or proportional argument.
           std::int32_t advance = 0;
           return WithOutputs{DrawMonoTextToBitmap(bitmap, x, y, text.value.c_str(), font, size,
                                                   bold, spacing, colour, &advance),
                              {advance}};
         }),
      Op("FreeMonoFontCache", [] { FreeMonoFontCache(); }),
  };
  return rows;
}

// Apart from StretchTrueColor these bodies are handed to Op directly, so their own declarations
// decide what arguments a row takes; changing a parameter there changes the row.
const std::vector<ImageOpRow>& TransferRows() {
  static const std::vector<ImageOpRow> rows = {
      Op("CopyBitmapAlphaWithColor", CopyBitmapAlphaWithColor),
      Op("DuplicateBitmap", DuplicateBitmap),
      Op("CopyBitmapRange", CopyBitmapRange),
      Op("TransferBitmapRect", TransferBitmapRect),
      Op("ComposeBitmapAt", ComposeBitmapAt),
      Op("ApplyMaskToBitmap", ApplyMaskToBitmap),
      Op("MaskedTransferBitmap", MaskedTransferBitmap),
      Op("FilterBitmap", FilterBitmap),
      Op("ZoomSplatBitmap", ZoomSplatBitmap),
      Op("GradationBlurBitmap", GradationBlurBitmap),
      Op("DisplaceBitmapByVectorMaps", DisplaceBitmapByVectorMaps),
      Op("AffineBlitBitmap", AffineBlitBitmap),
      Op("AffineBlitBitmapOver", AffineBlitBitmapOver),
      Op("RotateZoomBitmap", RotateZoomBitmap),
      Op("StretchBitmapRange", StretchBitmapRange),
      Op("CreateStretchedBitmap", CreateStretchedBitmap),
      Op("StretchTrueColor",
         [](const Bitmap& destination, const Bitmap& source, std::uint32_t rate_x,
            std::uint32_t rate_y, bool interpolate) {
           // The lambda returns nothing, so this row yields no result code.
           StretchTrueColor(destination, source, rate_x, rate_y, interpolate);
         }),
  };
  return rows;
}

const std::vector<ImageOpRow>& ManagementRows() {
  static const std::vector<ImageOpRow> rows = {
      Op("CreateBitmap", CreateBitmap),
      Op("FreeBitmap", FreeBitmap),
      Op("ClearBitmap", ClearBitmap),
      // Width, height, format, bytes per pixel and pitch.
      Op("GetBitmapDescriptor",
         [](Number bitmap) {
           ImageDescriptor image;
           const std::uint32_t found = GetBitmapDescriptor(&image, bitmap);
           // A result of 0 means there is no descriptor, so the fields of image are not read.
           if (found == 0) return WithOutputs{found, {}};
           return WithOutputs{
               found,
               {image.width, image.height, image.format, image.bytes_per_pixel, image.pitch}};
         }),
      Op("GetBitmapImage",
         [](Number bitmap, std::uint32_t buffer_size) {
           // The caller picks the size of the buffer, whose pixels are dropped afterwards; the row
           // reports the code and the size alone.
           std::vector<std::uint8_t> buffer(buffer_size);
           std::uint64_t size = 0;
           const std::uint32_t code = GetBitmapImage(buffer.data(), &size, buffer.size(), bitmap);
           // Braces refuse an implicit conversion that could lose values, so the unsigned 64-bit
           // size needs the cast.
           return WithOutputs{code, {static_cast<std::int64_t>(size)}};
         }),
      // The pixels are the little-endian bytes of a table of u32 values.
      Op("SetBitmapImage",
         [](Number bitmap, std::int32_t width, std::int32_t height, std::uint32_t format,
            const Table& pixels, const Table& draw_offset, bool padded_rows) {
           // The table's values are unsigned, so a negative offset arrives as its two's
           // complement: 4294967295 becomes -1.
           std::vector<std::int32_t> offset(draw_offset.values.begin(), draw_offset.values.end());
           // None or exactly two, because the call receives a bare pointer without a length.
           if (!offset.empty() && offset.size() != 2)
             throw StepError("a draw offset is two values");
           // A view, not a copy: three values give 12 bytes, and 0x04030201 becomes 01 02 03 04 on
           // a little-endian machine. pixels outlives the call, so the view stays valid.
           const std::span<const std::uint8_t> bytes(
               reinterpret_cast<const std::uint8_t*>(pixels.values.data()),
               4 * pixels.values.size());
           // An empty vector's data() need not be null, so a missing offset is turned into nullptr
           // explicitly.
           return SetBitmapImage(bitmap, width, height, format, bytes,
                                 offset.empty() ? nullptr : offset.data(), padded_rows);
         }),
      Op("ChangeBitmapFormat", ChangeBitmapFormat),
      Op("ReadBitmapPixel",
         [](Number bitmap, std::uint32_t x, std::uint32_t y) {
           std::uint32_t value = 0;
           return WithOutputs{ReadBitmapPixel(&value, bitmap, x, y), {value}};
         }),
      Op("ReplaceBitmapColor", ReplaceBitmapColor),
      Op("GetBitmapDrawOffset",
         [](Number bitmap) {
           std::int32_t offset[2] = {0, 0};
           return WithOutputs{GetBitmapDrawOffset(offset, bitmap), {offset[0], offset[1]}};
         }),
      Op("SetBitmapDrawOffset", SetBitmapDrawOffset),
  };
  return rows;
}

// Joins the groups into one list, built by a lambda that is called on the spot. C++ runs the
// initialisation of such a static a single time, even with several threads.
const std::vector<ImageOpRow>& Rows() {
  static const std::vector<ImageOpRow> rows = [] {
    std::vector<ImageOpRow> all;
    // Pointers, because an initialiser list cannot hold references and plain values would copy
    // each group a further time. A new group has to be named here to reach the list, and the order
    // here is the order of the rows.
    for (const auto* part :
         {&MapRows(), &PictureRows(), &TextRows(), &TransferRows(), &ManagementRows()}) {
      all.insert(all.end(), part->begin(), part->end());
    }
    return all;
  }();
  return rows;
}

}  // namespace

// The span looks into the static list, which is not changed after it is built, so callers may keep
// it while the program runs.
std::span<const ImageOpRow> BodyImageOps() { return Rows(); }

}  // namespace kve::tools::imageop
