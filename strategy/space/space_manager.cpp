/*
 * Keeps a table of spheres in 3D space, addressed by index, and answers which of them lie near a
 * point, stand in the way of a move or lie in which direction. Each object also has a parent and
 * children for two kinds of link, stored on both sides, so attaching, detaching and deleting must
 * update both. Coordinates are rounded on entry and results leave as 16.16 words. The sweep
 * queries go through SweepFrom and Blockers to Blocks, which compares end points first and the
 * path between them second.
 */
#include "strategy/space/space_manager.h"

#include <algorithm>
#include <cmath>

#include "foundation/numeric/rounding.h"

namespace kve {

using namespace space_codes;

namespace {

// Stands for no parent, for a free place in a child list and, in a record, for a target that is
// not an object.
constexpr std::uint32_t kNone = 0xFFFFFFFF;
constexpr std::uint32_t kMaxIndex = 4096;
constexpr float kCoordinateTolerance = 1.0f / 16384.0f;

// Stored positions and query points get the same rounding, so a target given with an object's own
// coordinates equals its stored position, which Blockers relies on.
float Incoming(float v) { return RoundWithinTolerance(v, kCoordinateTolerance); }

// A mask without group bits means all eight groups: 0x100 gives 0xFF, 0x102 gives 0x02.
std::uint32_t Groups(std::uint32_t mask) { return (mask & 0xFF) == 0 ? 0xFF : mask & 0xFF; }

// The object must share a group with the mask. One without class bits (0x100, 0x200) is then taken
// whatever classes the mask names; one with class bits needs a class in common, so flags 0x301
// pass a mask of 0x200 and flags 0x101 do not.
bool NearQueryTakes(const SpaceObject& o, std::uint32_t mask) {
  if ((o.flags & Groups(mask)) == 0) return false;
  const bool class8 = (o.flags & 0x100) != 0;
  const bool class9 = (o.flags & 0x200) != 0;
  if (class8) return (mask & 0x100) != 0 || (class9 && (mask & 0x200) != 0);
  if (class9) return (mask & 0x200) != 0;
  return true;
}

// Stricter than NearQueryTakes for objects without class bits: they are taken only when the mask
// names no class either. Flags 0x01 with mask 0x101 pass the near query but not this one.
bool SweepTakes(const SpaceObject& o, std::uint32_t mask) {
  if ((o.flags & Groups(mask)) == 0) return false;
  const bool object_has = (o.flags & 0x300) != 0;
  const bool mask_has = (mask & 0x300) != 0;
  return ((o.flags & 0x100) != 0 && (mask & 0x100) != 0) ||
         ((o.flags & 0x200) != 0 && (mask & 0x200) != 0) || (!object_has && !mask_has);
}

// Left squared, so callers compare it with a squared reach and need no square root.
float SquaredDistance3(const Float4& a, const Float4& b) {
  const float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
  return dx * dx + dy * dy + dz * dz;
}

struct Point2 {
  float x, y;
};

float Distance2(Point2 a, Point2 b) { return std::hypot(a.x - b.x, a.y - b.y); }

// Whether an object of radius rc centred at c touches the band that a sphere of radius r sweeps
// from a to b in one projection.
bool TouchesBand(Point2 a, Point2 b, Point2 c, float r, float rc) {
  const float length = Distance2(a, b);
  // A move along the axis that this projection drops shrinks to a point here. The test is then
  // circle against circle, and the division by length below is avoided.
  if (length == 0) return Distance2(a, c) < r + rc;
  // u points along the sweep and n across it, so along and across place c in the band's own frame:
  // for a = (0, 0), b = (10, 0) and c = (4, 3) they are 4 and 3.
  const Point2 u{(b.x - a.x) / length, (b.y - a.y) / length};
  const Point2 n{-u.y, u.x};
  const float along = (c.x - a.x) * u.x + (c.y - a.y) * u.y;
  const float across = (c.x - a.x) * n.x + (c.y - a.y) * n.y;
  const bool inside = along > 0 && along < length;
  float side_distance[2];
  for (int s = 0; s < 2; ++s) {
    const float offset = s == 0 ? r : -r;
    if (inside) {
      // Beside the band, the distance to each edge line is measured; an edge closer than rc cuts
      // the object's circle.
      side_distance[s] = std::fabs(across - offset);
      if (side_distance[s] < rc) return true;
    } else {
      // Before the start or past the end, the nearer end corner of each edge is measured instead
      // of the edge line.
      const Point2 start{a.x + n.x * offset, a.y + n.y * offset};
      const Point2 end{b.x + n.x * offset, b.y + n.y * offset};
      side_distance[s] = std::min(Distance2(c, start), Distance2(c, end));
    }
  }
  // Beside the band, both distances lie below 2r exactly when the centre is between the edges.
  // This finds a small object that touches neither edge: with r = 2, across = 1 and rc = 1 the
  // distances are 1 and 3, both below 4.
  return side_distance[0] < 2 * r && side_distance[1] < 2 * r;
}

// The first three components are the direction and the fourth is the distance.
SpaceRecord Record(std::uint32_t index, const Float4& direction) {
  return {index, SnapFixed(direction[0]), SnapFixed(direction[1]), SnapFixed(direction[2]),
          SnapFixed(direction[3])};
}

float FromFixed(std::uint32_t v) {
  return static_cast<float>(static_cast<std::int32_t>(v)) / 65536.0f;
}

}  // namespace

// Converts to 16.16 and pulls values within 1/1024 of a whole number onto it: 2.0005 becomes
// 0x20021, whose fraction 0x21 is below 0x40, and ends as 0x20000. Fractions of exactly 0x40 or
// 0xFFC0 are kept.
std::uint32_t SnapFixed(float f) {
  const std::int64_t v =
      static_cast<std::int64_t>(std::nearbyint(static_cast<double>(f) * 65536.0));
  // Clearing the low bits rounds towards minus infinity, so the fraction is never negative. For
  // -0.0005 the value is -33, whole is -65536 and the fraction 0xFFDF, which rounds up to 0.
  const std::int64_t whole = v & ~std::int64_t{0xFFFF};
  const std::int64_t fraction = v - whole;
  std::int64_t result = v;
  if (fraction < 0x40) {
    result = whole;
  } else if (fraction > 0xFFC0) {
    result = whole + 0x10000;
  }
  // Keeps the low 32 bits, so a value outside the signed 16.16 range wraps.
  return static_cast<std::uint32_t>(result);
}

// The doubling in CreateObject starts from this size, so it must not be zero or that loop would
// never end.
DCTELgclSpcMngr::DCTELgclSpcMngr() : objects_(64) {}

DCTELgclSpcMngr::~DCTELgclSpcMngr() = default;

bool DCTELgclSpcMngr::InUse(std::uint32_t index) const {
  return index < objects_.size() && objects_[index].in_use != 0;
}

std::uint32_t DCTELgclSpcMngr::CreateObject(std::uint32_t index, const ObjectSpec& spec) {
  if (index >= kMaxIndex) return kBadIndex;
  if (index >= objects_.size()) {
    // Doubles until the index fits: index 200 takes a table of 64 to 256. The limit on the index
    // keeps this growth at 4096 at most.
    std::size_t capacity = objects_.size();
    while (capacity <= index) capacity *= 2;
    objects_.resize(capacity);
  }
  // The values are checked before the old object is deleted, so a refused spec leaves the object
  // at that index as it was.
  if (spec.radius < 1.0f) return kBadValue;
  if ((spec.flags & 0xFF) == 0) return kNoGroup;
  // Over an index in use the old object goes first, links and all.
  if (InUse(index)) DeleteObject(index);
  SpaceObject& o = objects_[index];
  o = SpaceObject{};
  o.in_use = 1;
  o.radius = spec.radius;
  o.speed = spec.speed;
  o.sense_radius = spec.sense_radius;
  o.flags = spec.flags;
  o.level = spec.level;
  o.position = {Incoming(spec.x), Incoming(spec.y), Incoming(spec.z), 0};
  // Comes after the speed is stored, because the velocity is computed from it. The returned code
  // is not used: with a zero direction the object is still created and keeps the heading and
  // velocity of a fresh record.
  SetObjectDirection(index, spec.dx, spec.dy, spec.dz);
  return kOk;
}

// Clears both sides of the link. The place in the parent's list is marked free rather than erased,
// so AttachObject can use it again.
void DCTELgclSpcMngr::Detach(std::uint32_t index, std::uint32_t kind) {
  SpaceLink& link = objects_[index].links[kind];
  if (link.parent == kNone) return;
  if (link.parent < objects_.size()) {
    for (std::uint32_t& child : objects_[link.parent].links[kind].children) {
      if (child == index) child = kNone;
    }
  }
  link.parent = kNone;
}

std::uint32_t DCTELgclSpcMngr::DeleteObject(std::uint32_t index) {
  if (!InUse(index)) return kBadIndex;
  // For each kind the object leaves its parent and its children lose theirs. This must precede the
  // reset, which wipes the lists, or other objects would keep links to an index that may be used
  // again.
  for (std::uint32_t kind = 0; kind < 2; ++kind) {
    Detach(index, kind);
    for (const std::uint32_t child : objects_[index].links[kind].children) {
      if (child != kNone && child < objects_.size()) objects_[child].links[kind].parent = kNone;
    }
  }
  objects_[index] = SpaceObject{};
  return kOk;
}

std::uint32_t DCTELgclSpcMngr::SetObjectPosition(std::uint32_t index, float x, float y, float z) {
  if (!InUse(index)) return kBadIndex;
  objects_[index].position = {Incoming(x), Incoming(y), Incoming(z), 0};
  return kOk;
}

std::uint32_t DCTELgclSpcMngr::GetObjectPosition(Float4& out, std::uint32_t index) const {
  if (!InUse(index)) return kBadIndex;
  out = objects_[index].position;
  return kOk;
}

std::uint32_t DCTELgclSpcMngr::GetObjectDirection(Float4& out, std::uint32_t index) const {
  if (!InUse(index)) return kBadIndex;
  out = objects_[index].heading;
  return kOk;
}

std::uint32_t DCTELgclSpcMngr::SetObjectDirection(std::uint32_t index, float dx, float dy,
                                                  float dz) {
  if (!InUse(index)) return kBadIndex;
  const Float4 v{Incoming(dx), Incoming(dy), Incoming(dz), 0};
  // A zero vector has no direction to normalise. The check follows the rounding, so it sees the
  // values that are really used.
  if (v[0] == 0 && v[1] == 0 && v[2] == 0) return kBadValue;
  const Float4 unit = DirectionAndDistance3(Float4{0, 0, 0, 0}, v);
  SpaceObject& o = objects_[index];
  o.heading = {unit[0], unit[1], unit[2], 0};
  // The velocity uses the speed held at this moment.
  o.velocity = {unit[0] * o.speed, unit[1] * o.speed, unit[2] * o.speed, 0};
  return kOk;
}

std::uint32_t DCTELgclSpcMngr::GetObjectAttribute(std::uint32_t& value, std::uint32_t index,
                                                  std::uint32_t attribute) const {
  if (!InUse(index)) return kBadIndex;
  const SpaceObject& o = objects_[index];
  // Indexed by attribute number; the zeros at 3 and 4 only fill the places of flags and level,
  // which are returned as plain integers. The others leave as 16.16, so a radius of 2.5 reads as
  // 0x28000.
  const float floats[] = {o.radius, o.speed, o.sense_radius, 0, 0, o.influence_radius, o.weight};
  switch (attribute) {
    case 3:
      value = o.flags;
      return kOk;
    case 4:
      value = static_cast<std::uint32_t>(o.level);
      return kOk;
    default:
      if (attribute > 6) return kBadValue;
      value = SnapFixed(floats[attribute]);
      return kOk;
  }
}

std::uint32_t DCTELgclSpcMngr::SetObjectAttribute(std::uint32_t index, std::uint32_t attribute,
                                                  std::uint32_t value) {
  if (!InUse(index)) return kBadIndex;
  if (attribute > 6) return kBadValue;
  SpaceObject& o = objects_[index];
  // The same numbering as in GetObjectAttribute. The null places are never dereferenced, because 3
  // and 4 are handled first and numbers above 6 are refused.
  float* const floats[] = {&o.radius,           &o.speed, &o.sense_radius, nullptr, nullptr,
                           &o.influence_radius, &o.weight};
  if (attribute == 3) {
    o.flags = value;
  } else if (attribute == 4) {
    o.level = static_cast<std::int32_t>(value);
  } else {
    *floats[attribute] = FromFixed(value);
  }
  return kOk;
}

std::uint32_t DCTELgclSpcMngr::AttachObject(std::uint32_t index, std::uint32_t kind,
                                            std::uint32_t parent) {
  if (!InUse(index)) return kBadIndex;
  if (kind > 1) return kBadLinkKind;
  if (parent == kNone) {
    Detach(index, kind);
    return kOk;
  }
  // Checked before Detach, so a refused parent leaves the present link in place.
  if (parent == index || !InUse(parent)) return kBadValue;
  Detach(index, kind);
  std::vector<std::uint32_t>& children = objects_[parent].links[kind].children;
  auto free_entry = std::find(children.begin(), children.end(), kNone);
  if (free_entry == children.end()) {
    const std::size_t used = children.size();
    // A full list starts at 64 places and then doubles. resize may move the elements, so the
    // iterator is made again from the old size, which is the first new place.
    children.resize(used == 0 ? 64 : used * 2, kNone);
    free_entry = children.begin() + static_cast<std::ptrdiff_t>(used);
  }
  *free_entry = index;
  objects_[index].links[kind].parent = parent;
  return kOk;
}

std::uint32_t DCTELgclSpcMngr::GetObjectParent(std::uint32_t& parent, std::uint32_t index,
                                               std::uint32_t kind) const {
  if (!InUse(index)) return kBadIndex;
  if (kind > 1) return kBadLinkKind;
  parent = objects_[index].links[kind].parent;
  return kOk;
}

std::uint32_t DCTELgclSpcMngr::ListObjectChildren(std::vector<std::uint32_t>& out,
                                                  std::uint32_t index, std::uint32_t kind) const {
  if (!InUse(index)) return kBadIndex;
  if (kind > 1) return kBadLinkKind;
  out.clear();
  for (const std::uint32_t child : objects_[index].links[kind].children) {
    // Free places are skipped, so the order is that of the list places, not necessarily that of
    // attachment.
    if (child != kNone) out.push_back(child);
  }
  return kOk;
}

std::uint32_t DCTELgclSpcMngr::ObjectsNearPoint(std::vector<std::uint32_t>& out, float x, float y,
                                                float z, float radius, std::uint32_t self,
                                                std::uint32_t mask) const {
  const Float4 point{Incoming(x), Incoming(y), Incoming(z), 0};
  out.clear();
  for (std::uint32_t i = 0; i < objects_.size(); ++i) {
    const SpaceObject& o = objects_[i];
    if (o.in_use == 0 || i == self || !NearQueryTakes(o, mask)) continue;
    const float reach = o.radius + radius;
    // Strictly greater, so spheres that only touch are left out: radii 3 and 2 at distance 5
    // compare 25 with 25.
    if (reach * reach > SquaredDistance3(o.position, point)) out.push_back(i);
  }
  return kOk;
}

std::uint32_t DCTELgclSpcMngr::ObjectsNearNextPosition(std::vector<std::uint32_t>& out,
                                                       std::uint32_t index,
                                                       std::uint32_t mask) const {
  if (!InUse(index)) return kBadIndex;
  const SpaceObject& o = objects_[index];
  // Looks one velocity step ahead with the object's own sense radius, and passes its index as self
  // so that it does not find itself.
  return ObjectsNearPoint(out, o.position[0] + o.velocity[0], o.position[1] + o.velocity[1],
                          o.position[2] + o.velocity[2], o.sense_radius, index, mask);
}

bool DCTELgclSpcMngr::Blocks(const Sweep& s, const SpaceObject& c) const {
  const float reach = s.radius + c.radius;
  const bool end_inside = SquaredDistance3(s.to, c.position) < reach * reach;
  const bool start_inside = SquaredDistance3(s.from, c.position) < reach * reach;
  // An object overlapping the end point blocks, unless the move also began inside it and the mover
  // has the higher level: level 2 may stay within level 1, while equal levels block.
  if (end_inside) return !(start_inside && s.level > c.level);
  // Moving out of an object is allowed, and with a zero path_flag only the end point counts.
  if (start_inside || s.path_flag == 0) return false;
  const Float4& a = s.from;
  const Float4& b = s.to;
  const Float4& p = c.position;
  // The path is tested in the xy and the xz projection, and both must touch.
  return TouchesBand({a[0], a[1]}, {b[0], b[1]}, {p[0], p[1]}, s.radius, c.radius) &&
         TouchesBand({a[0], a[2]}, {b[0], b[2]}, {p[0], p[2]}, s.radius, c.radius);
}

std::vector<std::uint32_t> DCTELgclSpcMngr::Blockers(const Sweep& s, bool stop_at_first) const {
  std::vector<std::uint32_t> found;
  // A move that goes nowhere is blocked by nothing, even where objects overlap.
  if (s.from[0] == s.to[0] && s.from[1] == s.to[1] && s.from[2] == s.to[2]) return found;
  for (std::uint32_t i = 0; i < objects_.size(); ++i) {
    const SpaceObject& c = objects_[i];
    if (c.in_use == 0 || i == s.self || !SweepTakes(c, s.mask) || !Blocks(s, c)) continue;
    found.push_back(i);
    if (stop_at_first) break;
  }
  return found;
}

std::vector<std::uint32_t> DCTELgclSpcMngr::SweepFrom(std::uint32_t index, float x, float y,
                                                      float z, std::uint32_t mask,
                                                      std::uint32_t path_flag,
                                                      bool stop_at_first) const {
  // Indexes without a check, so callers must have tested InUse first.
  const SpaceObject& o = objects_[index];
  const Float4 to{Incoming(x), Incoming(y), Incoming(z), 0};
  return Blockers({o.position, to, o.radius, o.level, index, mask, path_flag}, stop_at_first);
}

std::uint32_t DCTELgclSpcMngr::SweepToPoint(std::vector<std::uint32_t>& out, std::uint32_t index,
                                            float x, float y, float z, std::uint32_t mask,
                                            std::uint32_t path_flag) const {
  if (!InUse(index)) return kBadIndex;
  out = SweepFrom(index, x, y, z, mask, path_flag, false);
  return kOk;
}

std::uint32_t DCTELgclSpcMngr::IsPathClear(std::uint32_t index, float x, float y, float z,
                                           std::uint32_t mask, std::uint32_t path_flag) const {
  if (!InUse(index)) return kBadIndex;
  // One blocker settles the answer, so the search stops at the first.
  return SweepFrom(index, x, y, z, mask, path_flag, true).empty() ? kOk : kBlocked;
}

std::uint32_t DCTELgclSpcMngr::ListObjectsByDistance(std::vector<SpaceRecord>& out,
                                                     std::uint32_t index,
                                                     std::uint32_t mask) const {
  if (!InUse(index)) return kBadIndex;
  struct Found {
    float distance;
    SpaceRecord record;
  };
  std::vector<Found> found;
  for (std::uint32_t i = 0; i < objects_.size(); ++i) {
    const SpaceObject& o = objects_[i];
    // Only the groups are compared; the class bits of object and mask play no part here.
    if (o.in_use == 0 || i == index || (o.flags & Groups(mask)) == 0) continue;
    const Float4 d = DirectionAndDistance3(objects_[index].position, o.position);
    found.push_back({d[3], Record(i, d)});
  }
  // Sorts by the unrounded distance; objects equally far away stay in index order.
  std::stable_sort(found.begin(), found.end(),
                   [](const Found& a, const Found& b) { return a.distance < b.distance; });
  out.clear();
  for (const Found& f : found) out.push_back(f.record);
  return kOk;
}

std::uint32_t DCTELgclSpcMngr::DirectionBetweenObjects(SpaceRecord& out, std::uint32_t from,
                                                       std::uint32_t to) const {
  if (!InUse(from)) return kBadIndex;
  // A different code from the line above tells the caller which of the two objects is unknown.
  if (!InUse(to)) return kBadValue;
  out = Record(to, DirectionAndDistance3(objects_[from].position, objects_[to].position));
  return kOk;
}

std::uint32_t DCTELgclSpcMngr::DirectionToPoint(SpaceRecord& out, std::uint32_t index, float x,
                                                float y, float z) const {
  if (!InUse(index)) return kBadIndex;
  const Float4 point{Incoming(x), Incoming(y), Incoming(z), 0};
  out = Record(kNone, DirectionAndDistance3(objects_[index].position, point));
  return kOk;
}

}  // namespace kve
