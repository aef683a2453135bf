// An image that owns its pixels: the prepared pictures of laid-out characters, the image
// characters and the wait-mark frames. Empty (a null pixel pointer, zero size) until allocated;
// moving hands the pixels over, and destruction frees them.
#pragma once

#include <cstdint>
#include <utility>

#include "graphics/image_descriptor.h"

namespace kve::layout {

class OwnedImage {
 public:
  OwnedImage() = default;
  ~OwnedImage() { FreeImage(&image_); }
  OwnedImage(OwnedImage&& other) noexcept : image_(std::exchange(other.image_, {})) {}
  OwnedImage& operator=(OwnedImage&& other) noexcept {
    if (this != &other) {
      FreeImage(&image_);
      image_ = std::exchange(other.image_, {});
    }
    return *this;
  }
  OwnedImage(const OwnedImage&) = delete;
  OwnedImage& operator=(const OwnedImage&) = delete;

  // Frees what is held, then allocates zeroed pixels. False, leaving the image empty, for a zero
  // size, a bad format or a failed allocation.
  bool Allocate(std::uint32_t width, std::uint32_t height, std::uint32_t format);
  void Free() {
    FreeImage(&image_);
    image_ = {};
  }
  bool empty() const { return image_.pixels == nullptr; }
  const ImageDescriptor& descriptor() const { return image_; }
  std::uint32_t width() const { return image_.width; }
  std::uint32_t height() const { return image_.height; }

 private:
  ImageDescriptor image_;
};

}  // namespace kve::layout
