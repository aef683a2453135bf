// Fakes behind the two interfaces of the item and icon choices: windows that record what is drawn
// into them (text images draw 8 pixels per byte at the font size), a bitmap table of sizes, and
// input that a test scripts (polled bits, the pointer, pointer moves, key presses, focus and the
// main window's state) with a log of the input registrations. Header only.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "interpreter/procedures/choice_window.h"
#include "interpreter/run/procedure_services.h"
#include "interpreter/services/script_events.h"
#include "interpreter/vm/vm_thread.h"

namespace kve::testing {

// Writes the corners as the records show them: {10, 5, 209, 104} gives "10,5-209,104". Both
// corners belong to the rectangle, so this one is 200 wide and 100 high.
inline std::string RectText(const ChoiceRect& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "-" + std::to_string(r.right) +
         "," + std::to_string(r.bottom);
}

class FakeTextImage : public ChoiceTextImage {
 public:
  FakeTextImage(std::uint64_t width, std::uint32_t) : width_(width) {}
  std::int32_t DrawTextLine(const char* text, std::uint32_t, std::uint32_t colour, bool) override {
    // A further draw replaces the text and colour instead of adding to them, so Describe tells the
    // last line alone. The returned width counts bytes, not characters: "Yes" gives 24.
    text_ = text;
    colour_ = colour;
    return static_cast<std::int32_t>(8 * std::strlen(text));
  }
  std::string Describe() const {
    char colour[16];
    std::snprintf(colour, sizeof colour, "%X", colour_);
    return "'" + text_ + "' " + colour;
  }
  std::uint64_t width() const { return width_; }

 private:
  std::uint64_t width_;
  std::string text_;
  std::uint32_t colour_ = 0;
};

// Windows and hit areas hold a reference to the services, whose definition needs the window class
// in turn. Their methods that use members of the services are therefore defined inline after that
// class.
class FakeChoiceServices;

class FakeHitArea : public ChoiceHitArea {
 public:
  FakeHitArea(FakeChoiceServices& services, std::uint32_t window, ChoiceRect rect,
              std::uint32_t key, std::uint64_t target, std::uint32_t mask)
      : services_(services),
        window_(window),
        rect_(rect),
        key_(key),
        target_(target),
        mask_(mask) {}
  ~FakeHitArea() override;
  std::uint64_t GetClickTarget() const override { return target_; }
  std::uint32_t GetSortKey() const override { return key_; }
  ChoiceRect GetScreenRect() const override { return rect_; }
  // A mask lets only the left half hit.
  bool HitTest(std::int32_t x, std::int32_t) const override {
    // x counts from the left edge of the area: with a mask, an area 40 wide is hit at x 0 to 19.
    // Neither y nor the outer edges are checked, so a caller has to keep to the rectangle itself.
    return mask_ == kNoChoiceBitmap || x < (rect_.right - rect_.left + 1) / 2;
  }
  std::uint32_t mask() const { return mask_; }

 private:
  FakeChoiceServices& services_;
  // The handle is kept instead of a pointer, because the window may be deleted before the area;
  // the destructor looks it up again. The services must outlive the area.
  std::uint32_t window_;
  ChoiceRect rect_;
  std::uint32_t key_;
  std::uint64_t target_;
  std::uint32_t mask_;
};

class FakeChoiceWindow : public ChoiceWindow {
 public:
  FakeChoiceWindow(FakeChoiceServices& services, std::uint32_t handle)
      : services_(services), handle_(handle) {}

  std::uint32_t GetSerial() const override { return serial; }
  std::uint32_t GetSortKey() const override { return key; }
  void GetPosition(std::int32_t& px, std::int32_t& py) const override { px = x, py = y; }
  void MoveTo(std::int32_t px, std::int32_t py) override {
    x = px, y = py;
    Log("move " + std::to_string(px) + "," + std::to_string(py));
  }
  // Handle 3 gives 0x1003. Hit areas take their targets from next_target, at 0x100000 and up, so
  // the two kinds stay apart for small handles.
  std::uint64_t GetClickTarget() const override { return 0x1000 + handle_; }
  ChoiceRect GetTextRect() const override { return text_rect; }
  std::uint32_t GetFontId() const override { return font; }
  std::uint32_t GetFontSize() const override { return font_size; }
  std::int32_t GetLinePitch() const override { return line_pitch; }
  std::uint32_t GetGlyphFit() const override { return 0; }
  bool GetItemColors(std::uint32_t* out) const override {
    // With no colours set, the output stays untouched. Otherwise kItemColourCount words are
    // copied, so a test that fills item_colours must give at least that many.
    if (item_colours.empty()) return false;
    std::memcpy(out, item_colours.data(), 4 * kItemColourCount);
    return true;
  }
  void SetTextLayerLevel(std::uint32_t level) override {
    Log("text level " + std::to_string(level));
  }
  void SetTextLayerVisible(std::uint32_t visible) override {
    Log("text visible " + std::to_string(visible));
  }
  void Recompose() override { Log("recompose"); }
  void ClearTextLayer() override { Log("clear text"); }
  ChoiceRect GetTextLayerScreenRect() const override { return {x, y, x + 199, y + 99}; }
  std::uint32_t DrawBitmapInTextArea(ChoiceRect* drawn, std::int32_t px, std::int32_t py,
                                     std::uint32_t bitmap, std::uint32_t op,
                                     std::uint32_t level) override;
  std::uint32_t DrawImageInTextArea(ChoiceRect* drawn, std::int32_t px, std::int32_t py,
                                    const ChoiceTextImage& image, std::uint32_t op,
                                    std::uint32_t level) override {
    // The cast holds only for images made by MakeTextImage of these fakes. The drawn area is
    // reported as a single pixel, whatever the text: a draw at 8,20 in a window at 100,50 gives
    // 108,70-108,70.
    Log("text " + static_cast<const FakeTextImage&>(image).Describe() + " at " +
        std::to_string(px) + "," + std::to_string(py) + " op " + std::to_string(op) + " level " +
        std::to_string(level));
    *drawn = {x + px, y + py, x + px, y + py};
    return 0;
  }
  bool GetPartScreenRect(std::uint32_t part, ChoiceRect& out) const override {
    const Part& p = parts[part];
    // A part has a rectangle only while it is shown and has an image. The size is fixed at 10 by
    // 10 and the place counts from the window's: a part at 30,20 in a window at 100,50 gives
    // 130,70-139,79, and it moves along with the window.
    if (!p.visible || p.image.empty()) return false;
    out = {x + p.x, y + p.y, x + p.x + 9, y + p.y + 9};
    return true;
  }
  std::uint32_t SetPartBitmap(std::uint32_t part, std::uint32_t bitmap) override;
  std::uint32_t SetPartImage(std::uint32_t part, const ChoiceTextImage& image) override {
    parts[part].image = static_cast<const FakeTextImage&>(image).Describe();
    Log("part " + std::to_string(part) + " image " + parts[part].image);
    return 0;
  }
  void SetPartPlacement(std::uint32_t part, std::int32_t px, std::int32_t py,
                        std::uint32_t) override {
    parts[part].x = px, parts[part].y = py;
    Log("part " + std::to_string(part) + " at " + std::to_string(px) + "," + std::to_string(py));
  }
  void SetPartVisible(std::uint32_t part, std::uint32_t visible) override {
    parts[part].visible = visible != 0;
    Log("part " + std::to_string(part) + " visible " + std::to_string(visible));
  }
  void HideAllParts() override {
    // Images and places are kept, so SetPartVisible can bring a part back as it was. One log line
    // covers all parts.
    for (Part& p : parts) p.visible = false;
    Log("hide parts");
  }
  std::unique_ptr<ChoiceHitArea> AttachHitArea(std::int32_t px, std::int32_t py,
                                               std::uint32_t width, std::uint32_t height,
                                               std::uint32_t mask_bitmap) override;

  void Log(const std::string& line) const;

  struct Part {
    bool visible = false;
    std::string image;
    std::int32_t x = 0;
    std::int32_t y = 0;
  };
  std::uint32_t key = 500;
  std::uint32_t serial = 0;
  std::int32_t x = 100;
  std::int32_t y = 50;
  ChoiceRect text_rect{10, 5, 209, 104};
  std::uint32_t font = 1;
  std::uint32_t font_size = 16;
  std::int32_t line_pitch = 20;
  std::vector<std::uint32_t> item_colours;
  Part parts[kPartCount];
  std::set<std::uint64_t> children;

 private:
  FakeChoiceServices& services_;
  std::uint32_t handle_;
};

class FakeChoiceServices : public ChoiceWindowServices {
 public:
  // The object becomes the global provider for its lifetime. Its destructor sets null without
  // looking at who is installed, so the lives of two such objects must not overlap.
  FakeChoiceServices() { SetChoiceWindowServices(this); }
  ~FakeChoiceServices() override { SetChoiceWindowServices(nullptr); }

  FakeChoiceWindow& AddWindow(std::uint32_t handle) {
    // A handle that is already present gets a new window in place of the old one, which ends
    // pointers from FindWindow. Serials count up from 1 across all handles, so a window made again
    // under the same handle can be told from the first.
    FakeChoiceWindow& window =
        *(windows[handle] = std::make_unique<FakeChoiceWindow>(*this, handle));
    window.serial = ++serials;
    return window;
  }
  void DeleteWindow(std::uint32_t handle) { windows.erase(handle); }
  void AddBitmap(std::uint32_t bitmap, std::uint32_t width, std::uint32_t height) {
    bitmaps[bitmap] = {width, height};
  }

  ChoiceWindow* FindWindow(std::uint32_t handle) override {
    const auto it = windows.find(handle);
    return it != windows.end() ? it->second.get() : nullptr;
  }
  bool GetBitmapSize(std::uint32_t bitmap, std::uint32_t& width, std::uint32_t& height) override {
    const auto it = bitmaps.find(bitmap);
    if (it == bitmaps.end()) return false;
    width = it->second.first;
    height = it->second.second;
    return true;
  }
  std::unique_ptr<ChoiceTextImage> MakeTextImage(std::uint64_t width,
                                                 std::uint32_t height) override {
    // Null stands for a failed creation; a test can lower max_image_width to bring it about for a
    // size that would otherwise pass.
    if (width == 0 || width > max_image_width || height == 0) return nullptr;
    return std::make_unique<FakeTextImage>(width, height);
  }
  void InvalidateRect(std::uint32_t key, const ChoiceRect& rect) override {
    invalidated.push_back(std::to_string(key) + " " + RectText(rect));
  }
  std::uint32_t GetActivityThreshold() override { return threshold; }

  std::map<std::uint32_t, std::unique_ptr<FakeChoiceWindow>> windows;
  std::map<std::uint32_t, std::pair<std::uint32_t, std::uint32_t>> bitmaps;
  std::vector<std::string> log;
  std::vector<std::string> invalidated;
  std::uint64_t max_image_width = 1 << 20;
  std::uint32_t threshold = 0;
  std::uint32_t serials = 0;
  std::uint64_t next_target = 0x100000;
  std::uint32_t live_hit_areas = 0;
};

// All windows share one log without naming themselves: the order across windows is kept, but a
// line does not say which window wrote it.
inline void FakeChoiceWindow::Log(const std::string& line) const { services_.log.push_back(line); }

inline std::uint32_t FakeChoiceWindow::DrawBitmapInTextArea(ChoiceRect* drawn, std::int32_t px,
                                                            std::int32_t py, std::uint32_t bitmap,
                                                            std::uint32_t op, std::uint32_t level) {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  // A failed lookup returns before the log and the drawn rectangle are touched. A bitmap of 32 by
  // 16 at 10,5 in a window at 100,50 gives 110,55-141,70; the last column and row are inclusive,
  // hence the - 1 below.
  if (!services_.GetBitmapSize(bitmap, width, height)) return 2;
  Log("draw " + std::to_string(bitmap) + " at " + std::to_string(px) + "," + std::to_string(py) +
      " op " + std::to_string(op) + " level " + std::to_string(level));
  *drawn = {x + px, y + py, x + px + static_cast<std::int32_t>(width) - 1,
            y + py + static_cast<std::int32_t>(height) - 1};
  return 0;
}

inline std::uint32_t FakeChoiceWindow::SetPartBitmap(std::uint32_t part, std::uint32_t bitmap) {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  // Both failures, 2 for an unknown bitmap and 4 for one that does not fit, leave the part's
  // former image in place and log nothing.
  if (!services_.GetBitmapSize(bitmap, width, height)) return 2;
  // A bitmap of width 999 stands for one that no part can take.
  if (width == 999) return 4;
  parts[part].image = "bitmap " + std::to_string(bitmap);
  Log("part " + std::to_string(part) + " image " + parts[part].image);
  return 0;
}

inline std::unique_ptr<ChoiceHitArea> FakeChoiceWindow::AttachHitArea(std::int32_t px,
                                                                      std::int32_t py,
                                                                      std::uint32_t width,
                                                                      std::uint32_t height,
                                                                      std::uint32_t mask_bitmap) {
  // Targets come from one counter, so areas do not share them even across windows. The sort key
  // adds 32768 to the window's key at this moment: 500 gives 33268.
  const std::uint64_t target = services_.next_target++;
  children.insert(target);
  ++services_.live_hit_areas;
  const ChoiceRect rect{x + px, y + py, x + px + static_cast<std::int32_t>(width) - 1,
                        y + py + static_cast<std::int32_t>(height) - 1};
  return std::make_unique<FakeHitArea>(services_, handle_, rect, key + 32768, target, mask_bitmap);
}

inline FakeHitArea::~FakeHitArea() {
  // The count falls whether or not the window still exists. If the handle has since been given to
  // a new window, the erase there finds nothing, as targets are not handed out twice.
  --services_.live_hit_areas;
  // Detached from its window only while the window exists.
  if (auto* window = static_cast<FakeChoiceWindow*>(services_.FindWindow(window_)))
    window->children.erase(target_);
}

// Input a test scripts, installed in the procedure services for the object's life.
class ScriptedChoiceInput {
 public:
  ScriptedChoiceInput() {
    // The functions stored here capture this, so the object must stay alive and in place while
    // they can be called.
    ProcedureServices& s = GetProcedureServices();
    s.poll_input_at = [this](std::uint32_t keys, std::uint32_t clicks) {
      std::uint32_t bits = 0;
      // A poll for keys takes key_bits, and one for clicks alone takes icon_bits. Each exchange
      // clears what it returns, so scripted bits answer one poll; without focus, key_bits stay
      // stored until a poll that has it.
      if (keys != 0 && focus) bits |= std::exchange(key_bits, 0);
      if (keys == 0 && clicks != 0) bits |= std::exchange(icon_bits, 0);
      return bits;
    };
    s.register_click_target = [this](std::uint32_t level) {
      log.push_back("click target " + std::to_string(level));
    };
    s.register_key_target = [this](std::uint32_t level) {
      log.push_back("key target " + std::to_string(level));
    };
    s.remove_click_target = [this](std::uint32_t level) {
      log.push_back("remove click target " + std::to_string(level));
    };
    s.remove_key_target = [this](std::uint32_t level) {
      log.push_back("remove key target " + std::to_string(level));
    };
    s.add_object_click_target = [this](std::uint64_t object) { objects.insert(object); };
    s.remove_object_click_target = [this](std::uint64_t object) { objects.erase(object); };
    s.add_input_level = [this](std::uint32_t owner, std::uint32_t level) {
      log.push_back("input level " + std::to_string(level));
      (void)owner;
    };
    s.remove_input_level = [](std::uint32_t) {};
    s.is_top_input_level = [this](std::uint32_t) { return top_level; };
    s.has_key_focus = [this](std::uint32_t) { return focus; };
    s.read_virtual_button = [this](std::uint32_t key) {
      // The count is handed out once: with presses[5] = 2, the first read of key 5 gives 2 and the
      // next gives 0.
      const auto it = presses.find(key);
      if (it == presses.end()) return 0u;
      const std::uint32_t count = it->second;
      presses.erase(it);
      return count;
    };
    s.test_input_bit = [](std::uint32_t bits, std::uint32_t key) {
      // Key 1 tests bit 0 and key 2 tests bit 1, so a bits value of 2 answers to key 2 alone. The
      // range check comes first because key 0 would make the shift count invalid.
      return key >= 1 && key <= 2 && (bits & (1u << (key - 1))) != 0;
    };
    s.get_pointer_position = [this](std::int32_t& px, std::int32_t& py) {
      px = pointer_x, py = pointer_y;
    };
    s.start_pointer_move = [this](std::int32_t px, std::int32_t py, std::uint32_t, std::uint32_t,
                                  std::uint32_t) {
      log.push_back("pointer move " + std::to_string(px) + "," + std::to_string(py));
    };
    s.is_main_window_active = [this] { return active; };
    s.watch_window_message = [this](CThread*, std::uint32_t message) {
      log.push_back("watch " + std::to_string(message));
    };
    s.take_watched_window_message = [this](CThread*) -> std::optional<WatchedWindowMessage> {
      // A message comes back on each call, with the move flag as its first value. The exchange
      // clears the flag, so one MovePointer is reported once, and several before a call merge into
      // one report.
      return WatchedWindowMessage{std::exchange(moved, false), 0, 0};
    };
    s.unwatch_window_message = [this](CThread*) { log.push_back("unwatch"); };
  }
  // The whole set of services is reset, including entries installed elsewhere, so that no function
  // in it keeps a pointer to this object.
  ~ScriptedChoiceInput() { GetProcedureServices() = {}; }

  // Moves the pointer and reports the move.
  void MovePointer(std::int32_t px, std::int32_t py) {
    pointer_x = px, pointer_y = py;
    moved = true;
  }

  std::uint32_t key_bits = 0;   // the next poll at the window's priority
  std::uint32_t icon_bits = 0;  // the next poll at an icon hit area's priority
  std::map<std::uint32_t, std::uint32_t> presses;
  std::set<std::uint64_t> objects;
  std::int32_t pointer_x = 0;
  std::int32_t pointer_y = 0;
  bool moved = false;
  bool top_level = true;
  bool focus = true;
  bool active = true;
  std::vector<std::string> log;
};

// What a choice pushed onto the thread, in pushing order (the stack is emptied).
inline std::vector<std::uint32_t> TakePushed(CThread& thread) {
  std::vector<std::uint32_t> words(thread.GetEvaluationIndex());
  // Pop gives the newest word first, so the vector is filled from its end: after pushes of 5 and
  // 7, words[1] gets 7 and then words[0] gets 5.
  for (std::size_t i = words.size(); i > 0; --i) words[i - 1] = thread.Pop();
  return words;
}

// The script events posted since the last call as {code, b}; each must name the thread.
inline std::vector<std::pair<std::uint32_t, std::uint32_t>> TakeChoiceEvents(const CThread& thread,
                                                                             bool* all_named) {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> events;
  ScriptEvent event;
  while (TakeScriptEvent(event)) {
    // The flag is cleared here but not set, so the caller must start it as true. An event that
    // names another thread is still returned.
    if (event.a != thread.GetId()) *all_named = false;
    events.emplace_back(event.code, event.b);
  }
  return events;
}

}  // namespace kve::testing
