// A font installed from bytes as a private font of the test process for the life of the object
// (our generated fonts, so that tests know every metric of the face they draw with).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/fonts/font_catalog.h"

namespace kve::testing {

class ScopedPrivateFont {
 public:
  explicit ScopedPrivateFont(const std::vector<std::uint8_t>& bytes)
      : id_(platform::AddPrivateFontMemory(bytes)) {}
  ~ScopedPrivateFont() {
    if (id_) platform::RemovePrivateFont(*id_);
  }
  ScopedPrivateFont(const ScopedPrivateFont&) = delete;
  ScopedPrivateFont& operator=(const ScopedPrivateFont&) = delete;

  bool ok() const { return id_.has_value(); }

 private:
  std::optional<platform::PrivateFontId> id_;
};

}  // namespace kve::testing
