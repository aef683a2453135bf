// The world-map registry and its services. World maps live in an engine-wide object, so they
// outlive the evaluation services' shutdown and engine resets. They have no lock: main thread
// only. Unknown ids answer 0x80000007; the other answers are the maps' own untranslated codes.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <vector>

#include "strategy/maps/world_map.h"

namespace kve {

class EngineObjects;

struct WorldMapRegistry {
  std::map<std::uint32_t, DCWorldMapMngr> maps;
  std::uint32_t last_id = 0;
};

// Registers the world-map registry's engine-wide place.
void RegisterStrategyEngineObjects(EngineObjects& objects);

// The map is registered and the id written before it is sized, so a failed sizing leaves an
// empty map registered.
std::uint32_t CreateWorldMap(std::uint32_t& id, std::uint32_t node_count, std::uint32_t kind_count);
std::uint32_t DeleteWorldMap(std::uint32_t id);
DCWorldMapMngr* FindWorldMap(std::uint32_t id);
// position: four 16.16 values, or empty for zeros.
std::uint32_t SetWorldMapNode(std::uint32_t id, std::int32_t node,
                              std::span<const std::uint32_t> position);
std::uint32_t DeleteWorldMapNode(std::uint32_t id, std::int32_t node);
// cost: 16.16; each override word holds the unit kind in bits 0-7 and an 8.16 multiplier in bits
// 8-31; a later word for a kind replaces an earlier one.
std::uint32_t SetWorldMapLink(std::uint32_t id, std::int32_t from, std::int32_t to,
                              std::uint32_t cost, std::span<const std::uint32_t> overrides);
std::uint32_t DeleteWorldMapLink(std::uint32_t id, std::int32_t from, std::int32_t to);
// On success the route's nodes after from, up to and including to.
std::uint32_t FindWorldMapRoute(std::vector<std::uint32_t>& nodes, std::uint32_t id,
                                std::int32_t from, std::int32_t to, std::int32_t kind);
// Sizes the map again with its own counts, which removes every node and link.
std::uint32_t ClearWorldMap(std::uint32_t id);

}  // namespace kve
