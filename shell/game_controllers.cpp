/*
 * Turns the input of game controllers into script events and, through a key map shared by all
 * controllers, into virtual button presses. InitDirectInput opens the devices, PollGameControllers
 * then drains each one's records on every call, and GetControllerState reads the platform's
 * snapshots instead, apart from the record queue. One static state holds the open controllers; ids
 * and the key map in it outlive ReleaseDirectInput.
 */
#include "shell/game_controllers.h"

#include <algorithm>
#include <array>
#include <list>

#include "platform/input/game_controllers.h"
#include "shell/shell_services.h"
#include "shell/virtual_buttons.h"

namespace kve {
namespace {

// Hat values are hundredths of a degree clockwise from up, so a step is 45 degrees and directions
// run from 0 to 7.
constexpr std::uint32_t kHatStep = 4500;
constexpr std::uint32_t kHatFullCircle = 36000;
constexpr std::uint32_t kHatCentredDirection = 65535;

struct Controller {
  std::uint32_t id = 0;
  std::uint32_t device = 0;  // the platform's id
  // The last stick values; each controller keeps its own, so two pads never mix in one event.
  std::int32_t axes[4] = {0, 0, 0, 0};
};

struct State {
  bool enabled = false;
  std::uint32_t next_id = 0;
  std::list<Controller> controllers;  // newest first
  std::array<std::uint32_t, kControllerKeyMapSize> key_map{};
};

State& S() {
  static State state;
  return state;
}

bool Accepts(platform::ControllerType type) {
  switch (type) {
    case platform::ControllerType::kUnknown:
    case platform::ControllerType::kGameController:
    case platform::ControllerType::kArcadeStick:
    case platform::ControllerType::kArcadePad:
      return true;
    default:
      return false;
  }
}

// Down and up follow each other at once: a held control gives one press, not a held key. A map
// entry of 0 means no key.
void PressMapped(std::uint32_t entry) {
  const std::uint32_t key = S().key_map[entry];
  if (key == 0) return;
  OnVirtualButtonDown(key);
  OnVirtualButtonUp(key);
}

// Each quadrant includes its starting edge, so a diagonal counts for the direction before it: 4500
// is up, 9000 right, 31500 left. The caller has ruled out the centred value.
std::uint32_t HatQuadrantEntry(std::uint32_t value) {
  if (value < 9000) return kKeyMapUp;
  if (value < 18000) return kKeyMapRight;
  if (value < 27000) return kKeyMapDown;
  return kKeyMapLeft;
}

// Packs the stick number above two signed 12-bit fields, vertical then horizontal. Stick 1 with
// horizontal 5 and vertical -1 gives 0x1FFF005. A reader has to extend the sign of both fields.
std::uint64_t StickWord(std::uint32_t stick, std::int32_t horizontal, std::int32_t vertical) {
  return (((stick << 12) | (static_cast<std::uint32_t>(vertical) & 0xFFF)) << 12) |
         (static_cast<std::uint32_t>(horizontal) & 0xFFF);
}

// Applies one record; sets the changed bits of the axes (bit i: axis i).
void Apply(Controller& c, const platform::ControllerRecord& record, unsigned& changed) {
  const auto hat0 = static_cast<std::uint32_t>(platform::ControllerControl::kHat0);
  const auto button0 = static_cast<std::uint32_t>(platform::ControllerControl::kButton0);
  if (record.control < hat0) {
    // Only stored here: Poll posts one stick event after the drain, so many small movements make a
    // single event, placed after the hat and button events of that poll.
    c.axes[record.control] = record.value;
    changed |= 1u << record.control;
  } else if (record.control < button0) {
    const auto value = static_cast<std::uint32_t>(record.value);
    // 9000 gives 2. Out-of-circle values mean centred and post 65535 without pressing a key. For
    // the second hat the word is 4 << 16 | 2.
    const std::uint32_t direction =
        value < kHatFullCircle ? value / kHatStep : kHatCentredDirection;
    // The hat's byte offset in the state record: four bytes per hat.
    Services().PostScriptEvent(kScriptEventControllerHat,
                               ((record.control - hat0) * 4 << 16) | direction, c.id);
    if (value < kHatFullCircle) PressMapped(HatQuadrantEntry(value));
  } else {
    const std::uint32_t button = record.control - button0;
    const bool pressed = (record.value & 0xFF) != 0;
    // Bit 7 marks a press: button 3 posts 131 when pressed and 3 when released.
    Services().PostScriptEvent(kScriptEventControllerButton, pressed ? button | 128 : button, c.id);
    if (pressed) PressMapped(button);
  }
}

// Drains one controller; false when it stopped answering.
bool Poll(Controller& c) {
  unsigned changed = 0;
  platform::ControllerRecord record;
  platform::ControllerRead read;
  // Records queued before a detachment are still applied, since the loop ends only at the first
  // read that gives none.
  while ((read = platform::ReadControllerRecord(c.device, record)) ==
         platform::ControllerRead::kRecord)
    Apply(c, record, changed);
  if ((changed & 3u) != 0) {
    Services().PostScriptEvent(kScriptEventControllerStick, StickWord(0, c.axes[0], c.axes[1]),
                               c.id);
    // Keys need the stick's full deflection, judged by the last value of this poll: a stick that
    // hit the end and moved back in between presses nothing. Only the first stick has keys.
    if ((changed & 1u) != 0 && c.axes[0] == platform::kAxisExtent) PressMapped(kKeyMapRight);
    if ((changed & 1u) != 0 && c.axes[0] == -platform::kAxisExtent) PressMapped(kKeyMapLeft);
    if ((changed & 2u) != 0 && c.axes[1] == platform::kAxisExtent) PressMapped(kKeyMapDown);
    if ((changed & 2u) != 0 && c.axes[1] == -platform::kAxisExtent) PressMapped(kKeyMapUp);
  }
  if ((changed & 12u) != 0)
    Services().PostScriptEvent(kScriptEventControllerStick, StickWord(1, c.axes[2], c.axes[3]),
                               c.id);
  return read != platform::ControllerRead::kDetached;
}

}  // namespace

// Releases first, so a repeated call starts with an empty list. It succeeds with no controller
// attached, as EnumerateControllers fails only when the platform part is not started.
int InitDirectInput() {
  ReleaseDirectInput();
  if (!platform::InitGameControllers()) return 0;
  if (EnumerateControllers() == 0) {
    ReleaseDirectInput();
    return 0;
  }
  S().enabled = true;
  return 1;
}

// Can be called again to pick up new devices: those already open are skipped, and so are devices
// of other types or ones that fail to open.
int EnumerateControllers() {
  State& s = S();
  if (!platform::AreGameControllersStarted()) return 0;
  for (const platform::ControllerDevice& device : platform::ListControllers()) {
    const bool known =
        std::any_of(s.controllers.begin(), s.controllers.end(),
                    [&device](const Controller& c) { return c.device == device.id; });
    if (known || !Accepts(device.type)) continue;
    platform::ControllerCounts counts;
    if (!platform::OpenController(device.id, counts)) continue;
    // The counts are known only after opening, so a device without two axes and a button has to be
    // closed again.
    if (counts.axes < 2 || counts.buttons < 1) {
      platform::CloseController(device.id);
      continue;
    }
    Controller c;
    // Ids start at 1, which leaves 0 free to mean all controllers in GetControllerState, and are
    // not reused when a pad is detached.
    c.id = ++s.next_id;
    c.device = device.id;
    s.controllers.push_front(c);
  }
  return 1;
}

void PollGameControllers() {
  State& s = S();
  if (!s.enabled) return;
  platform::UpdateControllers();
  for (auto it = s.controllers.begin(); it != s.controllers.end();) {
    if (Poll(*it)) {
      ++it;
      continue;
    }
    // Closed before the entry with its device id is erased. The same pad attached again gets a new
    // id from EnumerateControllers.
    platform::CloseController(it->device);
    it = s.controllers.erase(it);
  }
}

// Id 0 merges all controllers: axes are added and clamped, so two fully pushed sticks still give
// one full extent, and buttons are combined. When none answers, state is left untouched. A centred
// hat is reported as 0xFFFFFFFF, unlike the 65535 of the events.
ResultCode GetControllerState(ControllerState& state, std::uint32_t id) {
  State& s = S();
  std::int64_t sums[4] = {0, 0, 0, 0};
  std::uint32_t hat = 0xFFFFFFFF;
  std::uint32_t buttons = 0;
  bool answered = false;
  // Oldest first, so that the hat of the first listed controller that is not centred wins.
  for (auto it = s.controllers.rbegin(); it != s.controllers.rend(); ++it) {
    if (id != 0 && it->id != id) continue;
    platform::ControllerSnapshot snapshot;
    if (!platform::GetControllerSnapshot(it->device, snapshot)) continue;
    answered = true;
    sums[0] += snapshot.x;
    sums[1] += snapshot.y;
    sums[2] += snapshot.z;
    sums[3] += snapshot.rz;
    if (hat == 0xFFFFFFFF && snapshot.hats[0] < kHatFullCircle) hat = snapshot.hats[0] / kHatStep;
    buttons |= snapshot.buttons;
  }
  if (!answered) return kNoControllerAnswered;
  for (int i = 0; i < 4; ++i) {
    state[i] = static_cast<std::uint32_t>(static_cast<std::int32_t>(
        std::clamp<std::int64_t>(sums[i], -platform::kAxisExtent, platform::kAxisExtent)));
  }
  state[4] = hat;
  state[5] = buttons;
  return kResultOk;
}

// The index is a button number or one of the kKeyMap directions, and an entry holds for all
// controllers.
ResultCode SetControllerKeyMap(std::uint32_t index, std::uint32_t key) {
  if (index >= kControllerKeyMapSize) return kKeyMapIndexInvalid;
  CheckVirtualKey(key);
  S().key_map[index] = key;
  return kResultOk;
}

void ReleaseDirectInput() {
  State& s = S();
  // Devices are closed before the platform part that owns them is shut down.
  for (const Controller& c : s.controllers) platform::CloseController(c.device);
  s.controllers.clear();
  s.enabled = false;
  platform::QuitGameControllers();
}

// Newest controller first, the order of the list.
std::vector<std::uint32_t> GetControllerIds() {
  std::vector<std::uint32_t> ids;
  for (const Controller& c : S().controllers) ids.push_back(c.id);
  return ids;
}

}  // namespace kve
