// CDspObjSprite: the display object that shows numbered bitmaps of the bitmap table. The kind
// setter that last ran chooses how it draws: a plain bitmap, a cross-fade of two bitmaps of one
// size, a bitmap rotated and scaled about a centre, a wipe of a bitmap through a grey mask, or a
// ripple of a bitmap through a distance map by wave offsets.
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
#include "graphics/image_descriptor.h"

namespace kve {

enum SpriteKind : std::uint32_t {
  kSpritePlain = 0,
  kSpritePair = 1,
  kSpriteTransformed = 2,
  kSpriteWipe = 3,
  kSpriteRipple = 4,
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

class CDspObjSprite : public CDspObj {
 public:
  // A plain sprite without a bitmap: it draws nothing.
  CDspObjSprite(std::uint32_t serial, std::uint32_t use_projection_centre);
  // Unlinks the mask sprite and the sprite this one masks.
  ~CDspObjSprite() override;

  void Render(const ImageDescriptor& view, const PixelRect& local,
              std::uint32_t depth_key) const override;
  void SetEffectLevel(std::uint32_t level) override;
  std::uint32_t GetEffectLevel() const override;
  void SetTransformParam(std::uint32_t kind, std::uint32_t value) override;
  std::uint32_t SetProperty(std::uint32_t id, std::uint32_t a, std::uint32_t b) override;
  std::uint32_t GetProperty(std::uint32_t id, PropertyValues& values) const override;
  std::uint32_t HitTest(std::int32_t x, std::int32_t y, bool check_bounds) const override;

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

  // Plain and transformed sprites take the new bitmap with their other values; the other kinds
  // answer 0 and keep theirs.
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
  // Property 65: the angle of a transformed sprite.
  void SetAngle(std::int32_t angle);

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
  struct Transform {
    std::int32_t origin_x = 0;  // the centre in bitmap pixels, 16.16
    std::int32_t origin_y = 0;
    std::int32_t angle = 0;
    std::int32_t scale_x = kUnitScale16;
    std::int32_t scale_y = kUnitScale16;
  };
  struct Deltas {
    std::int32_t centre_x = 0;
    std::int32_t centre_y = 0;
    std::int32_t angle = 0;
    std::int32_t scale_x = 0;
    std::int32_t scale_y = 0;
    std::int32_t zoom = 0;
    std::uint32_t curve = 0;
  };

  // The kind-specific buffers of the previous kind go.
  void FreeKindBuffers();
  // The current transform at the transform parameter.
  Transform GetCurrentTransform() const;
  // False when the box is under 2 pixels either way.
  static bool CalcRotatedBounds(const ImageDescriptor& bitmap, const Transform& transform,
                                Bounds* bounds);
  // Recomputes the transform and bounds of a transformed sprite; a box under 2 pixels keeps the
  // old ones.
  void UpdateTransform();
  void Unlink();
  // Reads count x 4 wave offsets: 0 or the sprite's code.
  static std::uint32_t ReadRippleOffsets(std::uint32_t slot, std::int32_t start,
                                         std::uint32_t count, std::uint32_t level,
                                         std::vector<std::uint32_t>* out);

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
  void RenderTransformed(const ImageDescriptor& view, const PixelRect& local, std::uint32_t mode,
                         std::uint32_t level) const;
  void RenderRipple(const ImageDescriptor& view, const PixelRect& local, std::uint32_t mode) const;
  void RenderWipe(const ImageDescriptor& view, const PixelRect& local, std::uint32_t mode,
                  std::uint32_t level, std::uint32_t parameter) const;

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
  std::uint32_t fade_ = 0;
  std::int32_t drive_ = kDriveNone;
  std::int32_t centre_x_ = 0;  // 16.16
  std::int32_t centre_y_ = 0;
  std::int32_t angle_ = 0;
  std::int32_t scale_x_ = kUnitScale16;
  std::int32_t scale_y_ = kUnitScale16;
  std::int32_t second_scale_x_ = kUnitScale16;
  std::int32_t second_scale_y_ = kUnitScale16;
  std::uint32_t separate_scales_ = 0;
  std::int32_t perspective_factor_x_ = kUnitScale16;
  std::int32_t perspective_factor_y_ = kUnitScale16;
  std::uint32_t interpolate_ = 0;
  Transform transform_;
  Deltas deltas_;
  Bounds bounds_;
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
