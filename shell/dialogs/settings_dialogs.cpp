/*
 * Keeps a list of settings dialogs and turns their window messages into a queue of events for
 * each, which callers drain by id. CreateSettingsDialog builds the window, stores its record and
 * then attaches Procedure, which finds the record by window and queues what the player changes.
 * Closing by the player, by id or at shutdown goes through CloseWindow. A record outlives its
 * window, so events queued up to the closing can still be taken until the dialog is destroyed.
 */
#include "shell/dialogs/settings_dialogs.h"

#include <deque>
#include <list>

#include "platform/dialogs/dialogs.h"
#include "shell/dialogs/modal_bracket.h"
#include "shell/display_device.h"
#include "shell/main_window.h"

namespace kve {
namespace {

using platform::ControlKind;
using platform::MakeButton;
using platform::MakeControl;

// The sliders' control numbers run on from here, so control 1064 is item 2.
constexpr int kFirstSlider = 1062;
constexpr int kSliderCount = 5;
constexpr int kCloseButton = 1098;
constexpr int kSliderMaximum = 128;

// The choices: the radio button, the item it sets and the value it gives.
struct Choice {
  int control;
  std::int32_t item;
  std::uint32_t value;
};
// Two neighbouring entries form one choice, and their order must match kChoiceNames and
// kChoiceTexts in Template. In items 7 and 8 the first button gives 1 and the second 0, the
// reverse of items 5 and 6.
constexpr Choice kChoices[] = {
    {1067, 5, 0}, {1068, 5, 1}, {1072, 6, 0}, {1073, 6, 1},
    {1074, 7, 1}, {1075, 7, 0}, {1076, 8, 1}, {1077, 8, 0},
};

struct Record {
  std::uint32_t id = 0;
  // 0 once the window has closed; the record and its queued events stay.
  platform::WindowId window = 0;
  std::uint32_t shown = 0;
  std::deque<SettingsEvent> events;
};

struct Dialogs {
  // A list keeps the pointers from Find valid while other records are added or removed.
  std::list<Record> records;
  std::uint32_t next_id = 1;
};

Dialogs& D() {
  static Dialogs dialogs;
  return dialogs;
}

Record* Find(std::uint32_t id) {
  for (Record& r : D().records) {
    if (r.id == id) return &r;
  }
  return nullptr;
}

Record* FindByWindow(platform::WindowId window) {
  for (Record& r : D().records) {
    // Closed records hold window 0, so a message for window 0 must not match them.
    if (r.window == window && window != 0) return &r;
  }
  return nullptr;
}

platform::DialogSpec Template() {
  static const char* const kSliderNames[kSliderCount] = {"文字表示速度", "オートモード速度", "BGM",
                                                         "効果音", "音声"};
  // The captions of the four pairs of choices.
  static const char* const kChoiceNames[4] = {"表示モード", "スキップ", "画面遷移",
                                              "改ページ時の音声停止"};
  static const char* const kChoiceTexts[8] = {"ウィンドウ", "フルスクリーン", "既読のみ", "全て",
                                              "通常遷移",   "瞬間遷移",       "する",     "しない"};
  platform::DialogSpec spec;
  spec.title = "環境設定";
  spec.width = 460;
  spec.height = 430;
  // Each slider group takes 56, so the five start at 8, 64, 120, 176 and 232, and the choices
  // follow in two columns from 288.
  int y = 8;
  for (int i = 0; i < kSliderCount; ++i) {
    spec.controls.push_back(MakeControl(0, ControlKind::kGroup, 8, y, 444, 50, kSliderNames[i]));
    spec.controls.push_back(
        MakeControl(kFirstSlider + i, ControlKind::kSlider, 20, y + 20, 420, 22));
    y += 56;
  }
  for (int i = 0; i < 4; ++i) {
    const int x = 8 + (i % 2) * 226;
    const int top = y + (i / 2) * 56;
    spec.controls.push_back(MakeControl(0, ControlKind::kGroup, x, top, 218, 50, kChoiceNames[i]));
    for (int k = 0; k < 2; ++k) {
      platform::DialogControl radio =
          MakeControl(kChoices[i * 2 + k].control, ControlKind::kRadio, x + 12 + k * 100, top + 22,
                      100, 22, kChoiceTexts[i * 2 + k]);
      // Each pair has its own group number, 1 to 4, so the four choices stay independent of each
      // other.
      radio.group = i + 1;
      spec.controls.push_back(radio);
    }
  }
  spec.controls.push_back(
      MakeButton(kCloseButton, 352, spec.height - 40, 100, 30, "閉じる", false, true));
  return spec;
}

// The dialog's window closes: the final event, the dialog mode that showing entered, the window.
void CloseWindow(Record& r) {
  // Kept in a local because the record's window is cleared before the window is destroyed.
  const platform::WindowId window = r.window;
  // A second close does nothing, so the closing event is queued only once.
  if (window == 0) return;
  r.events.push_back({-1, 0});
  // Cleared before the destruction, so that FindByWindow no longer finds this record for a late
  // message.
  r.window = 0;
  // Dialog mode was entered only if the dialog is shown; a hidden one must not end it.
  if (r.shown != 0) SetDialogMode(false);
  r.shown = 0;
  SetWindowProcedure(window, nullptr);
  platform::DestroyDialog(window);
}

std::int64_t Procedure(const platform::WindowMessage& message) {
  Record* r = FindByWindow(message.window);
  if (r == nullptr) return 0;
  if (message.message == platform::kMsgClose) {
    CloseWindow(*r);
    return 0;
  }
  if (message.message != platform::kMsgCommand) return 0;
  const int control = platform::ControlOf(message);
  const std::uint32_t what = platform::NotificationOf(message);
  if ((what == platform::kSliderTracked || what == platform::kSliderReleased) &&
      control >= kFirstSlider && control < kFirstSlider + kSliderCount) {
    // The slider's position arrives in lparam: control 1064 at 90 queues {2, 90}.
    r->events.push_back({control - kFirstSlider, static_cast<std::uint32_t>(message.lparam)});
  } else if (what == platform::kClicked && control == kCloseButton) {
    CloseWindow(*r);
  } else if (what == platform::kClicked) {
    for (const Choice& c : kChoices) {
      if (c.control == control) r->events.push_back({c.item, c.value});
    }
  }
  return 0;
}

}  // namespace

ResultCode CreateSettingsDialog(std::uint32_t* id, std::uint32_t kind,
                                const std::uint32_t (&settings)[kSettingsValueCount]) {
  if (kind != 0) return kSettingsDialogBadKind;
  platform::DialogSpec spec = Template();
  spec.owner = GetDialogOwner();
  const platform::WindowId window = platform::CreateModelessDialog(spec);
  if (window == 0) return kSettingsDialogFailed;
  for (int i = 0; i < kSliderCount; ++i) {
    platform::SetControlRange(window, kFirstSlider + i, 0, kSliderMaximum);
    platform::SetControlValue(window, kFirstSlider + i, static_cast<int>(settings[i]));
  }
  for (const Choice& c : kChoices) {
    // The item indexes settings directly: settings[7] of 1 checks control 1074 and clears 1075. A
    // value that matches neither button leaves both unchecked.
    platform::SetControlValue(window, c.control, settings[c.item] == c.value ? 1 : 0);
  }
  Record r;
  // Taken only after the window exists, so a failed creation uses up no id.
  r.id = D().next_id++;
  r.window = window;
  D().records.push_back(std::move(r));
  // Attached after the controls have their values and the record is in the list, so setting the
  // initial values queues no events and Procedure can find the record.
  SetWindowProcedure(window, Procedure);
  if (id != nullptr) *id = D().records.back().id;
  return 0;
}

ResultCode ShowSettingsDialog(std::uint32_t id, std::uint32_t show) {
  Record* r = Find(id);
  const std::uint32_t wanted = show != 0 ? 1 : 0;
  // Refusing a request for the present state keeps each entry into dialog mode matched by one
  // exit.
  if (r == nullptr || r->window == 0 || r->shown == wanted) return kSettingsDialogUnknown;
  r->shown = wanted;
  SetDialogMode(wanted != 0);
  platform::ShowDialog(r->window, wanted != 0);
  return 0;
}

ResultCode DestroySettingsDialog(std::uint32_t id) {
  Record* r = Find(id);
  if (r == nullptr) return kSettingsDialogUnknown;
  // Must come before the removal, because the record holds the window and the shown state needed
  // to close it. The closing event queued here is dropped with the record.
  CloseWindow(*r);
  D().records.remove_if([id](const Record& record) { return record.id == id; });
  return 0;
}

ResultCode TakeSettingsEvent(SettingsEvent* out, std::uint32_t id) {
  Record* r = Find(id);
  if (r == nullptr) return kSettingsDialogUnknown;
  if (r->events.empty()) return 1;
  if (out != nullptr) *out = r->events.front();
  r->events.pop_front();
  return 0;
}

void DestroyAllSettingsDialogs() {
  for (Record& r : D().records) CloseWindow(r);
  D().records.clear();
}

platform::WindowId GetSettingsDialogWindow(std::uint32_t id) {
  Record* r = Find(id);
  return r != nullptr ? r->window : 0;
}

}  // namespace kve
