/*
 * Answers requests for one virtual file name from several real archives. SelectArchive matches the
 * file name and keeps only the folder; each operation then has AskMembers join that folder with
 * the member names in list order and put the question to the inner chain, which loads and caches
 * the real archives. The operations differ in which answer ends the search. The member list is
 * read without a lock, so it must be complete before AddComplexArchive links the node into the
 * global chain.
 */
#include "foundation/archives/archive_complex.h"

#include <optional>
#include <string_view>

#include "foundation/archives/lookup_key.h"
#include "foundation/files/compose_utf8_path.h"
#include "foundation/text/text_conversion.h"

namespace kve {
namespace {

// The folder keeps its case because files are opened through it, while the name is folded because
// it is only compared.
struct SplitRequest {
  std::string folder;  // UTF-8, as written
  std::string name_key;
};

// Engine paths are in the Windows form, so the file name follows the last "\".
std::optional<SplitRequest> Split(const char* archive_path) {
  if (!archive_path) return std::nullopt;
  std::optional<std::string> utf8 = ConvertToCodePage(archive_path, kEncodingUtf8);
  if (!utf8) return std::nullopt;
  // Searched after the conversion to UTF-8, because in Shift-JIS the byte of "\" can also be the
  // second half of a character. For data\pack\Voice.dat the folder is data\pack and the key
  // voice.dat; a path without "\" matches nothing.
  std::size_t separator = utf8->rfind('\\');
  if (separator == std::string::npos) return std::nullopt;
  return SplitRequest{utf8->substr(0, separator), Utf8LookupKey(utf8->c_str() + separator + 1)};
}

}  // namespace

DCArchiveComplex::DCArchiveComplex() : inner_(std::make_unique<CArchive>()) {}

DCArchiveComplex::~DCArchiveComplex() = default;

std::uint32_t DCArchiveComplex::SetName(const char* name) {
  SetLoadedPath(Utf8LookupKey(name));
  return 1;
}

// A null or empty list is refused before the clear, so the earlier members stay.
std::uint32_t DCArchiveComplex::SetMembers(const char* const* members) {
  if (!members || !members[0]) return 0;
  members_.clear();
  for (const char* const* member = members; *member; ++member) {
    std::optional<std::string> utf8 = ConvertToCodePage(*member, kEncodingUtf8);
    members_.push_back(Member{utf8 ? *utf8 : std::string(*member), Utf8LookupKey(*member)});
  }
  return 1;
}

// No file is touched here, so the node accepts the request even when no member archive exists in
// the folder, and the nodes behind it are then not asked.
std::uint32_t DCArchiveComplex::SelectArchive(const char* archive_path,
                                              ArchiveSelection* selection) {
  std::optional<SplitRequest> request = Split(archive_path);
  if (!request || request->name_key != GetPath()) return 0;
  selection->folder = std::move(request->folder);
  return 1;
}

void DCArchiveComplex::ReleaseHeldFile() { inner_->ReleaseHeldFiles(); }

// List order is priority. When nothing stops the search the last answer stands: kArchiveNoEntry
// from the first member and kArchiveNotInChain from the second give kArchiveNotInChain. A member
// whose path cannot be composed is skipped and leaves the answer as it was.
template <typename Ask, typename Stop>
std::uint32_t DCArchiveComplex::AskMembers(const ArchiveSelection& selection, Ask ask, Stop stop) {
  std::uint32_t answer = kArchiveNotInChain;
  for (const Member& member : members_) {
    std::optional<std::string> path =
        ComposeUtf8Path(selection.folder.c_str(), true, member.name.c_str());
    if (!path) continue;
    answer = ask(*path);
    if (stop(answer)) break;
  }
  return answer;
}

std::uint32_t DCArchiveComplex::FindEntry(const ArchiveSelection& selection,
                                          ArchiveEntryRecord* record, const char* name) {
  std::uint32_t found = AskMembers(
      selection,
      [&](const std::string& path) { return inner_->ChainFindEntry(record, path.c_str(), name); },
      [](std::uint32_t answer) { return answer == 1; });
  // AskMembers returns kArchiveNotInChain when no member could be asked; that nonzero code must
  // not pass for a hit.
  return found == 1 ? 1 : 0;
}

std::uint32_t DCArchiveComplex::Exists(const ArchiveSelection& selection, const char* name) {
  return FindEntry(selection, nullptr, name);
}

std::uint32_t DCArchiveComplex::ExistsWithPath(const ArchiveSelection& selection, std::string* path,
                                               const char* name) {
  std::uint32_t found = AskMembers(
      selection,
      [&](const std::string& member_path) {
        // The caller's path is written only on a hit, so it keeps its value when no member has the
        // entry.
        if (!inner_->ChainExists(member_path.c_str(), name)) return 0u;
        if (path) *path = member_path;
        return 1u;
      },
      [](std::uint32_t answer) { return answer == 1; });
  return found == 1 ? 1 : 0;
}

std::uint32_t DCArchiveComplex::GetDataBase(const ArchiveSelection& selection) {
  std::uint32_t data_base = 0;
  AskMembers(
      selection,
      [&](const std::string& path) { return inner_->ChainGetDataBase(&data_base, path.c_str()); },
      [](std::uint32_t answer) { return answer == 1; });
  return data_base;
}

std::uint32_t DCArchiveComplex::GetEntrySize(const ArchiveSelection& selection, const char* name) {
  return AskMembers(
      selection,
      [&](const std::string& path) { return inner_->ChainGetEntrySize(path.c_str(), name); },
      [](std::uint32_t answer) { return answer < 0x80000000u; });
}

std::uint32_t DCArchiveComplex::GetEntryField104(const ArchiveSelection& selection,
                                                 std::uint64_t* value, const char* name) {
  std::uint32_t found = AskMembers(
      selection,
      [&](const std::string& path) {
        return inner_->ChainGetEntryField104(value, path.c_str(), name);
      },
      [](std::uint32_t answer) { return answer != 0; });
  return found == 1 ? 1 : 0;
}

std::uint32_t DCArchiveComplex::ReadArchiveEntry(const ArchiveSelection& selection, void* buffer,
                                                 const char* name, std::uint32_t offset,
                                                 std::uint32_t size) {
  return AskMembers(
      selection,
      [&](const std::string& path) {
        return inner_->ChainRead(buffer, path.c_str(), name, offset, size);
      },
      [](std::uint32_t answer) {
        // A refused range means that this member holds the entry, so the search ends there; going
        // on could read an entry of the same name from a later member. After kArchiveNoEntry or
        // kArchiveNotInChain the next member is asked.
        return answer < 0x80000000u || answer == kArchiveRangePastEntry ||
               answer == kArchiveSizePastEntry;
      });
}

ResultCode DCArchiveComplex::Unload(const char* archive_path) {
  if (std::optional<SplitRequest> request = Split(archive_path)) {
    for (const Member& member : members_) {
      // The key is compared first because a free node of the inner chain would try to load
      // whatever path it is given.
      if (member.key == request->name_key && inner_->Unload(archive_path) == kResultOk) {
        return kResultOk;
      }
    }
  }
  CArchive* next = GetOrCreateNext();
  return next ? next->Unload(archive_path) : kArchiveNotInChain;
}

std::uint32_t AddComplexArchive(const char* name, const char* const* members) {
  CArchive* chain = GetGlobalArchiveChain();
  if (chain == nullptr || name == nullptr) return 0;
  auto archive = std::make_unique<DCArchiveComplex>();
  if (archive->SetMembers(members) == 0) return 0;
  // The name must be set before AppendNode, which compares it with the path keys already in the
  // chain.
  archive->SetName(name);
  return chain->AppendNode(std::move(archive)) ? 1 : 0;
}

}  // namespace kve
