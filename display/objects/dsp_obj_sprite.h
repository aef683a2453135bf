// CDspObjSprite: the display object that shows numbered bitmaps of the bitmap table. The kind
// setter that last ran chooses how it draws: a plain bitmap, a cross-fade of two bitmaps of one
// size, a bitmap rotated and scaled about a centre, a wipe of a bitmap through a grey mask, a
// ripple of a bitmap through a distance map by wave offsets, a logical sprite placed on the
// screen from its 16.16 logical position and scaled by the perspective of its depth, or a quad
// sprite turned in three dimensions and drawn through projected scanline spans.
// The logical and quad kinds keep half-size reductions of their bitmaps for small scales, a
// cross-fade of their two bitmaps, and a sine-wave image of what they draw; all of these are
// rebuilt by the setters and updates, never while drawing.
// Any kind may be masked by another sprite's bitmap or by a screen-aligned mask bitmap, and may
// run up to 16 filter passes over its pixels before they are composed. Each bitmap is kept with
// the generation stamp it had when it was set: once the table puts another picture under that
// number the sprite draws nothing until it is set again. Render runs on worker threads and reads
// only; every setter runs on the main thread.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "display/objects/dsp_obj.h"
#include "graphics/geometry/quad_transform.h"
#include "graphics/image_descriptor.h"

namespace kve {

enum SpriteKind : std::uint32_t {
  kSpritePlain = 0,
  kSpritePair = 1,
  kSpriteTransformed = 2,
  kSpriteWipe = 3,
  kSpriteRipple = 4,
  kSpriteLogical = 5,
  kSpriteQuad = 6,
};

// Results of the kind setters and the mask operations.
inline constexpr std::uint32_t kSpriteBitmapEmpty = 0x80000001;
inline constexpr std::uint32_t kSpriteSecondEmpty = 0x80000002;
inline constexpr std::uint32_t kSpriteSizesDiffer = 0x80000003;
inline constexpr std::uint32_t kSpriteBoundsTooSmall = 0x80000004;
inline constexpr std::uint32_t kSpriteMapEmpty = 0x80000005;
inline constexpr std::uint32_t kSpriteMapUnfit = 0x80000006;
inline constexpr std::uint32_t kSpriteCountZero = 0x80000007;
inline constexpr std::uint32_t kSpriteWaveTableUnusable = 0x80000008;
inline constexpr std::uint32_t kSpriteOffsetsDoNotFit = 0x80000009;
inline constexpr std::uint32_t kSpriteBadFormat = 0x8000000A;
inline constexpr std::uint32_t kSpriteStillMasked = 0x8000000B;
inline constexpr std::uint32_t kSpriteNoMaskSprite = 0x8000000C;
inline constexpr std::uint32_t kSpriteMaskInUse = 0x8000000D;
inline constexpr std::uint32_t kSpriteMasksNothing = 0x8000000E;

// The cross-fade drives: what the effect level or the transform parameter steers.
inline constexpr std::int32_t kDriveNone = -1;
inline constexpr std::int32_t kDriveLevel = 0;
inline constexpr std::int32_t kDriveCrossFade = 1;
inline constexpr std::int32_t kDriveBoth = 2;
inline constexpr std::int32_t kDriveParameter = 3;

inline constexpr std::int32_t kUnitScale16 = 0x10000;
inline constexpr std::size_t kFilterPassCount = 16;
// Half-size reductions kept per bitmap by the logical and quad kinds.
inline constexpr std::uint32_t kReductionLevels = 4;

class CDspObjSprite : public CDspObj {
 public:
  // A plain sprite without a bitmap: it draws nothing.
  CDspObjSprite(std::uint32_t serial, std::uint32_t use_projection_centre);
  // Unlinks the mask sprite and the sprite this one masks.
  ~CDspObjSprite() override;

  void Render(const ImageDescriptor& view, const PixelRect& local,
              std::uint32_t depth_key) const override;
  // Logical sprites: the box around the placed centre; quad sprites: the spans' top-left. Both
  // add only the display offset.
  bool GetAbsolutePosition(ScreenPoint* out) const override;
  void SetLogicalPosition(std::int32_t x, std::int32_t y, std::int32_t z) override;
  void SetLogicalAdjustment(std::int32_t x, std::int32_t y, std::int32_t z) override;
  void SetEffectLevel(std::uint32_t level) override;
  std::uint32_t GetEffectLevel() const override;
  void SetTransformParam(std::uint32_t kind, std::uint32_t value) override;
  std::uint32_t SetProperty(std::uint32_t id, std::uint32_t a, std::uint32_t b) override;
  std::uint32_t GetProperty(std::uint32_t id, PropertyValues& values) const override;
  std::uint32_t HitTest(std::int32_t x, std::int32_t y, bool check_bounds) const override;
  bool UsesLogicalCoordinates() const override;

  // Kind setters: 0, or a code and nothing changed.
  std::uint32_t SetPlainKind(std::int32_t bitmap);
  std::uint32_t SetPairKind(std::int32_t bitmap1, std::int32_t bitmap2, std::uint32_t fade,
                            std::int32_t drive);
  // Centre in whole pixels, angle in 16.16 degrees, scales in 16.16.
  std::uint32_t SetTransformedKind(std::int32_t bitmap, std::int32_t centre_x,
                                   std::int32_t centre_y, std::int32_t angle, std::int32_t scale_x,
                                   std::int32_t scale_y, std::uint32_t interpolate);
  std::uint32_t SetWipeKind(std::int32_t bitmap, std::int32_t mask);
  // The map is a distance map of the bitmap's size; count x 4 wave offsets are read from the
  // slot's table, at the start and the level.
  std::uint32_t SetRippleKind(std::int32_t bitmap, std::int32_t map, std::uint32_t count,
                              std::uint32_t slot, std::uint32_t level);
  // Bitmap 2 is -1 or a bitmap of bitmap 1's size and format, cross-faded at the level and
  // steered by the drive; centre in whole pixels; the perspective distance in pixels (0: none);
  // with perspective positioning the logical x and y shrink with the depth as the image does.
  std::uint32_t SetLogicalKind(std::int32_t bitmap, std::int32_t bitmap2, std::uint32_t fade,
                               std::int32_t drive, std::int32_t centre_x, std::int32_t centre_y,
                               std::int32_t angle, std::uint32_t distance,
                               std::uint32_t positioning, std::uint32_t interpolate);
  // As the logical kind, turned by three angles (pitch, heading, bank) in the rotation order.
  std::uint32_t SetQuadKind(std::int32_t bitmap, std::int32_t bitmap2, std::uint32_t fade,
                            std::int32_t drive, std::int32_t centre_x, std::int32_t centre_y,
                            std::int32_t angle1, std::int32_t angle2, std::int32_t angle3,
                            std::uint32_t order, std::uint32_t distance, std::uint32_t positioning,
                            std::uint32_t interpolate);

  // The kind setter followed by the position, blend and priority; nothing changes on refusal.
  std::uint32_t SetupPlain(std::int32_t x, std::int32_t y, std::int32_t bitmap, std::uint32_t mode,
                           std::uint32_t level, std::uint32_t priority);
  std::uint32_t SetupPair(std::int32_t x, std::int32_t y, std::int32_t bitmap1,
                          std::int32_t bitmap2, std::uint32_t fade, std::uint32_t level,
                          std::uint32_t priority, std::int32_t drive);
  std::uint32_t SetupTransformed(std::int32_t x, std::int32_t y, std::int32_t bitmap,
                                 std::int32_t centre_x, std::int32_t centre_y, std::int32_t angle,
                                 std::int32_t scale_x, std::int32_t scale_y,
                                 std::uint32_t interpolate, std::uint32_t mode, std::uint32_t level,
                                 std::uint32_t priority);
  std::uint32_t SetupWipe(std::int32_t x, std::int32_t y, std::int32_t bitmap, std::int32_t mask,
                          std::uint32_t softness, std::uint32_t threshold, std::uint32_t mode,
                          std::uint32_t level, std::uint32_t priority);
  std::uint32_t SetupRipple(std::int32_t x, std::int32_t y, std::int32_t bitmap, std::int32_t map,
                            std::uint32_t count, std::uint32_t slot, std::uint32_t level,
                            std::uint32_t transparency, std::uint32_t priority);
  // The logical position (16.16), then the logical kind's values. The sprite sorts by its depth.
  std::uint32_t SetupLogical(std::int32_t x, std::int32_t y, std::int32_t z, std::int32_t bitmap,
                             std::int32_t bitmap2, std::uint32_t fade, std::int32_t drive,
                             std::int32_t centre_x, std::int32_t centre_y, std::int32_t angle,
                             std::uint32_t distance, std::uint32_t positioning,
                             std::uint32_t interpolate, std::uint32_t mode, std::uint32_t level,
                             std::uint32_t priority);
  std::uint32_t SetupQuad(std::int32_t x, std::int32_t y, std::int32_t z, std::int32_t bitmap,
                          std::int32_t bitmap2, std::uint32_t fade, std::int32_t drive,
                          std::int32_t centre_x, std::int32_t centre_y, std::int32_t angle1,
                          std::int32_t angle2, std::int32_t angle3, std::uint32_t order,
                          std::uint32_t distance, std::uint32_t positioning,
                          std::uint32_t interpolate, std::uint32_t mode, std::uint32_t level,
                          std::uint32_t priority);

  // Plain, transformed, logical and quad sprites take the new bitmap with their other values (the
  // last two without a second bitmap); the other kinds answer 0 and keep theirs.
  std::uint32_t ChangeBitmap(std::int32_t bitmap);
  // Null removes the mask sprite.
  std::uint32_t SetMaskSprite(CDspObjSprite* mask);
  // Called on the mask sprite: it stops masking the sprite it masks.
  std::uint32_t ReleaseMaskedSprite();
  // -1 removes the screen mask; otherwise a bitmap of format 2 or 3.
  std::uint32_t SetScreenMask(std::int32_t bitmap);
  // A changed area of the bitmap (null: all of it) is redrawn: 1 when a rectangle was marked.
  std::uint32_t InvalidateArea(const PixelRect* area);
  // False for an index of 16 or more or a type above 5; type 0 empties the pass.
  bool SetFilterPass(std::uint32_t index, std::uint32_t type, std::uint32_t colour,
                     std::uint32_t level);
  // A ripple sprite reads its offsets from another start; a level above 256 keeps the current
  // one. The wave-table codes as SetRippleKind.
  std::uint32_t SetRippleStart(std::int32_t start, std::uint32_t level);
  const std::vector<std::uint32_t>& GetRippleOffsets() const { return ripple_offsets_; }
  // Property 65: the angle of a transformed or logical sprite, the bank of a quad sprite.
  void SetAngle(std::int32_t angle);
  // The viewing distance of the logical and quad kinds (pixels, 0 for none); the sprite follows.
  void SetPerspectiveDistance(std::uint32_t distance);
  // Property 96: every row of what the logical and quad kinds draw is shifted by a sine wave.
  // The first value is the wave's period in rows and the second its phase (both in bitmap
  // pixels), the third its amplitude as a 16.16 share of the width; the image widens by it.
  void SetWave(std::uint32_t amplitude, std::uint32_t period, std::uint32_t third);

  std::int32_t GetBitmap() const { return bitmap1_; }
  std::int32_t GetSecondBitmap() const { return bitmap2_; }
  std::uint32_t GetKind() const { return kind_; }
  std::uint32_t GetCrossFadeLevel() const { return fade_; }
  std::int32_t GetDrive() const { return drive_; }
  bool IsMasked() const { return mask_sprite_ != nullptr || screen_mask_ != -1; }
  const CDspObjSprite* GetMaskSprite() const { return mask_sprite_; }
  const CDspObjSprite* GetMaskedSprite() const { return masked_sprite_; }
  std::uint32_t GetBoundingWidth() const { return bounds_.width; }
  std::uint32_t GetBoundingHeight() const { return bounds_.height; }
  // Where the centre lies inside the bounding box.
  ScreenPoint GetBoundingOffset() const { return {bounds_.offset_x, bounds_.offset_y}; }
  // The placed centre's 16.16 fraction of a logical sprite.
  ScreenPoint GetSubPixelFraction() const { return fraction_; }
  // The halvings n of `CDspObjSprite::GetReductionLevel`: at most 4, at most the levels that
  // exist, and none for a scale above 0.5.
  std::uint32_t GetReductionLevel(std::int32_t scale) const;
  std::uint32_t GetReductionCount() const { return reduction_count_; }
  const ImageDescriptor& GetCrossFadeCache() const { return cache_; }
  const ImageDescriptor& GetWaveImage() const { return wave_image_; }
  // The quad's span table and the screen line of its first record.
  const std::vector<QuadSpan>& GetQuadSpans() const { return quad_spans_; }
  std::int32_t GetQuadFirstLine() const { return quad_first_; }

 private:
  struct FilterPass {
    std::uint32_t type = 0;
    std::uint32_t colour = 0;
    std::uint32_t level = 0;
  };
  // Where the rotated and scaled bitmap lies: its size and where the centre falls inside it.
  struct Bounds {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::int32_t offset_x = 0;
    std::int32_t offset_y = 0;
  };
  // The stored geometry that the deltas animate.
  struct Shape {
    std::int32_t centre_x = 0;  // 16.16 bitmap pixels
    std::int32_t centre_y = 0;
    std::int32_t angle = 0;  // 16.16 degrees; a quad's bank
    std::int32_t pitch = 0;  // quad angles 1 and 2
    std::int32_t heading = 0;
    std::int32_t scale_x = kUnitScale16;  // the logical kind keeps its perspective scale here
    std::int32_t scale_y = kUnitScale16;
    std::int32_t second_scale_x = kUnitScale16;
    std::int32_t second_scale_y = kUnitScale16;
    std::uint32_t separate_scales = 0;
  };
  struct Transform {
    std::int32_t origin_x = 0;  // the centre in bitmap pixels, 16.16
    std::int32_t origin_y = 0;
    std::int32_t angle = 0;
    std::int32_t scale_x = kUnitScale16;
    std::int32_t scale_y = kUnitScale16;
    std::int32_t pitch = 0;
    std::int32_t heading = 0;
  };
  struct Deltas {
    std::int32_t centre_x = 0;
    std::int32_t centre_y = 0;
    std::int32_t angle = 0;
    std::int32_t pitch = 0;  // quad angle deltas 1 and 2
    std::int32_t heading = 0;
    std::int32_t bank = 0;  // quad angle delta 3
    std::int32_t scale_x = 0;
    std::int32_t scale_y = 0;
    std::int32_t zoom = 0;
    std::uint32_t curve = 0;
  };
  // What the logical and quad kind setters take, checked before anything changes.
  struct Projected {
    std::int32_t bitmap1 = -1;
    std::int32_t bitmap2 = -1;
    std::uint32_t fade = 0;
    std::int32_t drive = kDriveNone;
    std::int32_t centre_x = 0;  // whole pixels
    std::int32_t centre_y = 0;
    std::int32_t angle = 0;
    std::int32_t pitch = 0;
    std::int32_t heading = 0;
    std::uint32_t order = 0;
    std::uint32_t distance = 0;
    std::uint32_t positioning = 0;
    std::uint32_t interpolate = 0;
  };
  // What a check found: the bitmaps' stamps, and for the logical kind its new shape and bounds.
  struct ProjectedCheck {
    ImageDescriptor image;
    std::uint32_t stamp1 = 0;
    std::uint32_t stamp2 = 0;
    Shape shape;
    Transform transform;
    Bounds bounds;
  };
  // The image the logical and quad kinds draw from, its halvings and where its column 0 lies
  // left of the bitmap's column 0 (a wave image's widening), in its own pixels.
  struct ScaledSource {
    ImageDescriptor image;
    std::uint32_t level = 0;
    std::int32_t shift_x = 0;
  };

  // The kind-specific buffers of the previous kind go.
  void FreeKindBuffers();
  // The deltas with all but the curve number cleared, the quad's angle deltas kept when asked.
  static Deltas ClearedDeltas(const Deltas& deltas, bool keep_quad_deltas);
  static bool FindBitmap(std::int32_t bitmap, ImageDescriptor* image, std::uint32_t* stamp);
  // The current transform of a shape of the kind at the transform parameter.
  Transform ComputeTransform(const Shape& shape, const Deltas& deltas, std::uint32_t kind) const;
  Transform GetCurrentTransform() const { return ComputeTransform(shape_, deltas_, kind_); }
  // The quad kind's: the centre, the three angles and the scales.
  Transform GetQuadTransform() const { return GetCurrentTransform(); }
  // False when the box is under 2 pixels either way. The source is widened by `widen` pixels,
  // half on each side.
  static bool CalcRotatedBounds(const ImageDescriptor& bitmap, std::uint32_t widen,
                                const Transform& transform, Bounds* bounds);
  // Recomputes the transform and bounds of a transformed sprite; a box under 2 pixels keeps the
  // old ones.
  void UpdateTransform();
  void Unlink();
  // Reads count x 4 wave offsets: 0 or the sprite's code.
  static std::uint32_t ReadRippleOffsets(std::uint32_t slot, std::int32_t start,
                                         std::uint32_t count, std::uint32_t level,
                                         std::vector<std::uint32_t>* out);

  // Logical and quad kinds (dsp_obj_sprite_logical.cpp).
  bool IsProjected() const { return kind_ == kSpriteLogical || kind_ == kSpriteQuad; }
  std::int32_t GetEffectiveDistance(std::uint32_t distance) const;
  static Projected LogicalValues(std::int32_t bitmap, std::int32_t bitmap2, std::uint32_t fade,
                                 std::int32_t drive, std::int32_t centre_x, std::int32_t centre_y,
                                 std::int32_t angle, std::uint32_t distance,
                                 std::uint32_t positioning, std::uint32_t interpolate);
  static Projected QuadValues(std::int32_t bitmap, std::int32_t bitmap2, std::uint32_t fade,
                              std::int32_t drive, std::int32_t centre_x, std::int32_t centre_y,
                              std::int32_t angle1, std::int32_t angle2, std::int32_t angle3,
                              std::uint32_t order, std::uint32_t distance,
                              std::uint32_t positioning, std::uint32_t interpolate);
  // The kind setter's checks for the sprite at depth z with the deltas: 0 or the code.
  std::uint32_t CheckProjected(const Projected& values, std::uint32_t kind, std::int32_t z,
                               const Deltas& deltas, ProjectedCheck* out) const;
  std::uint32_t SetProjectedKind(const Projected& values, std::uint32_t kind);
  std::uint32_t SetupProjected(std::int32_t x, std::int32_t y, std::int32_t z,
                               const Projected& values, std::uint32_t kind, std::uint32_t mode,
                               std::uint32_t level, std::uint32_t priority);
  // The logical kind's transform, bounds and placement from its depth and distance.
  void UpdateLogicalTransform();
  // The 16.16 screen point that the centre of a logical or quad sprite lands on.
  void CalcPlacement(std::int32_t* x, std::int32_t* y) const;
  void PlaceLogical();
  // Transform, cross-fade cache and wave image of the logical kind; cache, wave and quad of the
  // quad kind.
  void RefreshProjected(bool force_images);
  void BuildQuad();
  // The bitmap rectangle's projection on the screen (inclusive), through the current transform
  // and placement.
  PixelRect GetLogicalAreaRect(const PixelRect& area) const;
  // The widening of the wave for a source of the width (0 without a wave).
  std::uint32_t GetWaveWidening(std::uint32_t width) const;
  bool HasWave() const { return wave_amplitude_ != 0 && wave_third_ != 0; }

  // Reductions, cross-fade cache and wave image (dsp_obj_sprite_images.cpp).
  void FreeReductions();
  void BuildReductions();
  // Redoes the reductions under the bitmap rectangle.
  void UpdateReductions(const PixelRect& area);
  void FreeCrossFadeCache();
  void UpdateCrossFadeCache(bool force);
  void FreeWaveImage();
  void BuildWaveImage(bool force);
  // Bitmap 1 (or its reduction) of the level; false when it is missing or stale.
  bool GetReduction(std::uint32_t level, ImageDescriptor* out) const;
  // The wave image, else the cross-fade cache, else the allowed reduction; false when a bitmap
  // is missing or stale. The logical kind draws from it too.
  bool GetQuadSource(std::int32_t scale, ScaledSource* out) const;

  // Drawing (dsp_obj_sprite_render.cpp).
  bool FetchBitmap(std::int32_t bitmap, std::uint32_t stamp, ImageDescriptor* image) const;
  bool HasFilterPasses() const;
  bool IsFastMode(std::uint32_t mode) const;
  void ApplyFilterPasses(const ImageDescriptor& destination, const ImageDescriptor* source) const;
  // Filters, masks and composes a filled temporary; frees it.
  void ComposeTemporary(const ImageDescriptor& view, ImageDescriptor* temporary,
                        const PixelRect& local, std::uint32_t mode, std::uint32_t level,
                        bool use_mask) const;
  // Multiplies the temporary's alpha by the mask sprite or the screen mask: false when nothing
  // is to be drawn.
  bool ApplyMask(ImageDescriptor* temporary, const PixelRect& local) const;
  void RenderPlain(const ImageDescriptor& view, const PixelRect& local, std::uint32_t mode,
                   std::uint32_t level, bool use_mask) const;
  void RenderPair(const ImageDescriptor& view, const PixelRect& local, std::uint32_t mode,
                  std::uint32_t level) const;
  // The affine blit of a source about its 16.16 origin, scaled and turned, the origin landing at
  // the local 16.16 point (x, y): straight onto the view or through a temporary.
  void RenderAffine(const ImageDescriptor& view, const PixelRect& local, std::uint32_t mode,
                    std::uint32_t level, const ImageDescriptor& source, std::int32_t x,
                    std::int32_t y, const Transform& transform) const;
  void RenderTransformed(const ImageDescriptor& view, const PixelRect& local, std::uint32_t mode,
                         std::uint32_t level) const;
  void RenderRipple(const ImageDescriptor& view, const PixelRect& local, std::uint32_t mode) const;
  void RenderWipe(const ImageDescriptor& view, const PixelRect& local, std::uint32_t mode,
                  std::uint32_t level, std::uint32_t parameter) const;
  void RenderLogical(const ImageDescriptor& view, const PixelRect& local, std::uint32_t mode,
                     std::uint32_t level) const;
  void RenderQuad(const ImageDescriptor& view, const PixelRect& local, std::uint32_t mode,
                  std::uint32_t level) const;

  std::uint32_t kind_ = kSpritePlain;
  std::int32_t screen_mask_ = -1;
  std::uint32_t screen_mask_stamp_ = 0;
  CDspObjSprite* mask_sprite_ = nullptr;
  CDspObjSprite* masked_sprite_ = nullptr;
  std::uint32_t masked_sprite_serial_ = 0;
  std::int32_t bitmap1_ = -1;
  std::int32_t bitmap2_ = -1;
  std::uint32_t stamp1_ = 0;
  std::uint32_t stamp2_ = 0;
  // Halvings of bitmap 1 and 2, levels 1..4.
  std::array<std::array<ImageDescriptor, kReductionLevels>, 2> reductions_ = {};
  std::uint32_t reduction_count_ = 0;  // levels that both bitmaps have
  ImageDescriptor cache_;              // owned
  std::uint32_t cache_fade_ = 0;
  std::uint32_t cache_level_ = 0;
  std::uint32_t fade_ = 0;
  std::int32_t drive_ = kDriveNone;
  Shape shape_;
  std::uint32_t rotation_order_ = 0;
  std::uint32_t distance_ = 0;
  std::int32_t perspective_factor_x_ = kUnitScale16;
  std::int32_t perspective_factor_y_ = kUnitScale16;
  std::uint32_t positioning_ = 0;
  std::uint32_t interpolate_ = 0;
  Transform transform_;
  ScreenPoint fraction_;  // the placed centre's sub-pixel part, 16.16
  Deltas deltas_;
  Bounds bounds_;
  std::vector<QuadSpan> quad_spans_;
  std::int32_t quad_first_ = 0;
  std::uint32_t wave_amplitude_ = 0;
  std::uint32_t wave_period_ = 0;
  std::uint32_t wave_third_ = 0;
  ImageDescriptor wave_image_;  // owned
  std::uint32_t wave_level_ = 0;
  std::uint32_t wave_fade_ = 0;
  std::int32_t wave_shift_ = 0;
  std::uint32_t wipe_softness_ = 0;
  ImageDescriptor wipe_mask_;  // owned 8-bit pixels
  std::array<FilterPass, kFilterPassCount> passes_ = {};
  std::int32_t ripple_map_ = -1;
  std::uint32_t ripple_map_stamp_ = 0;
  std::uint32_t ripple_count_ = 0;
  std::vector<std::uint32_t> ripple_offsets_;
  std::uint32_t ripple_slot_ = 0;
  std::int32_t ripple_start_ = 0;
};

}  // namespace kve
