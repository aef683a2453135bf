/*
 * Keeps the selection settings in one static record built on first use, so a getter called before
 * its setter returns the defaults given in the member declarations. Getters hand out copies, and a
 * caller sees a later change only by asking again. The hover switches kept here change together,
 * along with the icon sets' own switch when its setter is installed.
 */
#include "interpreter/procedures/selection_settings.h"

#include <utility>

namespace kve {
namespace {

struct SelectionSettings {
  SelectItemHighlightColours colours;
  std::uint32_t blink_interval = 600;
  SelectItemPointerMove pointer_move;
  bool items_require_active = false;
  bool icons_require_active = false;
  std::function<void(std::uint32_t)> icon_sets_setter;
};

SelectionSettings& Settings() {
  static SelectionSettings settings;
  return settings;
}

}  // namespace

void SetSelectItemHighlightColours(std::uint32_t colour1, std::uint32_t colour2) {
  Settings().colours = {colour1, colour2};
}

SelectItemHighlightColours GetSelectItemHighlightColours() { return Settings().colours; }

void SetSelectItemBlinkInterval(std::uint32_t ms) { Settings().blink_interval = ms; }

std::uint32_t GetSelectItemBlinkInterval() { return Settings().blink_interval; }

void SetSelectItemPointerMove(std::uint32_t key_set, std::uint32_t easing, std::uint32_t duration,
                              std::uint32_t rate) {
  Settings().pointer_move = {key_set, easing, duration, rate};
}

SelectItemPointerMove GetSelectItemPointerMove() { return Settings().pointer_move; }

bool ItemsRequireActiveWindow() { return Settings().items_require_active; }

bool IconsRequireActiveWindow() { return Settings().icons_require_active; }

// Installing a setter doesn't call it; it receives a flag only at the next SetRequireActiveWindow.
void SetIconSetsRequireActiveWindowSetter(std::function<void(std::uint32_t)> setter) {
  Settings().icon_sets_setter = std::move(setter);
}

void SetRequireActiveWindow(std::uint32_t flag) {
  SelectionSettings& settings = Settings();
  settings.items_require_active = flag != 0;
  settings.icons_require_active = flag != 0;
  // The setter gets the raw flag: 2 makes both switches here true but is passed on as 2.
  if (settings.icon_sets_setter) settings.icon_sets_setter(flag);
}

}  // namespace kve
