/*
 * Turns SDL joystick and game-controller input into one numbering of axes, hats and buttons,
 * offered both as queued records and as a snapshot of the current state. InitGameControllers comes
 * first; OpenController then adds a device to the shared state, and UpdateControllers pumps SDL,
 * whose event watch, Collect, fills the queue of each open device. Callers drain those queues with
 * ReadControllerRecord or poll with GetControllerSnapshot. Devices with an SDL mapping go through
 * the mapped helpers, others are passed on by their raw numbers. The mutex guards the open devices
 * and their queues, and must not be held while events are pumped, because Collect takes it.
 */
#include "platform/input/game_controllers.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <map>
#include <mutex>

namespace kve::platform {
namespace {

// The mapped layout has the triggers as buttons 10 and 11, after the ten from MappedButton, with
// the guide button following at 12. Records and snapshot bits share these numbers.
constexpr int kLeftTriggerButton = 10;
constexpr int kRightTriggerButton = 11;
constexpr int kGuideButton = 12;
// A trigger counts as pressed from this value up, about half of SDL's range of 0 to 32767.
constexpr std::int16_t kTriggerHalfWay = 16384;

struct OpenDevice {
  // Set for both kinds of device. For a mapped one it belongs to the controller and must not be
  // closed on its own.
  SDL_Joystick* joystick = nullptr;
  SDL_GameController* controller = nullptr;  // set for a mapped device
  std::deque<ControllerRecord> queue;
  std::uint8_t dpad = 0;  // SDL hat bits of the mapped d-pad
  // Last reported state of the left and right trigger, so that movement on one side of the
  // threshold queues nothing.
  bool triggers[2] = {false, false};
};

struct State {
  std::mutex mutex;
  std::map<std::uint32_t, OpenDevice> open;
  std::map<std::uint32_t, SDL_Joystick*> virtual_devices;  // the seam's own handles
  bool started = false;
};

State& S() {
  static State state;
  return state;
}

// Maps SDL's full range to 1024 steps each way, rounding to the nearest: 32767 gives 1024, 16384
// gives 512, and -32768 gives -1024.03, which rounds to -1024.
std::int32_t ScaleAxis(std::int32_t value) {
  const auto scaled = static_cast<std::int32_t>(std::lround(value * 1024.0 / 32767.0));
  return std::clamp(scaled, -kAxisExtent, kAxisExtent);
}

// Hundredths of a degree clockwise from up, so right is 9000. No bits, or an impossible pair such
// as up with down, matches no case and counts as centred.
std::uint32_t HatDirection(std::uint8_t bits) {
  switch (bits) {
    case SDL_HAT_UP:
      return 0;
    case SDL_HAT_RIGHTUP:
      return 4500;
    case SDL_HAT_RIGHT:
      return 9000;
    case SDL_HAT_RIGHTDOWN:
      return 13500;
    case SDL_HAT_DOWN:
      return 18000;
    case SDL_HAT_LEFTDOWN:
      return 22500;
    case SDL_HAT_LEFT:
      return 27000;
    case SDL_HAT_LEFTUP:
      return 31500;
    default:
      return kHatCentred;
  }
}

ControllerType TypeOf(SDL_JoystickType type) {
  switch (type) {
    case SDL_JOYSTICK_TYPE_GAMECONTROLLER:
      return ControllerType::kGameController;
    case SDL_JOYSTICK_TYPE_WHEEL:
      return ControllerType::kWheel;
    case SDL_JOYSTICK_TYPE_ARCADE_STICK:
      return ControllerType::kArcadeStick;
    case SDL_JOYSTICK_TYPE_FLIGHT_STICK:
      return ControllerType::kFlightStick;
    case SDL_JOYSTICK_TYPE_DANCE_PAD:
      return ControllerType::kDancePad;
    case SDL_JOYSTICK_TYPE_GUITAR:
      return ControllerType::kGuitar;
    case SDL_JOYSTICK_TYPE_DRUM_KIT:
      return ControllerType::kDrumKit;
    case SDL_JOYSTICK_TYPE_ARCADE_PAD:
      return ControllerType::kArcadePad;
    case SDL_JOYSTICK_TYPE_THROTTLE:
      return ControllerType::kThrottle;
    default:
      return ControllerType::kUnknown;
  }
}

// The inverse of TypeOf, used for virtual devices so that the type asked for is the one
// ListControllers gives back. A type added to one switch needs adding to the other.
SDL_JoystickType SdlTypeOf(ControllerType type) {
  switch (type) {
    case ControllerType::kGameController:
      return SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    case ControllerType::kWheel:
      return SDL_JOYSTICK_TYPE_WHEEL;
    case ControllerType::kArcadeStick:
      return SDL_JOYSTICK_TYPE_ARCADE_STICK;
    case ControllerType::kFlightStick:
      return SDL_JOYSTICK_TYPE_FLIGHT_STICK;
    case ControllerType::kDancePad:
      return SDL_JOYSTICK_TYPE_DANCE_PAD;
    case ControllerType::kGuitar:
      return SDL_JOYSTICK_TYPE_GUITAR;
    case ControllerType::kDrumKit:
      return SDL_JOYSTICK_TYPE_DRUM_KIT;
    case ControllerType::kArcadePad:
      return SDL_JOYSTICK_TYPE_ARCADE_PAD;
    case ControllerType::kThrottle:
      return SDL_JOYSTICK_TYPE_THROTTLE;
    default:
      return SDL_JOYSTICK_TYPE_UNKNOWN;
  }
}

// The system counts its devices from 0; ours from 1, so that 0 is none.
std::uint32_t IdOf(SDL_JoystickID instance) { return static_cast<std::uint32_t>(instance) + 1; }

// SDL's device indices shift as devices come and go, while instance ids stay put. Look the index
// up just before using it and do not keep it.
int DeviceIndexOf(std::uint32_t id) {
  for (int i = 0; i < SDL_NumJoysticks(); ++i) {
    if (IdOf(SDL_JoystickGetDeviceInstanceID(i)) == id) return i;
  }
  return -1;
}

// Drops the oldest record when the queue is full, so a reader that falls behind loses old input,
// not the newest. The offset is added to the first control of a group, which needs the axes, hats
// and buttons each to have consecutive values in ControllerControl.
void Queue(OpenDevice& device, ControllerControl control, int offset, std::int32_t value) {
  if (device.queue.size() >= kControllerQueueSize) device.queue.pop_front();
  device.queue.push_back({static_cast<std::uint32_t>(control) + offset, value});
}

// Gives the button number used by records, counts and snapshots alike. The d-pad buttons are
// handled by DpadBit, and they and any other unlisted button give -1, which callers must skip.
int MappedButton(std::uint8_t button) {
  switch (button) {
    case SDL_CONTROLLER_BUTTON_A:
      return 0;
    case SDL_CONTROLLER_BUTTON_B:
      return 1;
    case SDL_CONTROLLER_BUTTON_X:
      return 2;
    case SDL_CONTROLLER_BUTTON_Y:
      return 3;
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER:
      return 4;
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER:
      return 5;
    case SDL_CONTROLLER_BUTTON_BACK:
      return 6;
    case SDL_CONTROLLER_BUTTON_START:
      return 7;
    case SDL_CONTROLLER_BUTTON_LEFTSTICK:
      return 8;
    case SDL_CONTROLLER_BUTTON_RIGHTSTICK:
      return 9;
    case SDL_CONTROLLER_BUTTON_GUIDE:
      return kGuideButton;
    default:
      return -1;
  }
}

// 0 means that the button is not part of the d-pad, which callers use as the test for it.
std::uint8_t DpadBit(std::uint8_t button) {
  switch (button) {
    case SDL_CONTROLLER_BUTTON_DPAD_UP:
      return SDL_HAT_UP;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
      return SDL_HAT_RIGHT;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
      return SDL_HAT_DOWN;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
      return SDL_HAT_LEFT;
    default:
      return 0;
  }
}

void OnMappedAxis(OpenDevice& device, std::uint8_t axis, std::int16_t value) {
  // The four stick axes are 0 to 3 in SDL, so the axis number serves as the offset from kX.
  if (axis <= SDL_CONTROLLER_AXIS_RIGHTY) {
    Queue(device, ControllerControl::kX, axis, ScaleAxis(value));
    return;
  }
  const int trigger = axis == SDL_CONTROLLER_AXIS_TRIGGERLEFT ? 0 : 1;
  const bool pressed = value >= kTriggerHalfWay;
  // Reports changes alone. Values of 10000, 20000, 25000 and 10000 give two records: a press at
  // 20000 and a release at the last one.
  if (pressed == device.triggers[trigger]) return;
  device.triggers[trigger] = pressed;
  Queue(device, ControllerControl::kButton0,
        trigger == 0 ? kLeftTriggerButton : kRightTriggerButton, pressed ? 1 : 0);
}

void OnMappedButton(OpenDevice& device, std::uint8_t button, bool down) {
  if (std::uint8_t bit = DpadBit(button)) {
    // SDL sends the d-pad as four separate buttons, so the held bits are kept to build a
    // direction. Up gives 0, adding right gives 4500, and letting go of up gives 9000, each as its
    // own hat record.
    device.dpad = down ? device.dpad | bit : device.dpad & ~bit;
    Queue(device, ControllerControl::kHat0, 0,
          static_cast<std::int32_t>(HatDirection(device.dpad)));
    return;
  }
  const int index = MappedButton(button);
  if (index >= 0) Queue(device, ControllerControl::kButton0, index, down ? 1 : 0);
}

// Called for every event as it enters the system's queue, on the thread that pumps it.
int Collect(void*, SDL_Event* e) {
  State& s = S();
  // Held while the handlers below change the device, as they take no lock themselves. The mutex is
  // not recursive, so code that already holds it must not pump events.
  std::lock_guard lock(s.mutex);
  // SDL sends both joystick and controller events for a mapped device. Matching the kind of event
  // to the way the device was opened keeps each input from being queued twice; devices that are
  // not open are ignored.
  auto find = [&s](SDL_JoystickID which, bool mapped) -> OpenDevice* {
    auto it = s.open.find(IdOf(which));
    if (it == s.open.end() || (it->second.controller != nullptr) != mapped) return nullptr;
    return &it->second;
  };
  switch (e->type) {
    case SDL_CONTROLLERAXISMOTION:
      if (OpenDevice* d = find(e->caxis.which, true))
        OnMappedAxis(*d, e->caxis.axis, e->caxis.value);
      break;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
      if (OpenDevice* d = find(e->cbutton.which, true))
        OnMappedButton(*d, e->cbutton.button, e->type == SDL_CONTROLLERBUTTONDOWN);
      break;
    case SDL_JOYAXISMOTION:
      // Raw axes past the fourth are left out, as a snapshot has just x, y, z and rz to hold them.
      if (OpenDevice* d = find(e->jaxis.which, false); d != nullptr && e->jaxis.axis < 4)
        Queue(*d, ControllerControl::kX, e->jaxis.axis, ScaleAxis(e->jaxis.value));
      break;
    case SDL_JOYHATMOTION:
      if (OpenDevice* d = find(e->jhat.which, false); d != nullptr && e->jhat.hat < kControllerHats)
        Queue(*d, ControllerControl::kHat0, e->jhat.hat,
              static_cast<std::int32_t>(HatDirection(e->jhat.value)));
      break;
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP:
      if (OpenDevice* d = find(e->jbutton.which, false);
          d != nullptr && e->jbutton.button < kControllerButtons)
        Queue(*d, ControllerControl::kButton0, e->jbutton.button, e->jbutton.state != 0 ? 1 : 0);
      break;
    default:
      break;
  }
  return 1;
}

// Asked about the triggers as well as the sticks by MappedCounts.
bool IsMappedStickAxis(SDL_GameController* controller, SDL_GameControllerAxis axis) {
  return SDL_GameControllerHasAxis(controller, axis) == SDL_TRUE;
}

// Counts what the mapping really has, with the d-pad as one hat and each trigger as a button. A
// pad with everything gives 4 axes, 1 hat and 13 buttons: 11 from MappedButton plus 2 triggers. It
// is a total, not the highest number: without a guide button the count is 12.
ControllerCounts MappedCounts(SDL_GameController* controller) {
  ControllerCounts counts;
  for (int axis = SDL_CONTROLLER_AXIS_LEFTX; axis <= SDL_CONTROLLER_AXIS_RIGHTY; ++axis)
    counts.axes += IsMappedStickAxis(controller, static_cast<SDL_GameControllerAxis>(axis)) ? 1 : 0;
  for (int button = 0; button < SDL_CONTROLLER_BUTTON_MAX; ++button) {
    const auto b = static_cast<SDL_GameControllerButton>(button);
    if (SDL_GameControllerHasButton(controller, b) != SDL_TRUE) continue;
    if (DpadBit(static_cast<std::uint8_t>(button)) != 0)
      counts.hats = 1;
    else if (MappedButton(static_cast<std::uint8_t>(button)) >= 0)
      ++counts.buttons;
  }
  for (auto axis : {SDL_CONTROLLER_AXIS_TRIGGERLEFT, SDL_CONTROLLER_AXIS_TRIGGERRIGHT})
    counts.buttons += IsMappedStickAxis(controller, axis) ? 1 : 0;
  return counts;
}

// Uses the same numbers as the event path, so a snapshot and the records agree. Button bits are
// only added, so out must arrive cleared. Button 0 and the guide button held together give 1 +
// 4096 = 4097.
void MappedSnapshot(SDL_GameController* c, ControllerSnapshot& out) {
  out.x = ScaleAxis(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTX));
  out.y = ScaleAxis(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTY));
  out.z = ScaleAxis(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTX));
  out.rz = ScaleAxis(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTY));
  std::uint8_t dpad = 0;
  for (int button = 0; button < SDL_CONTROLLER_BUTTON_MAX; ++button) {
    const auto b = static_cast<SDL_GameControllerButton>(button);
    if (SDL_GameControllerGetButton(c, b) == 0) continue;
    dpad |= DpadBit(static_cast<std::uint8_t>(button));
    const int index = MappedButton(static_cast<std::uint8_t>(button));
    if (index >= 0) out.buttons |= 1u << index;
  }
  out.hats[0] = HatDirection(dpad);
  if (SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERLEFT) >= kTriggerHalfWay)
    out.buttons |= 1u << kLeftTriggerButton;
  if (SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERRIGHT) >= kTriggerHalfWay)
    out.buttons |= 1u << kRightTriggerButton;
}

// Takes the controls by their raw numbers up to the limits of the snapshot. SDL's counts are
// negative on error, which simply skips the loop.
void JoystickSnapshot(SDL_Joystick* j, ControllerSnapshot& out) {
  std::int32_t* axes[] = {&out.x, &out.y, &out.z, &out.rz};
  const int axis_count = std::min(SDL_JoystickNumAxes(j), 4);
  for (int i = 0; i < axis_count; ++i) *axes[i] = ScaleAxis(SDL_JoystickGetAxis(j, i));
  const int hat_count = std::min(SDL_JoystickNumHats(j), kControllerHats);
  for (int i = 0; i < hat_count; ++i) out.hats[i] = HatDirection(SDL_JoystickGetHat(j, i));
  const int button_count = std::min(SDL_JoystickNumButtons(j), kControllerButtons);
  for (int i = 0; i < button_count; ++i) {
    // One bit for each button, so kControllerButtons must not exceed the 32 bits of the shifted
    // value.
    if (SDL_JoystickGetButton(j, i) != 0) out.buttons |= 1u << i;
  }
}

// Closing a controller also releases the joystick it opened, so exactly one of the two is closed.
void CloseDevice(OpenDevice& device) {
  if (device.controller != nullptr)
    SDL_GameControllerClose(device.controller);
  else
    SDL_JoystickClose(device.joystick);
}

// Finds the handles made by AttachVirtualController. Real devices and unknown ids give null, so
// the virtual setters cannot act on them.
SDL_Joystick* VirtualHandle(std::uint32_t id) {
  auto it = S().virtual_devices.find(id);
  return it == S().virtual_devices.end() ? nullptr : it->second;
}

}  // namespace

bool InitGameControllers() {
  State& s = S();
  if (s.started) return true;
  // Lets input arrive while the application has no focus. It is set before the subsystem starts so
  // that it holds from the beginning.
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  if (SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER) != 0) return false;
  SDL_AddEventWatch(Collect, nullptr);
  // Set last, so a failed start leaves the module stopped and a later call can try again.
  s.started = true;
  return true;
}

void QuitGameControllers() {
  State& s = S();
  if (!s.started) return;
  // Removed first, so that no further event reaches Collect while the devices are being closed.
  SDL_DelEventWatch(Collect, nullptr);
  {
    std::lock_guard lock(s.mutex);
    for (auto& [id, device] : s.open) CloseDevice(device);
    s.open.clear();
  }
  for (auto& [id, joystick] : s.virtual_devices) {
    // Looked up afresh for each device, because detaching one moves the indices of others, and
    // taken before the handle is closed.
    const int index = DeviceIndexOf(id);
    SDL_JoystickClose(joystick);
    if (index >= 0) SDL_JoystickDetachVirtual(index);
  }
  s.virtual_devices.clear();
  SDL_QuitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER);
  s.started = false;
}

bool AreGameControllersStarted() { return S().started; }

// Lists everything SDL sees now, opened or not, including attached virtual devices. The result is
// empty before a start or when SDL reports an error.
std::vector<ControllerDevice> ListControllers() {
  std::vector<ControllerDevice> devices;
  if (!S().started) return devices;
  for (int i = 0; i < SDL_NumJoysticks(); ++i) {
    ControllerDevice device;
    device.id = IdOf(SDL_JoystickGetDeviceInstanceID(i));
    device.type = TypeOf(SDL_JoystickGetDeviceType(i));
    device.mapped = SDL_IsGameController(i) == SDL_TRUE;
    devices.push_back(device);
  }
  return devices;
}

// Opens through the controller interface when SDL has a mapping and as a plain joystick otherwise;
// that choice decides which events Collect accepts. Returns false if the id is no longer present
// or SDL cannot open it.
bool OpenController(std::uint32_t id, ControllerCounts& counts) {
  State& s = S();
  if (!s.started) return false;
  const int index = DeviceIndexOf(id);
  if (index < 0) return false;
  OpenDevice device;
  if (SDL_IsGameController(index) == SDL_TRUE) {
    device.controller = SDL_GameControllerOpen(index);
    if (device.controller == nullptr) return false;
    device.joystick = SDL_GameControllerGetJoystick(device.controller);
    counts = MappedCounts(device.controller);
  } else {
    device.joystick = SDL_JoystickOpen(index);
    if (device.joystick == nullptr) return false;
    // These are the device's own totals and may be larger than what records and snapshots carry,
    // such as 6 axes where 4 are reported.
    counts.axes = SDL_JoystickNumAxes(device.joystick);
    counts.hats = SDL_JoystickNumHats(device.joystick);
    counts.buttons = SDL_JoystickNumButtons(device.joystick);
  }
  std::lock_guard lock(s.mutex);
  auto [it, added] = s.open.try_emplace(id, device);
  // Opening an id twice keeps the first entry with its queue and closes the extra handle, which
  // SDL counts by reference. The call still succeeds with counts filled in, and a single
  // CloseController ends it.
  if (!added) CloseDevice(device);
  return true;
}

void CloseController(std::uint32_t id) {
  State& s = S();
  std::lock_guard lock(s.mutex);
  auto it = s.open.find(id);
  if (it == s.open.end()) return;
  CloseDevice(it->second);
  // Records still waiting in the queue go with the entry, and later reads of this id return
  // kDetached.
  s.open.erase(it);
}

bool IsControllerAttached(std::uint32_t id) {
  State& s = S();
  std::lock_guard lock(s.mutex);
  auto it = s.open.find(id);
  return it != s.open.end() && SDL_JoystickGetAttached(it->second.joystick) == SDL_TRUE;
}

void UpdateControllers() {
  // Pumping runs Collect, which locks the mutex, so this must be called without it. Queues and
  // snapshots move on when events are pumped.
  if (S().started) SDL_PumpEvents();
}

// Call it until it stops returning kRecord. An id that is not open gives kDetached, and record is
// written for kRecord alone.
ControllerRead ReadControllerRecord(std::uint32_t id, ControllerRecord& record) {
  State& s = S();
  std::lock_guard lock(s.mutex);
  auto it = s.open.find(id);
  if (it == s.open.end()) return ControllerRead::kDetached;
  OpenDevice& device = it->second;
  // Checked before the attachment, so input queued before a device was unplugged is still
  // delivered, and kDetached follows once the queue is empty.
  if (!device.queue.empty()) {
    record = device.queue.front();
    device.queue.pop_front();
    return ControllerRead::kRecord;
  }
  return SDL_JoystickGetAttached(device.joystick) == SDL_TRUE ? ControllerRead::kEmpty
                                                              : ControllerRead::kDetached;
}

// Reads the state SDL holds now and leaves the queue alone, so polling takes no records away. On
// false the caller's snapshot is unchanged.
bool GetControllerSnapshot(std::uint32_t id, ControllerSnapshot& snapshot) {
  State& s = S();
  std::lock_guard lock(s.mutex);
  auto it = s.open.find(id);
  if (it == s.open.end() || SDL_JoystickGetAttached(it->second.joystick) != SDL_TRUE) return false;
  // Clears what the caller passed in, since the helpers add button bits and fill just the axes and
  // hats that the device has.
  snapshot = {};
  if (it->second.controller != nullptr)
    MappedSnapshot(it->second.controller, snapshot);
  else
    JoystickSnapshot(it->second.joystick, snapshot);
  return true;
}

// Creates a device inside SDL whose input takes the same path as a real one. The id it returns
// works with OpenController too, and 0 means failure.
std::uint32_t AttachVirtualController(const VirtualControllerLayout& layout) {
  if (!S().started) return 0;
  SDL_VirtualJoystickDesc desc{};
  desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  desc.type = static_cast<Uint16>(SdlTypeOf(layout.type));
  if (layout.mapped) {
    // A mapped device gets the full pad layout, whatever counts the caller gave, with its d-pad as
    // buttons and no hat. Each mask has one bit for each control: 6 axes would give (1 << 6) - 1 =
    // 63.
    desc.naxes = kPadRightTrigger + 1;
    desc.nbuttons = kPadRight + 1;
    desc.axis_mask = (1u << desc.naxes) - 1;
    desc.button_mask = (1u << desc.nbuttons) - 1;
  } else {
    desc.naxes = static_cast<Uint16>(layout.axes);
    desc.nbuttons = static_cast<Uint16>(layout.buttons);
    desc.nhats = static_cast<Uint16>(layout.hats);
  }
  const int index = SDL_JoystickAttachVirtualEx(&desc);
  if (index < 0) return 0;
  // The setters need an open handle, so one is kept here apart from any that OpenController makes.
  // If it cannot be opened, the device is detached again so that it does not linger in the list.
  SDL_Joystick* joystick = SDL_JoystickOpen(index);
  if (joystick == nullptr) {
    SDL_JoystickDetachVirtual(index);
    return 0;
  }
  const std::uint32_t id = IdOf(SDL_JoystickInstanceID(joystick));
  S().virtual_devices[id] = joystick;
  return id;
}

// SDL applies the new value at its next joystick update, so call UpdateControllers before
// expecting a record or a changed snapshot. The same goes for the button and hat setters.
bool SetVirtualControllerAxis(std::uint32_t id, int axis, std::int16_t value) {
  SDL_Joystick* j = VirtualHandle(id);
  return j != nullptr && SDL_JoystickSetVirtualAxis(j, axis, value) == 0;
}

bool SetVirtualControllerButton(std::uint32_t id, int button, bool down) {
  SDL_Joystick* j = VirtualHandle(id);
  return j != nullptr && SDL_JoystickSetVirtualButton(j, button, down ? 1 : 0) == 0;
}

// directions holds SDL hat bits, such as 3 for up and right together, not the angles that records
// report.
bool SetVirtualControllerHat(std::uint32_t id, int hat, std::uint8_t directions) {
  SDL_Joystick* j = VirtualHandle(id);
  return j != nullptr && SDL_JoystickSetVirtualHat(j, hat, directions) == 0;
}

bool DetachVirtualController(std::uint32_t id) {
  SDL_Joystick* j = VirtualHandle(id);
  if (j == nullptr) return false;
  // Taken while the handle is still open, as detaching needs the index. If the device has already
  // left SDL's list, the handle is still closed and forgotten, but the result is false.
  const int index = DeviceIndexOf(id);
  SDL_JoystickClose(j);
  S().virtual_devices.erase(id);
  return index >= 0 && SDL_JoystickDetachVirtual(index) == 0;
}

}  // namespace kve::platform
