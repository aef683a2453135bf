// Views into the display subsystems that the debug instructions open: the list of live display
// objects, the inspector page of one object in a script tool window, and the text description
// of an icon-set definition. The display subsystems install their implementation at start-up;
// until then the list shows nothing and the other two refuse (-1).
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace kve {

class CThread;

class DebugViews {
 public:
  virtual ~DebugViews() = default;
  // Lists every live display object in the list dialog.
  virtual void ShowDisplayObjectList() {}
  // Adds a tab with the inspector of the sprite or window object to a script tool window: 0 with
  // the tab's index, 7 no such object, 8 neither sprite nor window, 1 or -1 other refusals (-1
  // also without that tool window).
  virtual std::int32_t InspectDisplayObject(std::uint32_t& tab, std::uint32_t window,
                                            std::uint32_t handle, const std::string& title) {
    (void)tab, (void)window, (void)handle, (void)title;
    return -1;
  }
  // The text of an icon-set definition held in script memory: the number of its icon groups,
  // or -1 when the definition is refused.
  virtual std::int32_t DescribeIconGroups(std::string& text,
                                          std::span<const std::uint8_t> definition,
                                          CThread& thread) {
    (void)text, (void)definition, (void)thread;
    return -1;
  }
};

// The installed views; the empty ones above until some are installed (null restores them).
DebugViews& GetDebugViews();
void SetDebugViews(DebugViews* views);

}  // namespace kve
