// Resources: blobs compiled into the program, each named by a type ("TEXT") and a number. The
// build embeds a file with kve_embed_resource (cmake/EmbedResource.cmake), which generates a
// source holding the bytes and one ResourceRegistration; the engine finds the blob at run time
// with FindResourceBlob.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace kve::platform {

// One embedded blob. Generated sources define these as static objects; constructing one adds it
// to the process-wide list (before main runs), destroying it takes it out again. The newest
// registration of a type and number is the one found, so a test may put its own blob in place of
// an embedded one for the life of a local registration. Registering and finding are not
// synchronised: registrations are made before main or by a test's own thread. Defined inline
// here so that a generated object needs nothing from the platform library.
class ResourceRegistration {
 public:
  ResourceRegistration(const char* type, std::uint32_t id, const unsigned char* data,
                       std::size_t size)
      : type_(type), id_(id), data_(data), size_(size), next_(first_) {
    first_ = this;
  }
  ~ResourceRegistration() {
    for (ResourceRegistration** link = &first_; *link != nullptr; link = &(*link)->next_) {
      if (*link == this) {
        *link = next_;
        break;
      }
    }
  }
  ResourceRegistration(const ResourceRegistration&) = delete;
  ResourceRegistration& operator=(const ResourceRegistration&) = delete;

 private:
  friend std::optional<std::span<const unsigned char>> FindResourceBlob(std::string_view type,
                                                                        std::uint32_t id);

  // Constant-initialised, so registrations may run in any order of static construction.
  static inline ResourceRegistration* first_ = nullptr;

  const char* type_;
  std::uint32_t id_;
  const unsigned char* data_;
  std::size_t size_;
  ResourceRegistration* next_;
};

// The bytes of the resource of that type (compared exactly) and number, which live as long as
// their registration (for embedded ones, the program); nullopt when the program holds none.
std::optional<std::span<const unsigned char>> FindResourceBlob(std::string_view type,
                                                               std::uint32_t id);

}  // namespace kve::platform
