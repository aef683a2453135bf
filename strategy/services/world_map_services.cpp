/*
 * Finds world maps by id in a registry held by the engine, converts fixed-point words to floats
 * and forwards each operation to the map. OnMap does the lookup for the operations on an existing
 * map and returns the map's code unchanged. While the engine has no registry, creation, deletion
 * and lookup behave as for an unknown map.
 */
#include "strategy/services/world_map_services.h"

#include <memory>

#include "foundation/engine/engine_objects.h"

namespace kve {
namespace {

using namespace world_map_codes;

WorldMapRegistry* Registry() {
  return EngineObjects::Instance().Get<WorldMapRegistry>(EngineObject::kStrategyEvaluatorRecords);
}

// The word is read as signed: 0xFFFF8000 is -32768 and gives -0.5.
float FromFixed(std::uint32_t value) {
  return static_cast<float>(static_cast<std::int32_t>(value)) / 65536.0f;
}

template <typename Op>
std::uint32_t OnMap(std::uint32_t id, Op op) {
  DCWorldMapMngr* map = FindWorldMap(id);
  if (map == nullptr) return kUnknownMap;
  return op(*map);
}

}  // namespace

void RegisterStrategyEngineObjects(EngineObjects& objects) {
  objects.Register<WorldMapRegistry>(EngineObject::kStrategyEvaluatorRecords);
}

std::uint32_t CreateWorldMap(std::uint32_t& id, std::uint32_t node_count,
                             std::uint32_t kind_count) {
  WorldMapRegistry* registry = Registry();
  if (registry == nullptr) return kUnknownMap;
  id = ++registry->last_id;
  return registry->maps[id].InitMap(node_count, kind_count);
}

std::uint32_t DeleteWorldMap(std::uint32_t id) {
  WorldMapRegistry* registry = Registry();
  if (registry == nullptr || registry->maps.erase(id) == 0) return kUnknownMap;
  return kOk;
}

// The pointer stays valid while other maps are created or deleted, since std::map does not move
// its elements; deleting this map ends it.
DCWorldMapMngr* FindWorldMap(std::uint32_t id) {
  WorldMapRegistry* registry = Registry();
  if (registry == nullptr) return nullptr;
  const auto it = registry->maps.find(id);
  return it == registry->maps.end() ? nullptr : &it->second;
}

std::uint32_t SetWorldMapNode(std::uint32_t id, std::int32_t node,
                              std::span<const std::uint32_t> position) {
  return OnMap(id, [&](DCWorldMapMngr& map) {
    float values[4] = {0, 0, 0, 0};
    // Trailing values that are absent stay 0, and values after the fourth are ignored.
    for (std::size_t i = 0; i < 4 && i < position.size(); ++i) values[i] = FromFixed(position[i]);
    return map.SetMapNode(node, position.empty() ? std::span<const float>() : values);
  });
}

std::uint32_t DeleteWorldMapNode(std::uint32_t id, std::int32_t node) {
  return OnMap(id, [&](DCWorldMapMngr& map) { return map.DeleteMapNode(node); });
}

std::uint32_t SetWorldMapLink(std::uint32_t id, std::int32_t from, std::int32_t to,
                              std::uint32_t cost, std::span<const std::uint32_t> overrides) {
  return OnMap(id, [&](DCWorldMapMngr& map) {
    std::map<std::int32_t, float> by_kind;
    // The word 0x01800002 sets kind 2 to 0x018000 / 65536 = 1.5. The shift is unsigned, so a
    // multiplier is never negative and stays below 256.
    for (const std::uint32_t word : overrides) {
      by_kind[static_cast<std::int32_t>(word & 0xFF)] = static_cast<float>(word >> 8) / 65536.0f;
    }
    return map.SetMapLink(from, to, FromFixed(cost), by_kind);
  });
}

std::uint32_t DeleteWorldMapLink(std::uint32_t id, std::int32_t from, std::int32_t to) {
  return OnMap(id, [&](DCWorldMapMngr& map) { return map.DeleteMapLink(from, to); });
}

std::uint32_t FindWorldMapRoute(std::vector<std::uint32_t>& nodes, std::uint32_t id,
                                std::int32_t from, std::int32_t to, std::int32_t kind) {
  return OnMap(id, [&](DCWorldMapMngr& map) {
    std::vector<std::int32_t> route;
    const std::uint32_t code = map.FindMapRoute(route, from, to, kind);
    // With any other code the caller's list keeps its old content.
    if (code == kOk) nodes.assign(route.begin(), route.end());
    return code;
  });
}

std::uint32_t ClearWorldMap(std::uint32_t id) {
  return OnMap(id, [&](DCWorldMapMngr& map) {
    return map.InitMap(map.GetMapNodeCount(), map.GetMapKindCount());
  });
}

}  // namespace kve
