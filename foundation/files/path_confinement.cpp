/*
 * Judges path text piece by piece. The two name checks work on the raw text, where either slash
 * separates, while the folder check first turns both paths into Linux form and then compares their
 * letter-folded components from the front.
 */
#include "foundation/files/path_confinement.h"

#include <string>
#include <vector>

#include "platform/files/path.h"

namespace kve {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

char Folded(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The components of a Linux path, letters folded.
std::vector<std::string> Components(std::string_view path) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = start;
    while (end < path.size() && path[end] != '/') ++end;
    if (end > start) {
      std::string folded;
      for (const char c : path.substr(start, end - start)) folded.push_back(Folded(c));
      parts.push_back(std::move(folded));
    }
    start = end + 1;
  }
  return parts;
}

}  // namespace

bool StaysInFolder(std::string_view name) {
  if (platform::IsAbsoluteEnginePath(name)) return false;
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t end = start;
    while (end < name.size() && !IsSeparator(name[end])) ++end;
    // Any ".." component is refused, even one that would not leave the folder: "a/../b" fails,
    // while "a..b" passes.
    if (name.substr(start, end - start) == "..") return false;
    start = end + 1;
  }
  return true;
}

bool IsPlainFileName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (const char c : name) {
    if (IsSeparator(c) || c == ':') return false;
  }
  return true;
}

bool IsInsideFolder(std::string_view path, std::string_view folder) {
  const platform::FileResult<std::string> inner = platform::EngineToPosixPath(path);
  const platform::FileResult<std::string> outer = platform::EngineToPosixPath(folder);
  if (!inner || !outer) return false;
  const std::vector<std::string> inner_parts = Components(*inner);
  const std::vector<std::string> outer_parts = Components(*outer);
  if (inner_parts.size() < outer_parts.size()) return false;
  // Whole components are compared, so "/data/save2" is not inside "/data/save", although its text
  // begins with it. A folder of "/" has no components and so holds every path.
  for (std::size_t i = 0; i < outer_parts.size(); ++i) {
    if (inner_parts[i] != outer_parts[i]) return false;
  }
  return true;
}

}  // namespace kve
