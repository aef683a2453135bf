// The MD5 digest of a file as lower-case hex, by which goldens name the font files they were
// recorded with.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "foundation/containers/md5_digest.h"

namespace kve::testing {

inline std::string FileDigest(const char* path) {
  std::ifstream file(path, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  std::array<std::uint8_t, 16> digest{};
  Md5Digest(digest, bytes.data(), bytes.size());
  std::string text;
  char hex[3];
  for (std::uint8_t byte : digest) {
    std::snprintf(hex, sizeof hex, "%02x", byte);
    text += hex;
  }
  return text;
}

}  // namespace kve::testing
