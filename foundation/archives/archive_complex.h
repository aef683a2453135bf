// DCArchiveComplex: a virtual archive, one archive file name that stands for a list of member
// archives in the same folder. Linked into the archive chain, it answers a request for
// folder\name by asking the member archives folder\member1, folder\member2, ... in turn, which
// it loads into an inner chain of its own. Its name and members are set before it is linked and
// do not change afterwards.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/archives/archive_chain.h"

namespace kve {

class DCArchiveComplex : public CArchive {
 public:
  DCArchiveComplex();
  ~DCArchiveComplex() override;

  // The virtual archive's file name (no folder); marks the node loaded. Returns 1.
  std::uint32_t SetName(const char* name);
  // The member archives' file names, a list ended by a null pointer. 0 for a null or empty
  // list, else 1.
  std::uint32_t SetMembers(const char* const* members);

  // A request matches when the part after its last "\" is the virtual name; the part before it
  // is the folder in which the members are looked for.
  std::uint32_t SelectArchive(const char* archive_path, ArchiveSelection* selection) override;
  // The first member that holds the name answers 1; ExistsWithPath gives that member's path.
  std::uint32_t FindEntry(const ArchiveSelection& selection, ArchiveEntryRecord* record,
                          const char* name) override;
  std::uint32_t Exists(const ArchiveSelection& selection, const char* name) override;
  std::uint32_t ExistsWithPath(const ArchiveSelection& selection, std::string* path,
                               const char* name) override;
  // The data base of the first member archive that loads; 0 when none does.
  std::uint32_t GetDataBase(const ArchiveSelection& selection) override;
  // The first size (an answer below 0x80000000), else the last member's answer.
  std::uint32_t GetEntrySize(const ArchiveSelection& selection, const char* name) override;
  // The first member's nonzero answer.
  std::uint32_t GetEntryField104(const ArchiveSelection& selection, std::uint64_t* value,
                                 const char* name) override;
  // The first member that gives a byte count, or finds the entry but refuses the range
  // (0x80000030, 0x80000040), answers; else the last member's answer.
  std::uint32_t ReadArchiveEntry(const ArchiveSelection& selection, void* buffer, const char* name,
                                 std::uint32_t offset, std::uint32_t size) override;
  // A path whose file name is a member's goes to the inner chain; when no member's archive was
  // unloaded there, the request walks on along the outer chain.
  ResultCode Unload(const char* archive_path) override;

 protected:
  void ReleaseHeldFile() override;

 private:
  struct Member {
    std::string name;  // as given, UTF-8, for opening
    std::string key;
  };

  // Asks each member archive in turn until stop says so; returns the last answer
  // (0x80000010 without members).
  template <typename Ask, typename Stop>
  std::uint32_t AskMembers(const ArchiveSelection& selection, Ask ask, Stop stop);

  std::vector<Member> members_;
  std::unique_ptr<CArchive> inner_;
};

// Makes a virtual archive of that name over the members (a list ended by a null pointer) and links
// it at the end of the global archive chain. 0, with nothing linked, for a null name, an empty
// member list, no chain, or a chain that already has a node of that name.
std::uint32_t AddComplexArchive(const char* name, const char* const* members);

}  // namespace kve
