// The process-wide settings of the item and icon choices: the highlight colours and blink
// interval of the selected item, the key set and the automatic pointer move that follow a new
// selection, and the switches that let the pointer's hover select items, icons and icon-set icons
// only while the main window is active. The values hold from start-up until a setter changes
// them; the hover switches alone are turned off again at every script restart. Main thread only.
#pragma once

#include <cstdint>
#include <functional>

namespace kve {

struct SelectItemHighlightColours {
  std::uint32_t colour1 = 0xFF0000;
  std::uint32_t colour2 = 0xFFFF00;  // the blink alternates them; 0 leaves the text as it is
};

struct SelectItemPointerMove {
  std::uint32_t key_set = 0;  // 1 moves the pointer with the selection keys
  std::uint32_t easing = 0;
  std::uint32_t duration = 0;  // ms
  std::uint32_t rate = 0;
};

void SetSelectItemHighlightColours(std::uint32_t colour1, std::uint32_t colour2);
SelectItemHighlightColours GetSelectItemHighlightColours();
void SetSelectItemBlinkInterval(std::uint32_t ms);  // 600 at start
std::uint32_t GetSelectItemBlinkInterval();
void SetSelectItemPointerMove(std::uint32_t key_set, std::uint32_t easing, std::uint32_t duration,
                              std::uint32_t rate);
SelectItemPointerMove GetSelectItemPointerMove();

// The item choice's and the icon choice's hover switches, read by the choices.
bool ItemsRequireActiveWindow();
bool IconsRequireActiveWindow();
// The icon sets keep their own switch; they install its setter (null removes it).
void SetIconSetsRequireActiveWindowSetter(std::function<void(std::uint32_t)> setter);
// Sets all three switches at once: the script's instruction, and 0 at every restart.
void SetRequireActiveWindow(std::uint32_t flag);

}  // namespace kve
