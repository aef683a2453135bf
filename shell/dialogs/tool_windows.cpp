/*
 * Keeps the open tool windows in one registry, keyed by id, and ties each to a platform dialog.
 * User input reaches the window procedure, which finds the window by its dialog, updates tab or
 * selection and queues an event that PopToolWindowEvent hands out; calls from scripts find the
 * window by id. An item's cached value and display text stand between watched memory and the list:
 * a refresh goes from memory to cache to row, an edit from the modal dialog to memory, cache and
 * row. Pointers to windows and items do not outlast a modal loop, so code that opens one looks
 * them up again.
 */
#include "shell/dialogs/tool_windows.h"

#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <vector>

#include "foundation/engine/engine_objects.h"
#include "platform/dialogs/dialogs.h"
#include "shell/dialogs/dialog_text.h"
#include "shell/dialogs/input_dialogs.h"
#include "shell/dialogs/modal_bracket.h"
#include "shell/dialogs/tool_window_values.h"
#include "shell/main_window.h"
#include "shell/startup_state.h"
#include "shell/system_info.h"

namespace kve {

namespace {

using platform::ControlKind;
using platform::MakeButton;
using platform::MakeControl;

// The controls of the tool window and of its edit dialog.
constexpr int kTabs = 1090;
constexpr int kList = 1091;
constexpr int kDescription = 1070;
constexpr int kFirstButton = 1093;
constexpr int kButtonCount = 3;
constexpr int kEditBox = 1096;
constexpr int kEditCombo = 1097;
constexpr int kEditLabel = 1092;
constexpr int kEditOk = 1098;
constexpr int kEditCancel = 1099;
// The top five bits are set in every window id; the registry's counter fills the 27 bits below.
constexpr std::uint32_t kIdBits = 0xF8000000;
constexpr std::size_t kEditUnits = 1024;

constexpr std::uint32_t kEventButton = 1;
constexpr std::uint32_t kEventTab = 2;
constexpr std::uint32_t kEventSelection = 3;
constexpr std::uint32_t kEventEdited = 4;

// The spec as the caller gave it plus a cache. Kind 5 uses text and the other kinds value; display
// is derived from them through Display() and has to be rebuilt whenever they change.
struct Item {
  ToolWindowItemSpec spec;
  // Starts as whether the spec has a source. It is cleared for good once the source reports its
  // memory gone; the item then keeps its last cached value and edits change the cache alone.
  bool linked = false;
  std::uint32_t value = 0;  // cached
  std::string text;         // cached, engine text (kind 5)
  std::string display;      // UTF-8
};

struct Tab {
  std::string name;
  std::vector<Item> items;
  // The selected row, -1 for none. It is kept per tab so that FillList can restore it when the
  // user comes back to the tab.
  int selected = -1;
};

struct ToolWindow {
  std::uint32_t id = 0;
  platform::WindowId dialog = 0;
  std::string title;  // UTF-8
  std::vector<Tab> tabs;
  std::deque<ToolWindowEvent> events;
  // Is 0 even while there are no tabs, so it is compared with tabs.size() before it is used as an
  // index.
  std::uint32_t current_tab = 0;
  // Set by the close message and not cleared afterwards, so the wish can be polled until the
  // window is destroyed.
  std::uint32_t close_requested = 0;
  // How many buttons have been handed out, which is also the index of the next one.
  int buttons = 0;
};

}  // namespace

// The unique_ptr keeps a ToolWindow at one address while other windows come and go. The counter
// runs on when windows are destroyed, so an old id does not come back until its 27 bits wrap.
struct ToolWindowRegistry {
  std::map<std::uint32_t, std::unique_ptr<ToolWindow>> windows;
  std::uint32_t counter = 0;
};

namespace {

// The result is tested for null by the functions that go through the whole registry; Find and
// FindByDialog turn a null registry into "no such window".
ToolWindowRegistry* Registry() {
  return EngineObjects::Instance().Get<ToolWindowRegistry>(EngineObject::kScriptToolWindowMap);
}

ToolWindow* Find(std::uint32_t id) {
  ToolWindowRegistry* registry = Registry();
  if (registry == nullptr) return nullptr;
  auto it = registry->windows.find(id);
  return it == registry->windows.end() ? nullptr : it->second.get();
}

// A linear search, since the map is keyed by id. A dialog whose window is not yet in the map gives
// null, and Procedure then ignores its messages.
ToolWindow* FindByDialog(platform::WindowId dialog) {
  ToolWindowRegistry* registry = Registry();
  if (registry == nullptr) return nullptr;
  for (auto& [id, window] : registry->windows) {
    if (window->dialog == dialog) return window.get();
  }
  return nullptr;
}

// Works from the cache alone and never looks at watched memory.
std::string Display(const Item& item) {
  return item.spec.kind == kToolValueText ? ToDialogText(item.text)
                                          : FormatToolValue(item.spec.kind, item.value);
}

// The kind-5 text in watched memory, up to its NUL.
std::string TextIn(std::span<const std::uint8_t> memory) {
  // The memory need not hold a NUL: the search stops at the end of the span or at 1024 bytes,
  // whichever comes first.
  const std::size_t limit = std::min(memory.size(), kToolTextBytes);
  const auto* bytes = reinterpret_cast<const char*>(memory.data());
  return std::string(bytes, strnlen(bytes, limit));
}

// Rebuilds the whole list from the cached display texts of the current tab. With no such tab the
// list becomes empty and nothing is selected. The selection is set after the rows because it
// refers to them.
void FillList(ToolWindow& w) {
  std::vector<std::vector<std::string>> rows;
  if (w.current_tab < w.tabs.size()) {
    for (const Item& item : w.tabs[w.current_tab].items) {
      rows.push_back({ToDialogText(item.spec.label), item.display});
    }
  }
  platform::SetTableRows(w.dialog, kList, std::move(rows));
  platform::SetControlSelection(
      w.dialog, kList, w.current_tab < w.tabs.size() ? w.tabs[w.current_tab].selected : -1);
}

// Rows of other tabs need no update: their new display text is in the item, and FillList picks it
// up when the tab is shown.
void UpdateRow(ToolWindow& w, std::uint32_t tab, std::size_t index) {
  if (tab == w.current_tab) {
    platform::SetTableCell(w.dialog, kList, static_cast<int>(index), 1,
                           w.tabs[tab].items[index].display);
  }
}

// Tab 2, item 5 gives 0x00020005; tab 2 with no selection (-1) gives 0x0002FFFF.
std::uint32_t Packed(std::uint32_t tab, int item) {
  return (tab << 16) | (item < 0 ? 0xFFFF : static_cast<std::uint32_t>(item) & 0xFFFF);
}

std::int64_t Procedure(const platform::WindowMessage& m) {
  ToolWindow* w = FindByDialog(m.window);
  if (w == nullptr) return 0;
  if (m.message == platform::kMsgClose) {
    w->close_requested = 1;
    return 0;
  }
  if (m.message != platform::kMsgCommand) return 0;
  const int control = platform::ControlOf(m);
  const std::uint32_t what = platform::NotificationOf(m);
  // The new tab, the selected row or the activated row, depending on the notification.
  const auto value = static_cast<int>(m.lparam);
  if (control == kTabs && what == platform::kTabChanged) {
    w->current_tab = static_cast<std::uint32_t>(value);
    FillList(*w);
    w->events.push_back({kEventTab, w->current_tab});
  } else if (control == kList && what == platform::kSelectionChanged) {
    // Remembered for FillList; the event is queued in either case.
    if (w->current_tab < w->tabs.size()) w->tabs[w->current_tab].selected = value;
    w->events.push_back({kEventSelection, Packed(w->current_tab, value)});
  } else if (control == kList && what == platform::kActivated) {
    // The window may go while the edit dialog is open: it is found again by its id.
    const std::uint32_t id = w->id;
    // Copied as well, so that the event names the tab the edit began on even if the current tab
    // has changed by then.
    const std::uint32_t tab = w->current_tab;
    // Any code but 0 queues nothing: cancelled, not editable, or a row of -1, which turns into a
    // huge index and fails the range check.
    if (EditToolWindowItem(id, tab, static_cast<std::uint32_t>(value)) == 0) {
      if (ToolWindow* still = Find(id)) {
        still->events.push_back({kEventEdited, Packed(tab, value)});
      }
    }
  } else if (what == platform::kClicked && control >= kFirstButton &&
             control < kFirstButton + kButtonCount) {
    w->events.push_back({kEventButton, static_cast<std::uint32_t>(control - kFirstButton)});
  }
  return 0;
}

platform::DialogSpec WindowTemplate(const std::string& title, std::uint32_t column1,
                                    std::uint32_t column2) {
  platform::DialogSpec spec;
  spec.title = title;
  spec.owner = GetMainWindow();
  // Room for both columns plus 24, within limits: columns of 150 and 150 give a list of 324 and a
  // dialog of 340, while two columns of 20 still give 240.
  const int list_width =
      static_cast<int>(std::clamp<std::uint32_t>(column1 + column2 + 24, 240, 1200));
  spec.width = list_width + 16;
  spec.height = 380;
  spec.controls = {
      MakeControl(kTabs, ControlKind::kTabs, 8, 8, list_width, 26),
      MakeControl(kList, ControlKind::kTable, 8, 38, list_width, 240),
      MakeControl(kDescription, ControlKind::kLabel, 8, 284, list_width, 48),
  };
  // Three buttons with two gaps of 8 share the list's width: 324 gives (324 - 16) / 3 = 102, so
  // they start at 8, 118 and 228 and end at 330, inside the list's right edge of 332.
  const int button_width = (list_width - 2 * 8) / kButtonCount;
  for (int i = 0; i < kButtonCount; ++i) {
    spec.controls.push_back(MakeButton(kFirstButton + i, 8 + i * (button_width + 8), 340,
                                       button_width, 30, "", false, false));
  }
  return spec;
}

// Reads a watched item's memory afresh (unless its owner skips it, or always when forced); true
// when what it shows changed.
bool Refresh(Item& item, bool forced = false) {
  if (!item.linked) return false;
  // An item without the hook is read every time. A forced read passes the hook by, because the
  // first read has to fill the cache.
  if (!forced && item.spec.refresh && !item.spec.refresh()) return false;
  // The span is used within this call only; the next refresh asks the source again.
  const std::optional<std::span<std::uint8_t>> memory = item.spec.source();
  if (!memory) {
    item.linked = false;
    return false;
  }
  if (item.spec.kind == kToolValueText) {
    std::string text = TextIn(*memory);
    if (text == item.text && !forced) return false;
    item.text = std::move(text);
  } else {
    // Memory too short for a value leaves the cache alone but keeps the link, so the next refresh
    // tries again.
    if (memory->size() < 4) return false;
    std::uint32_t value = 0;
    // Copied bytewise, since the watched address need not be aligned for a 32-bit read.
    std::memcpy(&value, memory->data(), 4);
    // Truth values are compared as shown: a change from 1 to 5 stays "TRUE" and counts as none, so
    // the cache keeps 1. Other kinds compare all 32 bits.
    const bool changed = item.spec.kind == kToolValueBoolean ? (value != 0) != (item.value != 0)
                                                             : value != item.value;
    if (!changed && !forced) return false;
    item.value = value;
  }
  item.display = Display(item);
  return true;
}

// The edit dialog: the new value or text, nullopt when cancelled or the text does not parse.
struct Edited {
  // Used for kinds 0-4; stays 0 for a text.
  std::uint32_t value = 0;
  std::string text;  // engine text
};

// Runs the modal dialog and leaves result empty unless the OK callback fills it, so cancelling and
// a text that does not parse look the same to the caller.
std::optional<Edited> RunEditDialog(const std::string& title, const Item& item) {
  const bool boolean = item.spec.kind == kToolValueBoolean;
  const bool japanese = IsJapaneseUi();
  platform::DialogSpec spec;
  spec.title = title;
  spec.owner = GetDialogOwner();
  spec.width = 360;
  spec.height = 122;
  spec.controls = {
      MakeControl(kEditLabel, ControlKind::kLabel, 12, 12, 336, 22, ToDialogText(item.spec.label)),
      MakeControl(kEditBox, ControlKind::kEdit, 12, 40, 336, 28),
      MakeControl(kEditCombo, ControlKind::kCombo, 12, 40, 336, 28),
      MakeButton(kEditOk, 152, 82, 94, 30, "OK", true, false),
      MakeButton(kEditCancel, 254, 82, 94, 30, japanese ? "キャンセル" : "Cancel", false, true),
  };
  std::optional<Edited> result;
  // Copied so that the OK callback does not touch the item, which may be gone after the dialog's
  // loop has run.
  const std::uint32_t kind = item.spec.kind;
  RunOkCancelDialog(
      spec, kEditOk, kEditCancel,
      [&](platform::WindowId d) {
        // The edit box and the combo box occupy the same rectangle; the one this kind does not use
        // is hidden.
        platform::ShowControl(d, boolean ? kEditBox : kEditCombo, false);
        if (boolean) {
          platform::SetControlItems(d, kEditCombo, {"FALSE", "TRUE"});
          platform::SetControlSelection(d, kEditCombo, item.value != 0 ? 1 : 0);
          platform::SetControlFocus(d, kEditCombo);
          return;
        }
        // Starts from the cached display text, not from a fresh look at the memory.
        platform::SetControlText(d, kEditBox, item.display);
        platform::SetEditLimit(d, kEditBox, kEditUnits);
        // The filter holds kind by value because it is called while the user types, after this
        // callback has returned.
        platform::SetEditFilter(d, kEditBox, [kind](const platform::EditState& s, char32_t c) {
          return FilterToolEdit(kind, s, c);
        });
        platform::SetControlFocus(d, kEditBox);
        platform::SelectEditText(d, kEditBox, 0, -1);
      },
      [&](platform::WindowId d) {
        // A text that does not parse ends the dialog as Cancel does.
        Edited edited;
        if (boolean) {
          // Index 1 is "TRUE" in the list filled above; anything else, no selection included,
          // becomes 0.
          edited.value = platform::GetControlSelection(d, kEditCombo) == 1 ? 1 : 0;
          result = edited;
        } else if (kind == kToolValueText) {
          edited.text = FromDialogText(platform::GetControlText(d, kEditBox));
          result = edited;
        } else if (std::optional<std::uint32_t> value =
                       ParseToolValue(kind, platform::GetControlText(d, kEditBox))) {
          edited.value = *value;
          result = edited;
        }
      });
  return result;
}

// Writes an edited value into the watched memory (or has the item's owner do it) when it
// differs from what is there.
void WriteWatched(Item& item, const Edited& edited) {
  // Asked again rather than reusing an earlier span, since the memory may have moved or gone while
  // the dialog was open.
  const std::optional<std::span<std::uint8_t>> memory = item.spec.source();
  if (!memory) {
    item.linked = false;
    return;
  }
  if (item.spec.kind == kToolValueText) {
    if (TextIn(*memory) == edited.text) return;
    if (item.spec.edit) {
      // The owner's function gets the text and a value of 0; for the other kinds it gets the value
      // and an empty text.
      item.spec.edit(0, edited.text);
    } else if (!memory->empty()) {
      // One byte is kept for the NUL, which the copy of size() + 1 bytes includes: 8 bytes of
      // memory take at most 7 of text. The check for empty memory keeps size() - 1 from wrapping
      // round.
      const std::string text = CutAtCharacter(edited.text, memory->size() - 1);
      std::memcpy(memory->data(), text.c_str(), text.size() + 1);
    }
    return;
  }
  if (memory->size() < 4) return;
  std::uint32_t watched = 0;
  std::memcpy(&watched, memory->data(), 4);
  // Compares all bits, also for truth values: memory holding 5 that is confirmed as "TRUE" differs
  // from 1 and is written as 1.
  if (watched == edited.value) return;
  if (item.spec.edit) {
    item.spec.edit(edited.value, {});
  } else {
    std::memcpy(memory->data(), &edited.value, 4);
  }
}

}  // namespace

void RegisterToolWindowMap(EngineObjects& objects) {
  objects.Register<ToolWindowRegistry>(EngineObject::kScriptToolWindowMap);
}

// Builds the dialog completely before showing it and enters the window in the registry last. If
// the dialog cannot be made, the registry is unchanged.
ResultCode CreateToolWindow(std::uint32_t* id, const char* title, const char* description,
                            const std::int32_t* position, std::uint32_t column1,
                            std::uint32_t column2) {
  ToolWindowRegistry* registry = Registry();
  if (registry == nullptr) return kToolWindowFailed;
  auto w = std::make_unique<ToolWindow>();
  w->title = title != nullptr ? ToDialogText(title) : ToDialogText(GetWindowTitle());
  w->dialog = platform::CreateModelessDialog(WindowTemplate(w->title, column1, column2));
  if (w->dialog == 0) return kToolWindowFailed;
  // A fresh id from the counter that no open window has.
  do {
    // The first window gets 0xF8000001. When the low bits wrap to 0 the bare 0xF8000000 is
    // skipped, and so is an id still in use.
    w->id = kIdBits | (++registry->counter & ~kIdBits);
  } while (w->id == kIdBits || registry->windows.count(w->id) != 0);
  const std::string text = description != nullptr ? ToDialogText(description) : "";
  platform::SetControlText(w->dialog, kDescription, text);
  platform::ShowControl(w->dialog, kDescription, !text.empty());
  // Buttons stay hidden until SetToolWindowButton gives them a text.
  for (int i = 0; i < kButtonCount; ++i) platform::ShowControl(w->dialog, kFirstButton + i, false);
  platform::SetTableColumns(w->dialog, kList, {"項目名", "パラメータ"},
                            {static_cast<int>(column1), static_cast<int>(column2)});
  if (position != nullptr) platform::MoveDialog(w->dialog, position[0], position[1]);
  SetWindowProcedure(w->dialog, Procedure);
  platform::ShowDialog(w->dialog, true);
  // Has to come before the move below, which leaves w empty.
  if (id != nullptr) *id = w->id;
  registry->windows[w->id] = std::move(w);
  return 0;
}

ResultCode DestroyToolWindow(std::uint32_t id) {
  ToolWindow* w = Find(id);
  if (w == nullptr) return kToolWindowUnknown;
  // The procedure is detached first, so that messages sent while the dialog is destroyed do not
  // reach Procedure. The erase comes last because w points into the map; events not yet taken go
  // with it.
  SetWindowProcedure(w->dialog, nullptr);
  platform::DestroyDialog(w->dialog);
  Registry()->windows.erase(id);
  return 0;
}

// Each round destroys the first window and thereby erases it, so the loop ends. No iterator is
// held across the erase.
void DestroyAllToolWindows() {
  ToolWindowRegistry* registry = Registry();
  if (registry == nullptr) return;
  while (!registry->windows.empty()) DestroyToolWindow(registry->windows.begin()->first);
}

ResultCode AddToolWindowTab(std::uint32_t* index, std::uint32_t id, const char* name) {
  ToolWindow* w = Find(id);
  if (w == nullptr) return kToolWindowNoWindow;
  Tab tab;
  tab.name = name != nullptr ? ToDialogText(name) : "";
  w->tabs.push_back(std::move(tab));
  std::vector<std::string> names;
  // The control takes the full list of names, so it is rebuilt for each new tab; the current tab
  // is then set again to keep the control in step with current_tab.
  for (const Tab& t : w->tabs) names.push_back(t.name);
  platform::SetControlItems(w->dialog, kTabs, std::move(names));
  platform::SetControlValue(w->dialog, kTabs, static_cast<int>(w->current_tab));
  if (index != nullptr) *index = static_cast<std::uint32_t>(w->tabs.size() - 1);
  return 0;
}

ResultCode AddToolWindowItem(std::uint32_t id, std::uint32_t tab, ToolWindowItemSpec spec) {
  ToolWindow* w = Find(id);
  if (w == nullptr) return kToolWindowUnknown;
  if (tab >= w->tabs.size()) return kToolWindowBadTab;
  if (spec.kind > kToolValueText) return kToolValueBadKind;
  Item item;
  // Value and text are copied before the spec is moved into the item. They are what an unwatched
  // item shows, and also a watched one whose first read fails.
  item.value = spec.value;
  item.text = spec.text;
  item.linked = static_cast<bool>(spec.source);
  item.spec = std::move(spec);
  // The first look at watched memory fills the cache.
  Refresh(item, true);
  // Needed even after the refresh, which returns without building the text when the item is
  // unwatched or its memory is gone or too short.
  item.display = Display(item);
  std::vector<Item>& items = w->tabs[tab].items;
  items.push_back(std::move(item));
  if (tab == w->current_tab) FillList(*w);
  // The result doubles as the index, 0 for a tab's first item; the error codes returned above all
  // have the top bit set.
  return static_cast<ResultCode>(items.size() - 1);
}

// Answers from the cache, so a watched value is as old as its last refresh. The output that does
// not fit the kind is left untouched.
ResultCode GetToolWindowItem(std::uint32_t* value, std::string* text, std::uint32_t* kind,
                             std::uint32_t id, std::uint32_t tab, std::uint32_t item) {
  ToolWindow* w = Find(id);
  if (w == nullptr) return kToolWindowUnknown;
  if (tab >= w->tabs.size()) return kToolWindowBadTab;
  if (item >= w->tabs[tab].items.size()) return kToolWindowBadItem;
  const Item& i = w->tabs[tab].items[item];
  if (kind != nullptr) *kind = i.spec.kind;
  if (i.spec.kind == kToolValueText) {
    if (text != nullptr) *text = i.text;
  } else if (value != nullptr) {
    *value = i.value;
  }
  return 0;
}

// Buttons are handed out in order; a fourth call gets kToolWindowInUse.
ResultCode SetToolWindowButton(std::uint32_t* index, std::uint32_t id, const char* text) {
  ToolWindow* w = Find(id);
  if (w == nullptr) return kToolWindowUnknown;
  if (w->buttons >= kButtonCount) return kToolWindowInUse;
  const int button = w->buttons++;
  platform::SetControlText(w->dialog, kFirstButton + button,
                           text != nullptr ? ToDialogText(text) : "");
  platform::ShowControl(w->dialog, kFirstButton + button, true);
  if (index != nullptr) *index = static_cast<std::uint32_t>(button);
  return 0;
}

ResultCode PopToolWindowEvent(ToolWindowEvent* out, std::uint32_t id) {
  ToolWindow* w = Find(id);
  if (w == nullptr) return kToolWindowUnknown;
  if (w->events.empty()) return kToolWindowBadItem;
  // With out null the oldest event is still removed.
  if (out != nullptr) *out = w->events.front();
  w->events.pop_front();
  return 0;
}

ResultCode GetToolWindowPosition(std::int32_t* x, std::int32_t* y, std::uint32_t id) {
  ToolWindow* w = Find(id);
  if (w == nullptr) return kToolWindowUnknown;
  int left = 0;
  int top = 0;
  platform::GetDialogPosition(w->dialog, left, top);
  if (x != nullptr) *x = left;
  if (y != nullptr) *y = top;
  return 0;
}

ResultCode MoveToolWindow(std::uint32_t id, std::int32_t x, std::int32_t y) {
  ToolWindow* w = Find(id);
  if (w == nullptr) return kToolWindowUnknown;
  platform::MoveDialog(w->dialog, x, y);
  return 0;
}

// An unknown id is no error. Items on hidden tabs are refreshed too, though only rows of the
// current tab are redrawn. The items' source and refresh functions run inside these loops, so they
// must not create or destroy windows or add items.
ResultCode RefreshToolWindowItems(std::uint32_t id) {
  ToolWindowRegistry* registry = Registry();
  if (registry == nullptr) return 0;
  for (auto& [window_id, w] : registry->windows) {
    if (id != 0 && window_id != id) continue;
    for (std::uint32_t tab = 0; tab < w->tabs.size(); ++tab) {
      std::vector<Item>& items = w->tabs[tab].items;
      for (std::size_t i = 0; i < items.size(); ++i) {
        if (Refresh(items[i])) UpdateRow(*w, tab, i);
      }
    }
  }
  return 0;
}

ResultCode EditToolWindowItem(std::uint32_t id, std::uint32_t tab, std::uint32_t item) {
  ToolWindow* w = Find(id);
  if (w == nullptr) return kToolWindowUnknown;
  if (tab >= w->tabs.size()) return kToolWindowBadTab;
  if (item >= w->tabs[tab].items.size()) return kToolWindowBadItem;
  if (!w->tabs[tab].items[item].spec.editable) return kToolWindowInUse;
  const std::optional<Edited> edited = RunEditDialog(w->title, w->tabs[tab].items[item]);
  // The dialog's loop may have let the window or its items go.
  w = Find(id);
  // The earlier checks are repeated, because the window looked up before the dialog may no longer
  // exist.
  if (!edited || w == nullptr || tab >= w->tabs.size() || item >= w->tabs[tab].items.size()) {
    return kToolWindowCancelled;
  }
  Item& i = w->tabs[tab].items[item];
  // The owner's edit function may run in here and the item is used afterwards, so that function
  // must not destroy this window or add items to this tab.
  if (i.linked) WriteWatched(i, *edited);
  // The cache takes the edit at once. If the memory ends up different, say with a text cut to fit,
  // a later refresh finds the difference and shows what is there.
  i.value = edited->value;
  if (i.spec.kind == kToolValueText) i.text = edited->text;
  i.display = Display(i);
  UpdateRow(*w, tab, item);
  return 0;
}

bool IsToolWindowCloseRequested(std::uint32_t id) {
  ToolWindow* w = Find(id);
  return w != nullptr && w->close_requested != 0;
}

platform::WindowId GetToolWindowDialog(std::uint32_t id) {
  ToolWindow* w = Find(id);
  return w != nullptr ? w->dialog : 0;
}

}  // namespace kve
