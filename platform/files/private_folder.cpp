/*
 * Makes a fresh folder to run programs from and copies program files into it.
 * MakePrivateProgramFolder goes through its candidate parents in order and stops at the first
 * where a folder can be made; CopyProgramInto then fills such a folder through a temporary file
 * and a rename. Failures come back as nullopt or false, without the cause.
 */
#include "platform/files/private_folder.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/files/file_system.h"
#include "platform/files/path.h"
#include "platform/files/posix_handles.h"
#include "platform/files/special_folders.h"

namespace kve::platform {
namespace {

constexpr std::size_t kCopyBlock = 65536;

std::string WithoutClosingSlash(std::string folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

// GetSpecialFolder answers in engine form, so the path is translated back before system calls use
// it. A failure in either step only drops this candidate.
std::optional<std::string> PosixFolder(SpecialFolder folder) {
  FileResult<std::string> engine = GetSpecialFolder(folder);
  if (!engine) return std::nullopt;
  FileResult<std::string> posix = EngineToPosixPath(*engine);
  if (!posix) return std::nullopt;
  return WithoutClosingSlash(*posix);
}

std::optional<std::string> CacheFolder() {
  const char* cache = getenv("XDG_CACHE_HOME");
  if (cache != nullptr && cache[0] == '/') return WithoutClosingSlash(cache);
  std::optional<std::string> home = PosixFolder(SpecialFolder::kHome);
  if (!home) return std::nullopt;
  return *home + "/.cache";
}

bool LetsProgramsRun(const std::string& folder) {
  struct statvfs info {};
  // A folder that statvfs cannot examine, such as a missing one, counts as unsuitable.
  return statvfs(folder.c_str(), &info) == 0 && (info.f_flag & ST_NOEXEC) == 0;
}

bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    // A short write is no failure: the loop goes on with the rest. A result of 0 is one, since
    // retrying it might never end.
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool CopyContent(int from, int to) {
  std::vector<char> buffer(kCopyBlock);
  for (;;) {
    const ssize_t n = read(from, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    if (!WriteAll(to, buffer.data(), static_cast<std::size_t>(n))) return false;
  }
}

}  // namespace

std::optional<std::string> MakePrivateProgramFolder() {
  std::vector<std::optional<std::string>> candidates;
  candidates.push_back(PosixFolder(SpecialFolder::kRuntime));
  candidates.push_back(WithoutClosingSlash(GetTempFolder()));
  candidates.push_back(CacheFolder());
  for (const std::optional<std::string>& parent : candidates) {
    if (!parent || !LetsProgramsRun(*parent)) continue;
    std::string pattern = (*parent == "/" ? std::string() : *parent) + "/kve-XXXXXX";
    // mkdtemp replaces the X's inside pattern and creates the folder in the same step, so pattern
    // now holds the real name.
    if (mkdtemp(pattern.data()) != nullptr) return pattern;
  }
  return std::nullopt;
}

bool CopyProgramInto(const std::string& source, const std::string& folder,
                     const std::string& name) {
  if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") {
    return false;
  }
  Descriptor from(open(source.c_str(), O_RDONLY | O_CLOEXEC));
  if (from.get() < 0) return false;
  const std::string target = folder + "/" + name;
  // The temporary file lies in the target's own folder because rename cannot cross file systems.
  std::string passing = folder + "/." + name + "-XXXXXX";
  Descriptor to(mkostemp(passing.data(), O_CLOEXEC));
  if (to.get() < 0) return false;
  // The order matters: mkostemp creates the file without execute permission, so the mode is set
  // first; data is flushed and the descriptor closed before the rename, as Linux refuses to run a
  // file still open for writing.
  const bool written = CopyContent(from.get(), to.get()) && fchmod(to.get(), 0755) == 0 &&
                       fsync(to.get()) == 0 && to.Close() &&
                       rename(passing.c_str(), target.c_str()) == 0;
  if (!written) unlink(passing.c_str());
  return written;
}

}  // namespace kve::platform
