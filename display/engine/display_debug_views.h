// The display subsystems' debug views: the list of the display objects in drawing order ($E000)
// and the inspector tab of a sprite or window in a script tool window ($E020), and the listing of
// an icon-set definition ($E03F). An inspector item
// names its object by handle and serial, never by address: once the object is deleted (or its
// slot holds another object) the item reads as gone and refuses edits, which go through the
// manager's handle-first setters as if a script had made them.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "interpreter/services/debug_views.h"

namespace kve {

class DisplayDebugViews : public DebugViews {
 public:
  void ShowDisplayObjectList() override;
  std::int32_t InspectDisplayObject(std::uint32_t& tab, std::uint32_t window, std::uint32_t handle,
                                    const std::string& title) override;
  std::int32_t DescribeIconGroups(std::string& text, std::span<const std::uint8_t> definition,
                                  CThread& thread) override;
};

// The lines of the list: "name - $priority( priority )\n" per object in drawing order.
std::string DescribeDisplayObjects();

}  // namespace kve
