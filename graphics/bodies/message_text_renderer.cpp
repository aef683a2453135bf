/*
 * Holds one process-wide renderer pointer, atomic so that installing and fetching it never race;
 * the renderer is not owned.
 */
#include "graphics/bodies/message_text_renderer.h"

#include <atomic>

namespace kve {
namespace {

std::atomic<MessageTextRenderer*> installed_renderer{nullptr};

}  // namespace

void SetMessageTextRenderer(MessageTextRenderer* renderer) { installed_renderer.store(renderer); }

MessageTextRenderer* GetMessageTextRenderer() { return installed_renderer.load(); }

}  // namespace kve
