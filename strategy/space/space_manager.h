// Numbered spherical objects moving freely in 3-D space: positions, headings, speeds, group and
// visibility flags and parent-child links, with neighbourhood queries, straight-move sweeps, a
// collision-free route search on a half-step lattice and the point where object weight crowds.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "foundation/numeric/vector_math.h"

namespace kve {

namespace space_codes {
inline constexpr std::uint32_t kOk = 0;
inline constexpr std::uint32_t kUnknownSpace = 0xA0000000;
inline constexpr std::uint32_t kBadIndex = 0xA0000001;
inline constexpr std::uint32_t kBadValue = 0xA0000002;
inline constexpr std::uint32_t kNoGroup = 0xA0000003;
inline constexpr std::uint32_t kBlocked = 0xA0000004;
inline constexpr std::uint32_t kBadLinkKind = 0xA0000005;
inline constexpr std::uint32_t kNoRoute = 0xA0000006;
inline constexpr std::uint32_t kReservedNotZero = 0xA0000007;
inline constexpr std::uint32_t kZeroCellSize = 0xA0000008;
inline constexpr std::uint32_t kEmptyGrid = 0xA0000009;
inline constexpr std::uint32_t kBadSubGrid = 0xA000000A;
inline constexpr std::uint32_t kNothingFound = 0xA000000B;
}  // namespace space_codes

// A float as a script's 16.16 value, rounded to nearest (ties to even); values within 1/1024 of
// a whole number come out whole.
std::uint32_t SnapFixed(float f);

struct SpaceLink {
  std::uint32_t parent = 0xFFFFFFFF;
  std::vector<std::uint32_t> children;  // free entries 0xFFFFFFFF
};

struct SpaceObject {
  std::uint32_t in_use = 0;
  float radius = 0, speed = 0, sense_radius = 0;
  std::uint32_t flags = 0;  // bits 0-7 groups, bits 8 and 9 visibility classes
  std::int32_t level = 0;
  float influence_radius = 0, weight = 0;
  SpaceLink links[2];
  Float4 position{}, heading{}, velocity{};
};

// {index (or -1), dx, dy, dz, distance}, all but the index as snapped 16.16.
using SpaceRecord = std::array<std::uint32_t, 5>;

struct ObjectSpec {
  float x, y, z, dx, dy, dz, radius, speed, sense_radius;
  std::uint32_t flags;
  std::int32_t level;
};

struct PathRequest {
  std::uint32_t mover, target;
  float extent, step;
  std::uint32_t mask, path_flag, direction_set, parallel;
};

struct DensityRequest {
  float cell_size;
  std::uint32_t columns, rows, sub_grid, reserved, self, mask;
};

class DCTELgclSpcMngr {
 public:
  DCTELgclSpcMngr();
  virtual ~DCTELgclSpcMngr();
  DCTELgclSpcMngr(const DCTELgclSpcMngr&) = delete;
  DCTELgclSpcMngr& operator=(const DCTELgclSpcMngr&) = delete;

  std::uint32_t CreateObject(std::uint32_t index, const ObjectSpec& spec);
  std::uint32_t DeleteObject(std::uint32_t index);
  std::uint32_t SetObjectPosition(std::uint32_t index, float x, float y, float z);
  std::uint32_t GetObjectPosition(Float4& out, std::uint32_t index) const;
  std::uint32_t GetObjectDirection(Float4& out, std::uint32_t index) const;
  std::uint32_t SetObjectDirection(std::uint32_t index, float dx, float dy, float dz);
  // Attributes 3 (flags) and 4 (level) as whole numbers, the others as 16.16.
  std::uint32_t GetObjectAttribute(std::uint32_t& value, std::uint32_t index,
                                   std::uint32_t attribute) const;
  std::uint32_t SetObjectAttribute(std::uint32_t index, std::uint32_t attribute,
                                   std::uint32_t value);
  // parent 0xFFFFFFFF detaches.
  std::uint32_t AttachObject(std::uint32_t index, std::uint32_t kind, std::uint32_t parent);
  std::uint32_t GetObjectParent(std::uint32_t& parent, std::uint32_t index,
                                std::uint32_t kind) const;
  std::uint32_t ListObjectChildren(std::vector<std::uint32_t>& out, std::uint32_t index,
                                   std::uint32_t kind) const;
  std::uint32_t ObjectsNearPoint(std::vector<std::uint32_t>& out, float x, float y, float z,
                                 float radius, std::uint32_t self, std::uint32_t mask) const;
  std::uint32_t ObjectsNearNextPosition(std::vector<std::uint32_t>& out, std::uint32_t index,
                                        std::uint32_t mask) const;
  std::uint32_t SweepToPoint(std::vector<std::uint32_t>& out, std::uint32_t index, float x, float y,
                             float z, std::uint32_t mask, std::uint32_t path_flag) const;
  std::uint32_t IsPathClear(std::uint32_t index, float x, float y, float z, std::uint32_t mask,
                            std::uint32_t path_flag) const;
  std::uint32_t ListObjectsByDistance(std::vector<SpaceRecord>& out, std::uint32_t index,
                                      std::uint32_t mask) const;
  std::uint32_t DirectionBetweenObjects(SpaceRecord& out, std::uint32_t from,
                                        std::uint32_t to) const;
  std::uint32_t DirectionToPoint(SpaceRecord& out, std::uint32_t index, float x, float y,
                                 float z) const;
  // points: {x, y, z, step length} as snapped 16.16, from the first step to the goal.
  std::uint32_t PlanPath(std::vector<std::array<std::uint32_t, 4>>& points,
                         const PathRequest& request);
  // out: {x, y} as snapped 16.16.
  std::uint32_t FindDensestPoint(std::array<std::uint32_t, 2>& out,
                                 const DensityRequest& request) const;

  std::uint32_t capacity() const { return static_cast<std::uint32_t>(objects_.size()); }

 private:
  struct Sweep {
    Float4 from, to;
    float radius;
    std::int32_t level;
    std::uint32_t self, mask, path_flag;
  };
  bool InUse(std::uint32_t index) const;
  void Detach(std::uint32_t index, std::uint32_t kind);
  // The blocking objects in index order; with stop_at_first only the first.
  std::vector<std::uint32_t> Blockers(const Sweep& sweep, bool stop_at_first) const;
  bool Blocks(const Sweep& sweep, const SpaceObject& c) const;
  // The sweep of object index, in use, from its position to the point.
  std::vector<std::uint32_t> SweepFrom(std::uint32_t index, float x, float y, float z,
                                       std::uint32_t mask, std::uint32_t path_flag,
                                       bool stop_at_first) const;

  std::vector<SpaceObject> objects_;
};

}  // namespace kve
