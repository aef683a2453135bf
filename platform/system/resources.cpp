/*
 * Walks the registration list from its head, where the constructor puts each newcomer, so the
 * first match is the newest blob of that type and number.
 */
#include "platform/system/resources.h"

namespace kve::platform {

std::optional<std::span<const unsigned char>> FindResourceBlob(std::string_view type,
                                                               std::uint32_t id) {
  for (const ResourceRegistration* entry = ResourceRegistration::first_; entry != nullptr;
       entry = entry->next_) {
    if (entry->id_ == id && entry->type_ == type) {
      return std::span<const unsigned char>(entry->data_, entry->size_);
    }
  }
  return std::nullopt;
}

}  // namespace kve::platform
