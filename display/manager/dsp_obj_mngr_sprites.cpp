// The sprite rows of the display-object manager: each finds its sprite in the sprite pool only,
// runs the sprite's operation inside the row's redraw rule and maps the sprite's refusals to the
// row's small codes.
#include <algorithm>
#include <climits>
#include <cstdint>

#include "display/manager/dsp_obj_mngr.h"
#include "display/manager/redraw_rules.h"
#include "display/objects/dsp_obj_sprite.h"

namespace kve {
namespace {

constexpr std::int32_t kInvalid = -1;
constexpr std::int32_t kBadBitmap = 1;

// The cast is unchecked and holds only because callers pass what FindSprite returned, which comes
// from the sprite pool. A null pointer stays null, so the test after the cast is enough.
CDspObjSprite* AsSprite(CDspObj* object) { return static_cast<CDspObjSprite*>(object); }

// A refusal the row does not list counts as a bad bitmap: every set-up checks its bitmaps first.
std::int32_t Mapped(std::uint32_t code,
                    std::initializer_list<std::pair<std::uint32_t, std::int32_t>> rows) {
  // Success is settled before the table is searched, so a row never needs an entry for 0.
  if (code == 0) return 0;
  // The first matching pair wins. With an empty table, as SetSpriteBitmap passes, every refusal
  // ends as 1.
  for (const auto& [from, to] : rows) {
    if (code == from) return to;
  }
  return kBadBitmap;
}

// The last pixel of a span, kept inside 32 bits.
std::int32_t LastOf(std::int32_t start, std::int32_t length) {
  // The sum is formed in 64 bits and clamped before it is narrowed. Start 10 and length 5 give 14;
  // start 2147483647 and length 2 would give 2147483648 and are held at 2147483647. Length 0 gives
  // the pixel before the start.
  return static_cast<std::int32_t>(
      std::clamp<std::int64_t>(std::int64_t{start} + length - 1, INT32_MIN, INT32_MAX));
}

// Returns its argument unchanged; beside U it shows in the long argument lists which values stay
// signed.
std::int32_t I(std::int32_t value) { return value; }
// Keeps the 32 bits as they are, so -1 becomes 0xFFFFFFFF. The rows receive all their values in
// signed arrays and convert back the ones the sprite takes as unsigned.
std::uint32_t U(std::int32_t value) { return static_cast<std::uint32_t>(value); }

}  // namespace

std::int32_t DCDspObjMngr::SetSpriteBitmap(std::uint32_t h, std::int32_t bitmap, std::int32_t x,
                                           std::int32_t y, std::uint32_t mode, std::uint32_t level,
                                           std::uint32_t priority) {
  CDspObjSprite* sprite = AsSprite(FindSprite(h));
  if (sprite == nullptr) return kInvalid;
  // Place runs the lambda inside the redraw rule and hands back the sprite's code, which Mapped
  // then translates. The other set-up rows below follow the same path and differ in their
  // operation and table.
  return Mapped(
      redraw_rules::Place(*sprite, *object_manager_,
                          [&] { return sprite->SetupPlain(x, y, bitmap, mode, level, priority); }),
      {});
}

// The array holds the arguments of SetupPair in order. Two bitmaps of different sizes give 9 and
// other refusals give 1.
std::int32_t DCDspObjMngr::SetSpriteBitmapPair(std::uint32_t h,
                                               const std::array<std::int32_t, 8>& v) {
  CDspObjSprite* sprite = AsSprite(FindSprite(h));
  if (sprite == nullptr) return kInvalid;
  return Mapped(redraw_rules::Place(*sprite, *object_manager_,
                                    [&] {
                                      // Entries 4 to 6 go in unsigned and the last one is signed
                                      // again, so the conversions must move along with any change
                                      // in the argument order.
                                      return sprite->SetupPair(I(v[0]), I(v[1]), I(v[2]), I(v[3]),
                                                               U(v[4]), U(v[5]), U(v[6]), I(v[7]));
                                    }),
                {{kSpriteSizesDiffer, 9}});
}

std::int32_t DCDspObjMngr::SetSpriteTransformed(std::uint32_t h,
                                                const std::array<std::int32_t, 12>& v) {
  CDspObjSprite* sprite = AsSprite(FindSprite(h));
  if (sprite == nullptr) return kInvalid;
  return Mapped(redraw_rules::Place(*sprite, *object_manager_,
                                    [&] {
                                      // The first eight values are signed and the last four
                                      // unsigned. Bounds that are too small give 8; other refusals
                                      // give 1.
                                      return sprite->SetupTransformed(
                                          I(v[0]), I(v[1]), I(v[2]), I(v[3]), I(v[4]), I(v[5]),
                                          I(v[6]), I(v[7]), U(v[8]), U(v[9]), U(v[10]), U(v[11]));
                                    }),
                {{kSpriteBoundsTooSmall, 8}});
}

// An empty map, an unfit map and a bad format all return 2 here, whereas SetSpriteRipple gives
// each a code of its own.
std::int32_t DCDspObjMngr::SetSpriteMasked(std::uint32_t h, const std::array<std::int32_t, 9>& v) {
  CDspObjSprite* sprite = AsSprite(FindSprite(h));
  if (sprite == nullptr) return kInvalid;
  return Mapped(redraw_rules::Place(*sprite, *object_manager_,
                                    [&] {
                                      return sprite->SetupWipe(I(v[0]), I(v[1]), I(v[2]), I(v[3]),
                                                               U(v[4]), U(v[5]), U(v[6]), U(v[7]),
                                                               U(v[8]));
                                    }),
                {{kSpriteMapEmpty, 2}, {kSpriteMapUnfit, 2}, {kSpriteBadFormat, 2}});
}

// The row with the most detailed refusals: 2 to 7 each name one cause, and 1 is left for those not
// in the table.
std::int32_t DCDspObjMngr::SetSpriteRipple(std::uint32_t h, const std::array<std::int32_t, 9>& v) {
  CDspObjSprite* sprite = AsSprite(FindSprite(h));
  if (sprite == nullptr) return kInvalid;
  return Mapped(redraw_rules::Place(*sprite, *object_manager_,
                                    [&] {
                                      return sprite->SetupRipple(I(v[0]), I(v[1]), I(v[2]), I(v[3]),
                                                                 U(v[4]), U(v[5]), U(v[6]), U(v[7]),
                                                                 U(v[8]));
                                    }),
                {{kSpriteMapEmpty, 3},
                 {kSpriteMapUnfit, 4},
                 {kSpriteCountZero, 5},
                 {kSpriteWaveTableUnusable, 6},
                 {kSpriteOffsetsDoNotFit, 7},
                 {kSpriteBadFormat, 2}});
}

std::int32_t DCDspObjMngr::SetSpriteLogical(std::uint32_t h,
                                            const std::array<std::int32_t, 16>& v) {
  CDspObjSprite* sprite = AsSprite(FindSprite(h));
  if (sprite == nullptr) return kInvalid;
  return Mapped(redraw_rules::Place(*sprite, *object_manager_,
                                    [&] {
                                      // The sixth value is unsigned among signed neighbours, and
                                      // the signed ones resume after it up to the tenth.
                                      return sprite->SetupLogical(
                                          I(v[0]), I(v[1]), I(v[2]), I(v[3]), I(v[4]), U(v[5]),
                                          I(v[6]), I(v[7]), I(v[8]), I(v[9]), U(v[10]), U(v[11]),
                                          U(v[12]), U(v[13]), U(v[14]), U(v[15]));
                                    }),
                {{kSpriteSizesDiffer, 9}, {kSpriteBoundsTooSmall, 8}});
}

// Shares the refusal codes of SetSpriteLogical, 9 for differing sizes and 8 for bounds that are
// too small, but hands 19 values to SetupQuad.
std::int32_t DCDspObjMngr::SetSpriteLogicalPair(std::uint32_t h,
                                                const std::array<std::int32_t, 19>& v) {
  CDspObjSprite* sprite = AsSprite(FindSprite(h));
  if (sprite == nullptr) return kInvalid;
  return Mapped(redraw_rules::Place(*sprite, *object_manager_,
                                    [&] {
                                      return sprite->SetupQuad(
                                          I(v[0]), I(v[1]), I(v[2]), I(v[3]), I(v[4]), U(v[5]),
                                          I(v[6]), I(v[7]), I(v[8]), I(v[9]), I(v[10]), I(v[11]),
                                          U(v[12]), U(v[13]), U(v[14]), U(v[15]), U(v[16]),
                                          U(v[17]), U(v[18]));
                                    }),
                {{kSpriteSizesDiffer, 9}, {kSpriteBoundsTooSmall, 8}});
}

// The move rule, with the second redraw only after a change.
std::int32_t DCDspObjMngr::ChangeSpriteBitmap(std::uint32_t h, std::int32_t bitmap) {
  CDspObjSprite* sprite = AsSprite(FindSprite(h));
  if (sprite == nullptr) return kInvalid;
  // Read once, before the change, so both redraws depend on whether the sprite was drawable with
  // its old bitmap.
  const bool drawable = sprite->IsDrawable();
  // Has to come before ChangeBitmap, while the sprite still has the old bitmap and so still covers
  // the old area.
  if (drawable) sprite->Invalidate();
  const std::uint32_t code = sprite->ChangeBitmap(bitmap);
  if (code == 0 && drawable) sprite->Invalidate();
  return Mapped(code, {});
}

// One redraw is requested, after the mask has been accepted; a refusal requests none. A bad format
// gives 2 and other refusals give 1.
std::int32_t DCDspObjMngr::SetSpriteScreenMask(std::uint32_t h, std::uint32_t bitmap) {
  CDspObjSprite* sprite = AsSprite(FindSprite(h));
  if (sprite == nullptr) return kInvalid;
  const std::uint32_t code = sprite->SetScreenMask(static_cast<std::int32_t>(bitmap));
  if (code == 0) redraw_rules::InvalidateIfDrawable(*sprite);
  return Mapped(code, {{kSpriteBadFormat, 2}});
}

std::int32_t DCDspObjMngr::SetSpriteMaskSprite(std::uint32_t h, std::uint32_t mask) {
  CDspObjSprite* sprite = AsSprite(FindSprite(h));
  if (sprite == nullptr) return kInvalid;
  CDspObjSprite* mask_sprite = nullptr;
  // Handle 0 means no mask sprite: the pointer stays null and goes to SetMaskSprite like that. Any
  // other handle must be found in the sprite pool.
  if (mask != 0) {
    mask_sprite = AsSprite(FindSprite(mask));
    // An unknown mask handle and a sprite named as its own mask share the answer 11, and the
    // sprite is left untouched.
    if (mask_sprite == nullptr || mask_sprite == sprite) return 11;
  }
  const std::uint32_t code = sprite->SetMaskSprite(mask_sprite);
  if (code == 0) redraw_rules::InvalidateIfDrawable(*sprite);
  // Two different refusals share 13, so the caller cannot tell them apart by the code.
  return Mapped(code, {{kSpriteStillMasked, 13},
                       {kSpriteNoMaskSprite, 13},
                       {kSpriteMaskInUse, 14},
                       {kSpriteMasksNothing, 15}});
}

std::int32_t DCDspObjMngr::SetSpriteUpdateRect(std::uint32_t h, std::int32_t x, std::int32_t y,
                                               std::int32_t width, std::int32_t height) {
  CDspObjSprite* sprite = AsSprite(FindSprite(h));
  if (sprite == nullptr) return kInvalid;
  // The rectangle holds the last pixel and not the one after it: x 20 with width 100 gives the
  // edges 20 and 119.
  const PixelRect area{x, y, LastOf(x, width), LastOf(y, height)};
  // InvalidateArea reports success as non-zero while the row reports it as 0, hence the inversion.
  return sprite->InvalidateArea(&area) != 0 ? 0 : 10;
}

std::uint32_t DCDspObjMngr::SetSpriteDisplayState(std::uint32_t h, std::uint32_t state) {
  return SetVisibilityIn(PoolKind::kSprite, h, state);
}

// Common to the sprite and rain-screen rows: the pool is a parameter, so a handle that belongs to
// another kind of object is answered with 0 and not changed.
std::uint32_t DCDspObjMngr::SetVisibilityIn(PoolKind pool, std::uint32_t h, std::uint32_t state) {
  CDspObj* object = FindIn(pool, h);
  if (object == nullptr) return 0;
  redraw_rules::Visibility(*object, [&] { object->SetDisplayState(state); });
  return 1;
}

}  // namespace kve
