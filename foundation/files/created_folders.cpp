#include "foundation/files/created_folders.h"

#include <string_view>
#include <vector>

#include "platform/files/file_system.h"

namespace kve {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// The end of each component of the path in order; the first is the drive ("X:") or, for a
// path that starts with a separator, the root (an end of 1).
std::vector<std::size_t> ComponentEnds(std::string_view path) {
  std::vector<std::size_t> ends;
  std::size_t position = 0;
  if (!path.empty() && IsSeparator(path[0])) {
    ends.push_back(1);
    position = 1;
  }
  while (position < path.size()) {
    std::size_t end = position;
    while (end < path.size() && !IsSeparator(path[end])) ++end;
    if (end > position) ends.push_back(end);
    position = end + 1;
  }
  return ends;
}

CreatedFolderRecord* FindChild(CreatedFolderRecord* record, std::string_view path) {
  for (CreatedFolderRecord* child = record->first_child.get(); child != nullptr;
       child = child->next.get()) {
    if (child->path == path) return child;
  }
  return nullptr;
}

CreatedFolderRecord* AppendChild(CreatedFolderRecord* record, std::string path) {
  std::unique_ptr<CreatedFolderRecord>* slot = &record->first_child;
  while (*slot) slot = &(*slot)->next;
  *slot = std::make_unique<CreatedFolderRecord>();
  (*slot)->path = std::move(path);
  return slot->get();
}

}  // namespace

std::uint32_t CreateFolderPath(CreatedFolderRecord* record, const char* path) {
  std::string_view text = path != nullptr ? path : "";
  std::vector<std::size_t> ends = ComponentEnds(text);
  CreatedFolderRecord* current = record;
  for (std::size_t n = 0; n < ends.size(); ++n) {
    std::string prefix(text.substr(0, ends[n]));
    // A drive alone ("X:") names its current folder; its top folder is meant.
    std::string probe = prefix.back() == ':' ? prefix + "\\" : prefix;
    platform::FileResult<platform::FileInfo> info = platform::GetFileInfo(probe);
    if (info) {
      if (info->kind != platform::EntryKind::kFolder) return 0;
      if (CreatedFolderRecord* child = FindChild(current, prefix)) current = child;
      continue;
    }
    if (n == 0 || !platform::CreateFolder(prefix)) return 0;
    current = AppendChild(current, std::move(prefix));
  }
  return 1;
}

std::uint32_t RemoveCreatedFolders(CreatedFolderRecord* record) {
  if (record->first_child && !RemoveCreatedFolders(record->first_child.get())) return 0;
  if (record->next && !RemoveCreatedFolders(record->next.get())) return 0;
  if (record->path.empty()) return 1;
  return platform::RemoveFolder(record->path) ? 1 : 0;
}

void FreeInstallRecord(CreatedFolderRecord* record) {
  // Sibling chains can be long: free them in a loop rather than through nested destructors.
  std::unique_ptr<CreatedFolderRecord> child = std::move(record->first_child);
  while (child) {
    FreeInstallRecord(child.get());
    child = std::move(child->next);
  }
}

}  // namespace kve
