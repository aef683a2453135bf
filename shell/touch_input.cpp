/*
 * Turns touch messages into a list of active points and a trail of the first point's positions.
 * OnTouchMessage applies each message to the list, lets the trail follow the front point and
 * counts a press when the list goes from empty to occupied. Gesture messages leave this state
 * alone and are posted as script events at once. InitTouch must have found a touch device first,
 * because the message handlers, RegisterTouch and ResetTouchTrail return 0 without one.
 */
#include "shell/touch_input.h"

#include <cmath>
#include <deque>
#include <list>

#include "interpreter/services/service_hooks.h"
#include "platform/input/touch.h"
#include "shell/cursor_control.h"
#include "shell/main_window.h"
#include "shell/pointer_input.h"
#include "shell/shell_services.h"
#include "shell/virtual_buttons.h"

namespace kve {
namespace {

// Added to a gesture's argument in its first message, above the low 16 bits.
constexpr std::uint32_t kGestureBegin = 0x10000;

// The touch_id is the system's and matches messages to points; record.sequence is numbered here
// and tells successive touches apart.
struct Point {
  std::uint32_t touch_id = 0;
  TouchPoint record;
};

struct Trail {
  std::deque<TouchPoint> nodes;  // newest first
  // With 0 nothing is recorded until ResetTouchTrail sets a capacity.
  std::uint32_t capacity = 0;
  double minimum_distance = 0;
};

struct State {
  bool available = false;
  std::list<Point> points;  // the first is the first touch point
  // Starts again at 0 once no point is left.
  std::uint32_t next_sequence = 0;
  bool was_active = false;
  Trail trail;
};

State& S() {
  static State state;
  return state;
}

void ResetTrail() { S().trail.nodes.clear(); }

// A full trail loses its oldest node, at the back, to make room at the front.
void AddToTrail(const TouchPoint& point) {
  Trail& t = S().trail;
  if (t.capacity == 0) return;
  if (t.nodes.size() >= t.capacity) t.nodes.pop_back();
  t.nodes.push_front(point);
}

// The sequence number decides: the same touch extends the trail, another touch starts it anew, and
// no touch empties it.
void FollowTrail() {
  State& s = S();
  if (s.points.empty()) {
    s.next_sequence = 0;
    ResetTrail();
    return;
  }
  const TouchPoint& first = s.points.front().record;
  Trail& t = s.trail;
  if (t.nodes.empty()) {
    AddToTrail(first);
  } else if (t.nodes.front().sequence == first.sequence) {
    // Measured from the newest kept node, not from the last message, so slow moves add up: with a
    // minimum of 10, positions 4 and 8 away are dropped and 12 is kept.
    const double distance = std::hypot(first.x - t.nodes.front().x, first.y - t.nodes.front().y);
    if (distance >= t.minimum_distance) AddToTrail(first);
  } else {
    ResetTrail();
    AddToTrail(first);
  }
}

// A new touch goes to the end of the list, so the front stays the oldest one still held.
void Apply(const platform::TouchInput& input) {
  State& s = S();
  auto it = s.points.begin();
  while (it != s.points.end() && it->touch_id != input.id) ++it;
  // Handled before the insertion below, so a lift of an unknown touch does not create a point.
  if ((input.flags & platform::kTouchUp) != 0) {
    if (it != s.points.end()) s.points.erase(it);
    return;
  }
  if (it == s.points.end()) {
    Point point;
    point.touch_id = input.id;
    point.record.sequence = s.next_sequence++;
    it = s.points.insert(s.points.end(), point);
  }
  std::int32_t x = input.x;
  std::int32_t y = input.y;
  ClientToEngine(x, y);
  it->record.x = x;
  it->record.y = y;
  it->record.width = it->record.height = 0;  // the system gives no contact size
  it->record.time = GetEngineMilliseconds();
}

}  // namespace

void InitTouch() {
  S().available = platform::IsTouchAvailable();
  SetTouchAvailable(S().available);
}

void ShutdownTouch() {
  State& s = S();
  s.available = false;
  s.points.clear();
  s.next_sequence = 0;
  s.was_active = false;
  s.trail = {};
  SetTouchAvailable(false);
  platform::ResetTouchState();
}

bool IsTouchAvailable() { return S().available; }
bool IsTouching() { return !S().points.empty(); }

std::uint32_t RegisterTouch(bool on) {
  State& s = S();
  if (!s.available) return 0;
  s.points.clear();
  s.next_sequence = 0;
  return platform::RegisterTouchWindow(GetMainWindow(), on) ? 1 : 0;
}

int OnTouchMessage(const platform::WindowMessage& message) {
  State& s = S();
  if (!s.available) return 0;
  const platform::TouchInput input = platform::DecodeTouchMessage(message);
  Apply(input);
  // A lifted first finger hands the trail to the next one at that finger's next move.
  if ((input.flags & platform::kTouchUp) == 0 || s.points.empty()) FollowTrail();
  const bool active = !s.points.empty();
  // Only the change from no touch to some touch counts; a second finger adds no press.
  if (active && !s.was_active) CountPressWithoutDown(kKeyTouch);
  s.was_active = active;
  return 1;
}

int OnGestureMessage(const platform::WindowMessage& message) {
  if (!S().available) return 0;
  const platform::GestureInput gesture = platform::DecodeGestureMessage(message);
  std::int32_t x = gesture.x;
  std::int32_t y = gesture.y;
  ClientToEngine(x, y);
  const std::uint32_t code =
      gesture.kind == platform::GestureKind::kZoom ? kScriptEventZoom : kScriptEventPan;
  // Packs y above x: x = 100 and y = 50 give 50 * 65536 + 100 = 3276900. The inner cast keeps a
  // negative y from filling the upper 32 bits.
  const std::uint64_t a = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(y)) << 16) |
                          static_cast<std::uint32_t>(x);
  Services().PostScriptEvent(code, a, gesture.argument + (gesture.begin ? kGestureBegin : 0));
  return 1;
}

std::vector<TouchPoint> GetTouchPoints() {
  std::vector<TouchPoint> out;
  for (const Point& point : S().points) out.push_back(point.record);
  return out;
}

int GetFirstTouchPoint(std::int32_t& x, std::int32_t& y) {
  if (S().points.empty()) return 0;
  x = S().points.front().record.x;
  y = S().points.front().record.y;
  return 1;
}

// A refused call leaves the old trail and its settings in place.
std::uint32_t ResetTouchTrail(std::uint32_t capacity, double minimum_distance) {
  if (!S().available || capacity > kMaxTouchTrailPoints) return 0;
  Trail& t = S().trail;
  t.nodes.clear();
  t.capacity = capacity;
  t.minimum_distance = minimum_distance;
  return 1;
}

// Newest first, from index start; a start past the end gives an empty list. Each distance reaches
// to the next older node, so (30, 40) after (0, 0) has 50, and the oldest node keeps its default.
std::vector<TouchTrailPoint> GetTouchTrail(std::uint32_t start, std::uint32_t count) {
  const std::deque<TouchPoint>& nodes = S().trail.nodes;
  std::vector<TouchTrailPoint> out;
  for (std::size_t i = start; i < nodes.size() && out.size() < count; ++i) {
    TouchTrailPoint p;
    p.x = nodes[i].x;
    p.y = nodes[i].y;
    if (i + 1 < nodes.size())
      p.distance = static_cast<std::int32_t>(
          std::hypot(nodes[i].x - nodes[i + 1].x, nodes[i].y - nodes[i + 1].y));
    out.push_back(p);
  }
  return out;
}

}  // namespace kve
