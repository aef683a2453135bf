// The evaluation services: scripts hold small integer ids of strategy objects, and these services
// own the objects behind them, turn the ids back into objects and translate the objects' result
// codes into the small numbers that the instructions push. Field managers are used from the main
// thread only and have no locks.
#pragma once

#include <cstdint>

namespace kve {

class DCTELgclFldMngr;

// The script number of an operation's result code.
std::uint32_t TranslateEvaluatorResult(std::uint32_t code);

// At engine start-up: makes the registry lock, then builds the angle cache.
void InitEvaluationServices();
// At engine shutdown: stops every evaluator, then deletes every space manager and every field
// manager, frees the angle cache and deletes the registry lock. World maps stay.
void ShutdownEvaluationServices();

// Kind 0 creates a grid field manager and registers it (ids from 0): 1 and the id; any other kind
// 0 and nothing written.
std::uint32_t CreateFieldManager(std::uint32_t& id, std::uint32_t kind, std::int32_t height_units);
// 1 when the manager was found and deleted, 0 otherwise.
std::uint32_t DeleteFieldManager(std::uint32_t id);
DCTELgclFldMngr* FindFieldManager(std::uint32_t id);

}  // namespace kve
