/*
 * Keeps a directed graph of positioned nodes and searches it for the cheapest route. InitMap sizes
 * the node table, SetMapNode and SetMapLink fill it, and FindMapRoute spreads costs outward from
 * the start, with RelaxMapNode recording each improvement. Every editing call checks its arguments
 * before it writes, so a refused call leaves the map as it was. The search keeps its state in
 * route_ and open_, so one manager can't run two searches at once.
 */
#include "strategy/maps/world_map.h"

#include <cmath>

namespace kve {

using namespace world_map_codes;

std::uint32_t DCWorldMapMngr::InitMap(std::uint32_t node_count, std::uint32_t kind_count) {
  if (node_count < 1 || node_count > 1024) return kBadNode;
  if (kind_count == 1 || kind_count > 32) return kBadMultiplier;
  nodes_.clear();
  nodes_.resize(node_count);
  node_count_ = node_count;
  kind_count_ = kind_count;
  return kOk;
}

bool DCWorldMapMngr::HoldsNode(std::int32_t index) const {
  return index >= 0 && static_cast<std::size_t>(index) < nodes_.size() && nodes_[index] != nullptr;
}

std::uint32_t DCWorldMapMngr::SetMapNode(std::int32_t index, std::span<const float> position) {
  if (index < 0 || static_cast<std::size_t>(index) >= nodes_.size()) return kBadNode;
  auto node = std::make_unique<WorldMapNode>();
  for (std::size_t i = 0; i < 4 && i < position.size(); ++i) node->position[i] = position[i];
  // Replacing a node drops its outgoing links; links from other nodes to this index stay and lead
  // to the new node.
  nodes_[index] = std::move(node);
  return kOk;
}

std::uint32_t DCWorldMapMngr::DeleteMapNode(std::int32_t index) {
  if (!HoldsNode(index)) return kBadNode;
  nodes_[index].reset();
  return kOk;
}

std::uint32_t DCWorldMapMngr::SetMapLink(std::int32_t from, std::int32_t to, float multiplier,
                                         const std::map<std::int32_t, float>& overrides) {
  if (!HoldsNode(from)) return kBadNode;
  if (to < 0 || static_cast<std::size_t>(to) >= nodes_.size()) return kBadLink;
  // The negated test refuses NaN too. Positive multipliers keep a cycle from lowering a cost,
  // which FindMapRoute needs in order to end.
  if (!(multiplier > 0)) return kBadMultiplier;
  for (const auto& [kind, value] : overrides) {
    if (kind < 0 || static_cast<std::uint32_t>(kind) >= kind_count_) return kBadKind;
    if (!(value > 0)) return kBadMultiplier;
  }
  WorldMapLink& link = nodes_[from]->links[to];
  link.target = to;
  link.multiplier = multiplier;
  link.overrides = overrides;
  return kOk;
}

std::uint32_t DCWorldMapMngr::DeleteMapLink(std::int32_t from, std::int32_t to) {
  if (!HoldsNode(from)) return kBadNode;
  if (nodes_[from]->links.erase(to) == 0) return kBadLink;
  return kOk;
}

std::uint32_t DCWorldMapMngr::RelaxMapNode(std::int32_t node, std::int32_t previous, float cost) {
  if (!HoldsNode(node)) return kBadLink;
  RouteEntry& stored = route_[node];
  // An equal cost is no improvement, so links of length 0 end and the first route found among
  // equal ones stays.
  if (stored.reached && !(stored.cost > cost)) return kNoRoute;
  stored = {node, previous, cost, true};
  open_.push_back(stored);
  return kOk;
}

std::uint32_t DCWorldMapMngr::FindMapRoute(std::vector<std::int32_t>& nodes, std::int32_t from,
                                           std::int32_t to, std::int32_t kind) {
  if (!HoldsNode(from)) return kBadNode;
  route_.assign(nodes_.size(), RouteEntry{});
  open_.clear();
  RelaxMapNode(from, -1, 0);
  while (!open_.empty()) {
    // The queue isn't ordered by cost: a node is queued again whenever a cheaper path to it turns
    // up, so the search runs until the queue is empty and doesn't stop on first reaching to.
    const RouteEntry e = open_.front();
    const WorldMapNode& n = *nodes_[e.node];
    for (const auto& [target, link] : n.links) {
      // A link may point to an index whose node was deleted or never set.
      if (!HoldsNode(target)) continue;
      const auto override_it = link.overrides.find(kind);
      const float multiplier =
          override_it != link.overrides.end() ? override_it->second : link.multiplier;
      const float* a = n.position;
      const float* b = nodes_[target]->position;
      const float dx = b[0] - a[0], dy = b[1] - a[1], dz = b[2] - a[2], dw = b[3] - a[3];
      const float length = std::sqrt(dx * dx + dy * dy + dz * dz + dw * dw);
      // With nodes at (0,0,0,0) and (3,4,0,0) the length is 5; a multiplier of 2 and 7 already
      // spent give 17.
      RelaxMapNode(target, e.node, multiplier * length + e.cost);
    }
    open_.pop_front();
  }
  // A route from a node to itself counts as no route, and nodes is left unwritten.
  const bool reached =
      to >= 0 && static_cast<std::size_t>(to) < route_.size() && route_[to].reached && to != from;
  if (!reached) {
    route_.clear();
    return kNoRoute;
  }
  std::deque<std::int32_t> walk;
  for (std::int32_t at = to; at != from && walk.size() < route_.size(); at = route_[at].previous) {
    walk.push_front(at);
  }
  nodes.assign(walk.begin(), walk.end());
  route_.clear();
  return kOk;
}

}  // namespace kve
