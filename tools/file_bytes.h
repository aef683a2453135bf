// A whole file's bytes, for the tools that read their inputs at once.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace kve::tools {

// nullopt when the file cannot be opened or read whole.
std::optional<std::vector<std::uint8_t>> ReadFileBytes(std::string_view engine_path);

}  // namespace kve::tools
