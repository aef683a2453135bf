/*
 * Stages an installation medium for the installer tests and undoes the global setup afterwards.
 * The constructor makes two disc folders, then hooks process-wide state to the object: the drive
 * table refresh reads the text of Mounts(), the data folder points at disc 1, and message boxes go
 * to a scripted responder. Tests fill the discs with AddPart and WriteHashList, choose what is
 * mounted, and queue the answers before they start the code under test. One mutex guards the mount
 * flags, answers, recorded texts and hook. The destructor unhooks everything, because the hooks
 * capture the object.
 */
#include "tests/installer/installer_test_support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "foundation/containers/hash_list.h"
#include "foundation/files/engine_folders.h"
#include "installer/install_paths.h"
#include "platform/dialogs/message_box.h"
#include "platform/files/drives.h"
#include "platform/files/path.h"
#include "tools/hash_list_writer.h"

namespace kve::testing {

// Steps a linear congruential generator once per byte and keeps its top 8 bits, since the low bits
// of such a generator repeat after short periods. The seed is raised by one so that seed 0 does
// not start from state 0.
std::string PartBytes(std::size_t size, int seed) {
  std::string bytes(size, '\0');
  std::uint32_t x = 0x9E3779B9u * static_cast<std::uint32_t>(seed + 1);
  for (char& c : bytes) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 24);
  }
  return bytes;
}

std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

InstallMedia::InstallMedia() {
  // The device names must match those Mounts() writes: disc 1 is sr0, disc 2 is sr1.
  sys_block_.Write("sr0/removable", "1\n");
  sys_block_.Write("sr1/removable", "1\n");
  std::filesystem::create_directories(DataFolder(1));
  std::filesystem::create_directories(DataFolder(2));
  // The refresh calls Mounts(), which takes lock_, so a refresh must not be started while lock_ is
  // held.
  SetDriveTableRefresh(
      [this] { platform::RefreshDriveTableFrom(Mounts(), sys_block_.path().string()); });
  RefreshMediaDriveTable();
  SetDataFolder(platform::PosixToEngineFolder(DataFolder(1).string()).c_str());
  platform::SetMessageBoxesScripted(true);
  platform::SetMessageBoxResponder([this](const platform::MessageBoxRequest& request) {
    std::function<void(const std::string&)> hook;
    int answer;
    {
      std::lock_guard lock(lock_);
      boxes_.push_back(request.text);
      // The hook is copied under the lock and called after it is released, so it may itself call
      // SetMounted, Answer or Boxes without deadlocking.
      hook = hook_;
      if (answers_.empty()) {
        answer = request.buttons.empty() ? request.escape_id
                                         : request.buttons[request.default_button].id;
      } else {
        answer = answers_.front();
        answers_.pop_front();
      }
    }
    if (hook) hook(request.text);
    return answer;
  });
  ClearScriptEvents();
}

InstallMedia::~InstallMedia() {
  platform::SetMessageBoxResponder({});
  platform::SetMessageBoxesScripted(false);
  SetDriveTableRefresh({});
  platform::ResetDriveFolders();
  ResetEngineFolders();
  FreeHashList();
  ClearScriptEvents();
}

std::filesystem::path InstallMedia::Disc(int disc) const {
  return discs_.path() / ("disc" + std::to_string(disc));
}

std::filesystem::path InstallMedia::DataFolder(int disc) const { return Disc(disc) / "game"; }

void InstallMedia::AddPart(const std::string& name, const std::string& bytes, int disc) {
  std::filesystem::path path = DataFolder(disc);
  std::string relative = name;
  for (char& c : relative) {
    if (c == '\\') c = '/';
  }
  path /= relative;
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
  // Written again with each part; the name has to equal the marker Request() builds for the same
  // disc number.
  std::ofstream(DataFolder(disc) / ("disc" + std::to_string(disc) + ".mrk")) << "disc";
}

void InstallMedia::WriteHashList(
    const std::vector<std::pair<std::string, std::string>>& parts_and_bytes,
    const std::string& wrong_name) {
  std::vector<tools::HashListEntry> entries;
  for (const auto& [name, bytes] : parts_and_bytes) {
    tools::HashListEntry entry{name, {}};
    UpdateFileHash(entry.digest, bytes.data(), bytes.size());
    // XOR with a nonzero value changes the byte whatever it was, so this digest cannot match the
    // part.
    if (name == wrong_name) entry.digest[7] ^= 0x5A;
    entries.push_back(entry);
  }
  ASSERT_TRUE(
      tools::WriteHashList(platform::PosixToEnginePath((DataFolder(1) / "KVE.hvl").string()),
                           entries, tools::HashListLayout::kVersion2));
}

// The disc must be 1 or 2: the array has three elements, of which Mounts() reads only those two.
void InstallMedia::SetMounted(int disc, bool mounted) {
  std::lock_guard lock(lock_);
  mounted_[disc] = mounted;
}

std::string InstallMedia::Mounts() const {
  std::lock_guard lock(lock_);
  std::string text = "/dev/vda1 / ext4 rw 0 0\n";
  for (int disc = 1; disc <= 2; ++disc) {
    if (mounted_[disc]) {
      text +=
          "/dev/sr" + std::to_string(disc - 1) + " " + Disc(disc).string() + " iso9660 ro 0 0\n";
    }
  }
  return text;
}

InstallationRequest InstallMedia::Request(const std::vector<std::string>& parts,
                                          std::vector<std::uint32_t> disc_counts) const {
  InstallationRequest request;
  request.target_folder = platform::PosixToEnginePath(Target().string());
  request.part_names = parts;
  // Without counts one disc holds everything: three parts give {3}, hence one marker and one
  // prompt.
  if (disc_counts.empty()) disc_counts = {static_cast<std::uint32_t>(parts.size())};
  request.disc_part_counts = disc_counts;
  for (std::size_t disc = 1; disc <= disc_counts.size(); ++disc) {
    request.disc_markers.push_back("disc" + std::to_string(disc) + ".mrk");
    request.disc_prompts.push_back("Insert disc " + std::to_string(disc));
  }
  return request;
}

void InstallMedia::Answer(std::vector<int> answers) {
  std::lock_guard lock(lock_);
  answers_.assign(answers.begin(), answers.end());
}

void InstallMedia::OnBox(std::function<void(const std::string&)> hook) {
  std::lock_guard lock(lock_);
  hook_ = std::move(hook);
}

std::vector<std::string> InstallMedia::Boxes() const {
  std::lock_guard lock(lock_);
  return boxes_;
}

}  // namespace kve::testing
