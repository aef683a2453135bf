/*
 * Builds the debugging views of the display objects: a text list of them all and a tool window tab
 * with the fields of one. InspectDisplayObject checks the handle, opens the tab and fills it with
 * what InspectorItems returns. From then on the watched items work through callbacks that hold the
 * handle and serial instead of a pointer, so every read or edit looks the object up again and
 * notices when it has gone.
 */
#include "display/engine/display_debug_views.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "display/icon_sets/icon_setup_translation.h"
#include "display/manager/display_object_functions.h"
#include "display/manager/dsp_obj_mngr.h"
#include "display/objects/dsp_obj_sprite.h"
#include "interpreter/services/instruction_services.h"
#include "shell/dialogs/tool_windows.h"
#include "shell/instructions/object_type_names.h"
#include "shell/startup_state.h"

namespace kve {
namespace {

constexpr std::int32_t kNoSuchObject = 7;
constexpr std::int32_t kNotInspectable = 8;
constexpr std::int32_t kUnknownWindow = 1;
constexpr std::int32_t kRefused = -1;

// How an item's 32-bit value is to be shown; WatchedItem passes it on as a plain number.
enum ItemKind : std::uint32_t {
  kSigned = 0,
  kUnsigned = 1,
  kHexadecimal = 2,
  kFixed = 3,
  kBoolean = 4,
  kText = 5,
};

// The object a handle names while it is the one inspected (the same serial), or null.
CDspObj* Inspected(std::uint32_t handle, std::uint32_t serial) {
  CDspObj* object = FindDisplayObject(handle);
  // The serial tells the inspected object from another one found under the same handle.
  return object != nullptr && object->GetSerial() == serial ? object : nullptr;
}

using Field = std::function<std::uint32_t(const CDspObj&)>;
using Setter = std::function<void(std::uint32_t handle, std::uint32_t value)>;

// An item that watches a field of the object: its memory is the item's own copy, refreshed from
// the live object each time the tool window asks.
ToolWindowItemSpec WatchedItem(std::uint32_t handle, std::uint32_t serial, const char* label,
                               std::uint32_t kind, Field field, Setter setter = nullptr) {
  ToolWindowItemSpec item;
  item.label = label;
  item.kind = kind;
  // Shared with the source callback, which hands out a span over this memory. The callback's share
  // keeps the value alive after this function returns, so the span must not outlive the callback.
  auto copy = std::make_shared<std::uint32_t>(0);
  if (const CDspObj* object = Inspected(handle, serial)) *copy = field(*object);
  item.value = *copy;
  item.source = [handle, serial, copy, field]() -> std::optional<std::span<std::uint8_t>> {
    const CDspObj* object = Inspected(handle, serial);
    // An empty result reports that the object has gone, which differs from a field that holds 0.
    if (object == nullptr) return std::nullopt;
    *copy = field(*object);
    return std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(copy.get()), sizeof *copy);
  };
  item.refresh = [handle, serial] { return Inspected(handle, serial) != nullptr; };
  item.editable = setter != nullptr;
  if (setter) {
    // The object is looked up again before the setter runs. Setters below use the result of
    // FindDisplayObject without a null check and depend on this.
    item.edit = [handle, serial, setter](std::uint32_t value, std::string_view) {
      if (Inspected(handle, serial) != nullptr) setter(handle, value);
    };
  }
  return item;
}

// Carries a signed value through the unsigned item without changing its bits: -1 travels as
// 0xFFFFFFFF and reads as -1 again under kSigned.
std::uint32_t Bits(std::int32_t value) { return static_cast<std::uint32_t>(value); }

// The items of the table, in its order.
std::vector<ToolWindowItemSpec> InspectorItems(const CDspObj& object) {
  // Taken by value, because the callbacks outlive this call and must not hold on to the object
  // itself.
  const std::uint32_t h = object.GetHandle();
  const std::uint32_t s = object.GetSerial();
  const bool sprite = object.GetObjectType() == kObjectSprite;
  std::vector<ToolWindowItemSpec> items;
  // Handle and type get no callbacks: they are filled in once and not watched.
  ToolWindowItemSpec handle;
  handle.label = "Handle";
  handle.kind = kHexadecimal;
  handle.value = h;
  items.push_back(handle);
  ToolWindowItemSpec type;
  type.label = "Object Type";
  type.kind = kText;
  // Whatever is not a sprite is named a window, which holds because InspectDisplayObject lets only
  // these two types through.
  type.text = sprite ? "Sprite" : "Window";
  items.push_back(type);
  // Captures by reference, so it may only be called inside this function; the field and setter it
  // passes on must capture by value.
  const auto add = [&](const char* label, std::uint32_t kind, Field field,
                       Setter setter = nullptr) {
    items.push_back(WatchedItem(h, s, label, kind, std::move(field), std::move(setter)));
  };
  add(
      "Display State", kBoolean, [](const CDspObj& o) { return o.GetDisplayState(); },
      [](std::uint32_t at, std::uint32_t v) { SetObjectDisplayState(at, v); });
  add(
      "Visibility", kBoolean, [](const CDspObj& o) { return o.GetVisibility(); },
      [](std::uint32_t at, std::uint32_t v) { SetObjectVisibility(at, v); });
  add(
      "Invisibility", kBoolean, [](const CDspObj& o) { return o.GetInvisibility(); },
      [](std::uint32_t at, std::uint32_t v) { SetObjectInvisibility(at, v); });
  add(
      "Priority", kHexadecimal, [](const CDspObj& o) { return o.GetPriority(); },
      [](std::uint32_t at, std::uint32_t v) { SetObjectPriority(at, v); });
  add(
      "Position X", kSigned, [](const CDspObj& o) { return Bits(o.GetPosition().x); },
      [](std::uint32_t at, std::uint32_t v) {
        // A move needs both coordinates, so the other one is read from the object at the time of
        // the edit. Editing X from 10 to 50 on an object now at y 30 moves it to (50, 30).
        MoveObjectTo(at, static_cast<std::int32_t>(v), FindDisplayObject(at)->GetPosition().y);
      });
  add(
      "Position Y", kSigned, [](const CDspObj& o) { return Bits(o.GetPosition().y); },
      [](std::uint32_t at, std::uint32_t v) {
        MoveObjectTo(at, FindDisplayObject(at)->GetPosition().x, static_cast<std::int32_t>(v));
      });
  add("Adjustment to X", kSigned, [](const CDspObj& o) { return Bits(o.GetAdjustment().x); });
  add("Adjustment to Y", kSigned, [](const CDspObj& o) { return Bits(o.GetAdjustment().y); });
  add("Difference of X", kSigned, [](const CDspObj& o) { return Bits(o.GetDifference().x); });
  add("Difference of Y", kSigned, [](const CDspObj& o) { return Bits(o.GetDifference().y); });
  if (sprite) {
    // The cast to the sprite class relies on the type check above, and later on the serial check
    // that precedes each read.
    add("Bitmap Number", kSigned,
        [](const CDspObj& o) { return Bits(static_cast<const CDspObjSprite&>(o).GetBitmap()); });
    if (static_cast<const CDspObjSprite&>(object).GetKind() == kSpriteLogical) {
      using Point = LogicalPoint (CDspObj::*)() const;
      // Three getters with the same signature, crossed with three axes, give nine items such as
      // "Logical X". The member pointer lets one callback serve them all.
      const struct {
        const char* name;
        Point point;
      } groups[] = {{"Logical", &CDspObj::GetLogicalPosition},
                    {"Adjustment to logical", &CDspObj::GetLogicalAdjustment},
                    {"Difference of logical", &CDspObj::GetLogicalDifference}};
      for (const auto& group : groups) {
        const Point point = group.point;
        for (const char axis : {'X', 'Y', 'Z'}) {
          char label[40];
          std::snprintf(label, sizeof label, "%s %c", group.name, axis);
          // The getter and axis are captured by value, as both belong to loops that are over when
          // the callback runs.
          add(label, kFixed, [point, axis](const CDspObj& o) {
            const LogicalPoint p = (o.*point)();
            return Bits(axis == 'X' ? p.x : axis == 'Y' ? p.y : p.z);
          });
        }
      }
    }
  }
  add(
      "Effect Mode", kUnsigned, [](const CDspObj& o) { return o.GetEffectMode(); },
      [](std::uint32_t at, std::uint32_t v) {
        // Works on the object directly, unlike the neighbouring setters, and therefore asks for
        // the redraw itself, only for a drawable object.
        CDspObj* o = FindDisplayObject(at);
        o->SetEffectMode(v);
        if (o->IsDrawable()) o->Invalidate();
      });
  add(
      "Effect Level", kUnsigned, [](const CDspObj& o) { return o.GetEffectLevel(); },
      [](std::uint32_t at, std::uint32_t v) { SetObjectEffectLevel(at, v); });
  add(
      "Transparency", kUnsigned, [](const CDspObj& o) { return o.GetTransparency(); },
      [](std::uint32_t at, std::uint32_t v) { SetObjectTransparency(at, v); });
  add(
      "Opacity", kUnsigned, [](const CDspObj& o) { return o.GetOpacity(); },
      [](std::uint32_t at, std::uint32_t v) { SetObjectOpacity(at, v); });
  return items;
}

}  // namespace

std::string DescribeDisplayObjects() {
  std::string lines;
  DCDspObjMngr* manager = GetDspObjMngr();
  // Without a manager the list is simply empty.
  if (manager == nullptr) return lines;
  std::vector<CDspObj*> objects;
  manager->ListObjects(objects);
  for (const CDspObj* object : objects) {
    char line[64];
    const std::uint32_t priority = object->GetPriority();
    // The priority appears twice, as bits and as a signed number: 0xFFFFFFFF gives $FFFFFFFF( -1
    // ).
    std::snprintf(line, sizeof line, "%s - $%08X( %d )\n", ObjectTypeName(object->GetObjectType()),
                  priority, static_cast<std::int32_t>(priority));
    lines += line;
  }
  return lines;
}

void DisplayDebugViews::ShowDisplayObjectList() {
  ShowListSelectionDialog(GetEngineTitle(), "表示オブジェクト一覧", DescribeDisplayObjects());
}

std::int32_t DisplayDebugViews::InspectDisplayObject(std::uint32_t& tab, std::uint32_t window,
                                                     std::uint32_t handle, const std::string&) {
  const CDspObj* object = FindDisplayObject(handle);
  if (object == nullptr) return kNoSuchObject;
  const std::uint32_t type = object->GetObjectType();
  if (type != kObjectSprite && type != kObjectWindow) return kNotInspectable;
  // The call writes the new tab's identifier into the caller's variable, and the items below are
  // added under it.
  const ResultCode added =
      AddToolWindowTab(&tab, window, type == kObjectSprite ? "Sprite" : "Window");
  if (added == kToolWindowUnknown) return kUnknownWindow;
  if (added != 0) return kRefused;
  for (ToolWindowItemSpec& item : InspectorItems(*object)) {
    // A set high bit means the item was refused. The first refusal ends the loop, and the tab with
    // the items added so far is left in place.
    if ((AddToolWindowItem(window, tab, std::move(item)) & 0x80000000) != 0) return kRefused;
  }
  return 0;
}

std::int32_t DisplayDebugViews::DescribeIconGroups(std::string& text,
                                                   std::span<const std::uint8_t> definition,
                                                   CThread& thread) {
  // The namespace must be named: inside the member an unqualified call would find the member
  // itself and recurse without end.
  return kve::DescribeIconGroups(text, definition, thread);
}

}  // namespace kve
