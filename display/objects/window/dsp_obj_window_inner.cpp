// The window's inner sprites: a table of sprites placed in the window's own logical space and
// drawn into its surface by an object manager of the window's own.

#include "display/objects/dsp_obj_sprite.h"
#include "display/objects/window/dsp_obj_window.h"
#include "display/scene/inner_object_manager.h"
#include "graphics/compose.h"

namespace kve {

// Keeps a table of sprites that live inside a window and are drawn into its surface by a manager
// the window owns. The table and the manager must be made before SetInnerSprite can fill an index,
// and making them again drops the sprites already there. Window pixels become 16.16 logical
// coordinates through an origin taken from half the screen size, which the sprites share along
// with the perspective distance. The setters change a sprite and, for position and priority, its
// sorting; RedrawInnerSprite or RefreshInnerSprite then recomposes its pixels and gives the screen
// area.
void CDspObjWindow::SetInnerSpriteCount(std::uint32_t count) {
  for (std::unique_ptr<CDspObjSprite>& sprite : inner_) {
    // The manager is handed plain pointers while the table owns the sprites, so they leave the
    // manager before clear() frees them. A sprite in the table implies a manager, because
    // SetInnerSprite refuses an index while the table is empty.
    if (sprite != nullptr) inner_manager_->RemoveObject(sprite.get());
  }
  inner_.clear();
  inner_manager_.reset();
  inner_rects_.clear();
  if (count == 0) return;
  inner_.resize(count);
  inner_rects_.resize(count);
  // The manager below is given the address of this member, so the member is filled first and has
  // to outlive the manager.
  inner_area_.descriptor = surface_.image;
  RectFromDescriptor(&inner_area_.rect, surface_.image);
  inner_manager_ = std::make_unique<DCInnerDspObjMngr>(count, &inner_area_);
  inner_manager_->ClearDirtyRects();
  const ImageDescriptor screen = GetScreenDescriptor();
  // A 640x480 screen gives the origin (-320, -240) and the perspective distance 320.
  origin_x_ = -static_cast<std::int32_t>(screen.width / 2);
  origin_y_ = -static_cast<std::int32_t>(screen.height / 2);
  perspective_distance_ = screen.width / 2;
}

CDspObjSprite* CDspObjWindow::GetInnerSprite(std::uint32_t index) const {
  return index < inner_.size() ? inner_[index].get() : nullptr;
}

std::int32_t CDspObjWindow::LogicalX(std::int32_t x) const {
  // With the origin at -320, window x 10 becomes -310 in 16.16, which is -20316160. The shift is
  // done unsigned because the sum is often negative.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(origin_x_ + x) << 16);
}

std::int32_t CDspObjWindow::LogicalY(std::int32_t y) const {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(origin_y_ + y) << 16);
}

std::uint32_t CDspObjWindow::SetInnerSprite(std::uint32_t index, std::int32_t bitmap,
                                            std::int32_t x, std::int32_t y, std::int32_t,
                                            std::int32_t centre_x, std::int32_t centre_y,
                                            std::int32_t, std::uint32_t priority) {
  if (index >= inner_.size()) return kWindowNoInnerSprite;
  // The old sprite goes before the new one is set up, so when the setup is refused the index is
  // left empty.
  if (inner_[index] != nullptr) {
    inner_manager_->RemoveObject(inner_[index].get());
    inner_[index].reset();
  }
  auto sprite = std::make_unique<CDspObjSprite>(index, 0);
  sprite->SetFollowDisplayOffset(0);
  if (sprite->SetupLogical(LogicalX(x), LogicalY(y), 0, bitmap, -1, 0, kDriveNone, centre_x,
                           centre_y, 0, perspective_distance_, 0, 1, kComposeTransparentAlt, 0,
                           priority) != 0)
    return kWindowBitmapEmpty;
  sprite->SetDisplayState(1);
  // The sprite joins the manager after its setup has succeeded, with position and priority already
  // in place for sorting.
  inner_manager_->AddObject(sprite.get());
  inner_[index] = std::move(sprite);
  return kWindowDone;
}

template <typename Action>
std::uint32_t CDspObjWindow::WithInnerSprite(std::uint32_t index, Action action) {
  CDspObjSprite* sprite = GetInnerSprite(index);
  return sprite != nullptr ? action(*sprite) : kWindowNoInnerSprite;
}

std::uint32_t CDspObjWindow::SetInnerSpritePosition(std::uint32_t index, std::int32_t x,
                                                    std::int32_t y, std::int32_t z) {
  return WithInnerSprite(index, [&](CDspObjSprite& sprite) {
    sprite.SetLogicalPosition(LogicalX(x), LogicalY(y),
                              static_cast<std::int32_t>(static_cast<std::uint32_t>(z) << 16));
    // The manager keeps its objects sorted, so a changed position has to be followed by a new
    // sort.
    inner_manager_->ResortObject(&sprite);
    return kWindowDone;
  });
}

std::uint32_t CDspObjWindow::SetInnerSpritePriority(std::uint32_t index, std::uint32_t priority) {
  return WithInnerSprite(index, [&](CDspObjSprite& sprite) {
    sprite.SetPriority(priority);
    inner_manager_->ResortObject(&sprite);
    return kWindowDone;
  });
}

std::uint32_t CDspObjWindow::SetInnerSpriteAngle(std::uint32_t index, std::int32_t angle) {
  return WithInnerSprite(index, [&](CDspObjSprite& sprite) {
    sprite.SetAngle(angle);
    return kWindowDone;
  });
}

std::uint32_t CDspObjWindow::SetInnerSpriteLevel(std::uint32_t index, std::uint32_t level) {
  return WithInnerSprite(index, [&](CDspObjSprite& sprite) {
    sprite.SetEffectLevel(level);
    return kWindowDone;
  });
}

std::uint32_t CDspObjWindow::ChangeInnerSpriteBitmap(std::uint32_t index, std::int32_t bitmap) {
  return WithInnerSprite(index, [&](CDspObjSprite& sprite) {
    return sprite.ChangeBitmap(bitmap) != 0 ? kWindowBitmapEmpty : kWindowDone;
  });
}

std::uint32_t CDspObjWindow::SetInnerSpriteVisible(std::uint32_t index, std::uint32_t visible) {
  return WithInnerSprite(index, [&](CDspObjSprite& sprite) {
    sprite.SetVisibility(visible);
    return kWindowDone;
  });
}

void CDspObjWindow::RedrawInnerArea(PixelRect* out, const CDspObjSprite& sprite) {
  // The rectangle is used as window pixels here: it is cut to the surface first and turned into
  // screen coordinates last.
  PixelRect area = sprite.GetScreenRect(nullptr);
  PixelRect whole;
  RectFromDescriptor(&whole, surface_.image);
  IntersectPixelRect(&area, whole);
  RecomposeRect(area);
  *out = ToScreen(area);
}

std::uint32_t CDspObjWindow::RedrawInnerSprite(PixelRect* out, std::uint32_t index) {
  return WithInnerSprite(index, [&](CDspObjSprite& sprite) {
    RedrawInnerArea(out, sprite);
    return kWindowDone;
  });
}

std::uint32_t CDspObjWindow::RefreshInnerSprite(PixelRect* out, std::uint32_t index) {
  return WithInnerSprite(index, [&](CDspObjSprite& sprite) {
    // The state is 0 just for the recompose and goes back to 1 whatever it was before. The sprite
    // stays in the manager throughout.
    sprite.SetDisplayState(0);
    RedrawInnerArea(out, sprite);
    sprite.SetDisplayState(1);
    return kWindowDone;
  });
}

void CDspObjWindow::RecentreInnerSprites() {
  const ImageDescriptor screen = GetScreenDescriptor();
  const std::int32_t x = -static_cast<std::int32_t>(screen.width / 2);
  const std::int32_t y = -static_cast<std::int32_t>(screen.height / 2);
  // The shift of the origin is added to each sprite. When the screen grows from 640 to 800 wide,
  // the origin goes from -320 to -400, so a sprite at -310 moves to -390 and is still at window x
  // 10. Unsigned arithmetic lets negative shifts wrap correctly.
  const auto dx = static_cast<std::uint32_t>(x - origin_x_) << 16;
  const auto dy = static_cast<std::uint32_t>(y - origin_y_) << 16;
  origin_x_ = x;
  origin_y_ = y;
  perspective_distance_ = screen.width / 2;
  for (const std::unique_ptr<CDspObjSprite>& sprite : inner_) {
    if (sprite == nullptr) continue;
    const LogicalPoint at = sprite->GetLogicalPosition();
    sprite->SetLogicalPosition(static_cast<std::int32_t>(static_cast<std::uint32_t>(at.x) + dx),
                               static_cast<std::int32_t>(static_cast<std::uint32_t>(at.y) + dy),
                               at.z);
    sprite->SetPerspectiveDistance(perspective_distance_);
  }
}

}  // namespace kve
