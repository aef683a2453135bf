// An installation medium made by the tests: a disc folder mounted (in a fake mount table) as an
// optical drive, holding the game's data folder with its parts, a disc marker and a hash list;
// a target folder to install into; message boxes answered from a script and recorded.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "interpreter/services/installer_services.h"
#include "interpreter/services/script_events.h"
#include "tests/support/temp_folder.h"

namespace kve::testing {

// The bytes of a part: size bytes of a pattern that depends on the seed.
std::string PartBytes(std::size_t size, int seed);
std::string ReadBytes(const std::filesystem::path& path);

class InstallMedia {
 public:
  InstallMedia();
  ~InstallMedia();

  // The game's data folder on disc 1 ("game" below the disc's folder).
  std::filesystem::path DataFolder(int disc = 1) const;
  std::filesystem::path Disc(int disc) const;
  // Writes a part (and the disc's marker) on the disc.
  void AddPart(const std::string& name, const std::string& bytes, int disc = 1);
  // Writes "KVE.hvl" into disc 1's data folder; digests given for names override the real ones.
  void WriteHashList(const std::vector<std::pair<std::string, std::string>>& parts_and_bytes,
                     const std::string& wrong_name = {});
  // Mounts or takes out a disc (the table is read again by every search round).
  void SetMounted(int disc, bool mounted);

  // A request for the parts on one disc (or counts per disc), installing into target/sub.
  InstallationRequest Request(const std::vector<std::string>& parts,
                              std::vector<std::uint32_t> disc_counts = {}) const;
  std::filesystem::path Target() const { return target_.path() / "Game"; }
  const TempFolder& target_root() const { return target_; }

  // Message boxes: the texts shown, answered in order from the queue (then the default).
  void Answer(std::vector<int> answers);
  void OnBox(std::function<void(const std::string& text)> hook);
  std::vector<std::string> Boxes() const;

 private:
  std::string Mounts() const;

  TempFolder discs_;
  TempFolder target_;
  TempFolder sys_block_;
  mutable std::mutex lock_;
  bool mounted_[3] = {false, true, false};
  std::deque<int> answers_;
  std::vector<std::string> boxes_;
  std::function<void(const std::string&)> hook_;
};

}  // namespace kve::testing
