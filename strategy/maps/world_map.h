// A game's strategic map as a graph: numbered nodes at positions and directed links between them,
// each with a cost multiplier that a unit kind may override, and the cheapest route between two
// nodes for a unit kind.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <span>
#include <vector>

namespace kve {

namespace world_map_codes {
inline constexpr std::uint32_t kOk = 0;
inline constexpr std::uint32_t kUnknownMap = 0x80000007;
inline constexpr std::uint32_t kBadMultiplier = 0x80000008;
inline constexpr std::uint32_t kBadNode = 0x8000000A;
inline constexpr std::uint32_t kBadKind = 0x8000000B;
inline constexpr std::uint32_t kBadLink = 0x8000000D;
inline constexpr std::uint32_t kNoRoute = 0x80000011;
}  // namespace world_map_codes

struct WorldMapLink {
  std::int32_t target = 0;
  float multiplier = 1.0f;
  std::map<std::int32_t, float> overrides;  // unit kind to multiplier
};

struct WorldMapNode {
  float position[4] = {0, 0, 0, 0};
  std::map<std::int32_t, WorldMapLink> links;  // by target node
};

class DCWorldMapMngr {
 public:
  DCWorldMapMngr() = default;
  DCWorldMapMngr(DCWorldMapMngr&&) = default;
  DCWorldMapMngr& operator=(DCWorldMapMngr&&) = default;
  virtual ~DCWorldMapMngr() = default;

  // 1 to 1024 nodes; 0 or 2 to 32 kinds. Clears every node and link.
  std::uint32_t InitMap(std::uint32_t node_count, std::uint32_t kind_count);
  // position: four values, or empty for zeros.
  std::uint32_t SetMapNode(std::int32_t index, std::span<const float> position);
  std::uint32_t DeleteMapNode(std::int32_t index);
  std::uint32_t SetMapLink(std::int32_t from, std::int32_t to, float multiplier,
                           const std::map<std::int32_t, float>& overrides);
  std::uint32_t DeleteMapLink(std::int32_t from, std::int32_t to);
  std::uint32_t GetMapNodeCount() const { return node_count_; }
  std::uint32_t GetMapKindCount() const { return kind_count_; }
  // The nodes after from up to and including to.
  std::uint32_t FindMapRoute(std::vector<std::int32_t>& nodes, std::int32_t from, std::int32_t to,
                             std::int32_t kind);

 private:
  struct RouteEntry {
    std::int32_t node = 0;
    std::int32_t previous = 0;
    float cost = 0;
    bool reached = false;
  };
  bool HoldsNode(std::int32_t index) const;
  std::uint32_t RelaxMapNode(std::int32_t node, std::int32_t previous, float cost);

  std::vector<std::unique_ptr<WorldMapNode>> nodes_;
  std::uint32_t node_count_ = 0;
  std::uint32_t kind_count_ = 0;
  std::vector<RouteEntry> route_;
  std::deque<RouteEntry> open_;
};

}  // namespace kve
