/*
 * Keeps a registry of keys and typed values in one text file, which is read and parsed anew for
 * each operation. Queries go through ReadForQuery, which holds a shared lock while it reads, and
 * changes go through Change, which holds the exclusive lock from reading to saving, so that no
 * other change gets lost in between. Nothing is cached between calls. Keys form a flat list in
 * which a parent comes before its subkeys; the parser insists on that order, and creating and
 * deleting keys preserve it. Names compare without regard to ASCII case but keep the spelling they
 * were stored with.
 */
#include "platform/system/registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <set>

#include "platform/files/path.h"
#include "platform/files/special_folders.h"

namespace kve::platform {
namespace {

// First line of the file; a file that starts with anything else counts as damaged.
constexpr std::string_view kHeader = "KVE registry 1";
constexpr int kRootCount = 5;

// Folds A to Z only and leaves other bytes alone, so the result does not depend on the locale and
// has the same length as the input. ListRegistrySubkeys relies on that length.
std::string Folded(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool HasControlCharacter(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7F;
  });
}

// Refuses an empty part anywhere: "\A", "A\" and "A\\B" all fail. For "A\" the second round starts
// at 2, the end of the text, and finds length 0.
bool IsValidKeyPath(std::string_view path) {
  if (path.empty() || HasControlCharacter(path)) return false;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = path.find('\\', start);
    const std::size_t length = (end == std::string_view::npos ? path.size() : end) - start;
    if (length == 0) return false;
    if (end == std::string_view::npos) return true;
    start = end + 1;
  }
}

// "A\B\C" gives "A\B"; a path of one part gives an empty string, which the parser takes as a key
// without a parent.
std::string ParentPath(std::string_view path) {
  const std::size_t at = path.rfind('\\');
  return at == std::string_view::npos ? std::string() : std::string(path.substr(0, at));
}

// Names and data are written as hex so that no blank or line break in them can split a token or a
// line.
std::string Hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (char c : bytes) {
    const auto u = static_cast<unsigned char>(c);
    out += kDigits[u >> 4];
    out += kDigits[u & 15];
  }
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  // Lower case only, as Hex writes it; capital digits make the file damaged.
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The reverse of Hex: "5c" gives 5 * 16 + 12 = 92, the backslash. An empty text is valid and gives
// an empty string.
std::optional<std::string> Unhex(std::string_view hex) {
  if (hex.size() % 2 != 0) return std::nullopt;
  std::string out;
  out.reserve(hex.size() / 2);
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const int high = HexDigit(hex[i]);
    const int low = HexDigit(hex[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    out += static_cast<char>(high * 16 + low);
  }
  return out;
}

// Keeps empty tokens: a value with an empty name and no data is written as "V", the type and two
// blanks, and must still come out as four tokens.
std::vector<std::string_view> SplitBlanks(std::string_view line) {
  std::vector<std::string_view> tokens;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = line.find(' ', start);
    tokens.push_back(line.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) return tokens;
    start = end + 1;
  }
}

// One text for root and path, for the parser's set of known keys: root 2 and "Software\Kve" give
// "2\software\kve".
std::string KeyIdentity(RegistryRoot root, std::string_view path) {
  return std::to_string(static_cast<int>(root)) + "\\" + Folded(path);
}

bool IsKnownType(std::uint32_t type) {
  return type == static_cast<std::uint32_t>(RegistryType::kString) ||
         type == static_cast<std::uint32_t>(RegistryType::kBinary) ||
         type == static_cast<std::uint32_t>(RegistryType::kDword);
}

// One registry file, read under its lock.
struct Store {
  std::vector<RegistryKeyRecord> keys;

  // The pointer leads into keys and is valid only until that vector changes.
  RegistryKeyRecord* Find(RegistryRoot root, std::string_view path) {
    const std::string wanted = Folded(path);
    for (RegistryKeyRecord& key : keys) {
      if (key.root == root && Folded(key.path) == wanted) return &key;
    }
    return nullptr;
  }
};

std::optional<std::string> RegistryFolder() {
  FileResult<std::string> config = GetSpecialFolder(SpecialFolder::kConfig);
  if (!config) return std::nullopt;
  FileResult<std::string> posix = EngineToPosixPath(*config + "kve");
  if (!posix) return std::nullopt;
  return *posix;
}

// An exclusive or shared lock on the registry's lock file, held while it lives.
class FileLock {
 public:
  // The lock is taken on a file of its own because SaveStore replaces the registry file by rename:
  // a lock on the old file would not hold back someone who opens the new one.
  FileLock(const std::string& folder, bool exclusive) {
    // The folder and any missing folder above it.
    for (std::size_t at = folder.find('/', 1); at != std::string::npos;
         at = folder.find('/', at + 1)) {
      (void)mkdir(folder.substr(0, at).c_str(), 0700);
    }
    (void)mkdir(folder.c_str(), 0700);
    descriptor_ =
        open((folder + "/registry.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (descriptor_ < 0) return;
    int result;
    do {
      // Each FileLock opens the file itself, and such locks exclude each other even within one
      // process. A query made inside a Change callback would therefore wait forever.
      result = flock(descriptor_, exclusive ? LOCK_EX : LOCK_SH);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
      close(descriptor_);
      descriptor_ = -1;
    }
  }
  ~FileLock() {
    if (descriptor_ >= 0) close(descriptor_);  // closing releases the lock
  }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  bool held() const { return descriptor_ >= 0; }

 private:
  int descriptor_ = -1;
};

// Reads the file into the store: kOk (also for a missing file), kDamaged or kIo.
RegistryStatus ReadStore(const std::string& file, Store& store) {
  const int descriptor = open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  // A missing file is an empty registry, so the first change can create it. An existing file of
  // zero length lacks the header and is damaged.
  if (descriptor < 0) return errno == ENOENT ? RegistryStatus::kOk : RegistryStatus::kIo;
  std::string text;
  char buffer[65536];
  for (;;) {
    const ssize_t got = read(descriptor, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      close(descriptor);
      return RegistryStatus::kIo;
    }
    if (got == 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  close(descriptor);
  return ParseRegistryText(text, store.keys) ? RegistryStatus::kOk : RegistryStatus::kDamaged;
}

bool WriteAll(int descriptor, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t put = write(descriptor, text.data() + done, text.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    done += static_cast<std::size_t>(put);
  }
  return true;
}

// Writes a complete new file and renames it over the old one, so that a reader or a crash meets
// either the old contents or the new, never half of them. The temporary file lies in the same
// folder because rename works only within one file system.
RegistryStatus SaveStore(const std::string& folder, const std::string& file, const Store& store) {
  std::string temporary = folder + "/registry.XXXXXX";
  // mkostemp replaces the six X characters in the string itself, so temporary then holds the real
  // name.
  const int descriptor = mkostemp(temporary.data(), O_CLOEXEC);
  if (descriptor < 0) return RegistryStatus::kIo;
  const bool written = fchmod(descriptor, 0600) == 0 &&
                       WriteAll(descriptor, PrintRegistryText(store.keys)) &&
                       fsync(descriptor) == 0;
  // close comes first in the condition so that the descriptor is closed even when writing failed.
  if (close(descriptor) != 0 || !written || rename(temporary.c_str(), file.c_str()) != 0) {
    unlink(temporary.c_str());
    return RegistryStatus::kIo;
  }
  return RegistryStatus::kOk;
}

// Reads the store under a shared lock; an unreadable or damaged file gives an empty store.
Store ReadForQuery() {
  Store store;
  const std::optional<std::string> folder = RegistryFolder();
  if (!folder) return store;
  FileLock lock(*folder, false);
  if (!lock.held() || ReadStore(*folder + "/registry", store) != RegistryStatus::kOk) {
    // The parser may have added keys before it met the bad line.
    store.keys.clear();
  }
  return store;
}

// Reads, changes and saves the store under the exclusive lock. The change answers kOk to have
// the store saved; anything else is returned without saving.
RegistryStatus Change(const std::function<RegistryStatus(Store&)>& change) {
  const std::optional<std::string> folder = RegistryFolder();
  if (!folder) return RegistryStatus::kIo;
  FileLock lock(*folder, true);
  if (!lock.held()) return RegistryStatus::kIo;
  const std::string file = *folder + "/registry";
  Store store;
  const RegistryStatus read = ReadStore(file, store);
  // A damaged file is reported and left as it is; going on would replace it with a nearly empty
  // one.
  if (read != RegistryStatus::kOk) return read;
  const RegistryStatus changed = change(store);
  if (changed != RegistryStatus::kOk) return changed;
  return SaveStore(*folder, file, store);
}

// An empty name is allowed, unlike an empty key path.
bool IsValidValueName(std::string_view name) { return !HasControlCharacter(name); }

}  // namespace

RegistryValue RegistryValue::String(std::string_view text) {
  return {RegistryType::kString, std::vector<std::uint8_t>(text.begin(), text.end())};
}

// Stores the lowest byte first, whatever the processor's own order: 0x12345678 becomes 78 56 34
// 12.
RegistryValue RegistryValue::Dword(std::uint32_t value) {
  return {RegistryType::kDword,
          {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
           static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)}};
}

RegistryValue RegistryValue::Binary(std::vector<std::uint8_t> bytes) {
  return {RegistryType::kBinary, std::move(bytes)};
}

// Accepts a header line, then "K root path" for a key and "V type name data" for a value of the
// key last read. A false return can leave keys partly filled.
bool ParseRegistryText(std::string_view text, std::vector<RegistryKeyRecord>& keys) {
  keys.clear();
  std::set<std::string> known;
  bool first = true;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    // Even the last line must end in a line break, which shows up a file that was cut short within
    // a line.
    if (end == std::string_view::npos) return false;
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(end + 1);
    if (first) {
      if (line != kHeader) return false;
      first = false;
      continue;
    }
    const std::vector<std::string_view> tokens = SplitBlanks(line);
    if (tokens.size() == 3 && tokens[0] == "K") {
      // One digit, 0 to 4.
      if (tokens[1].size() != 1 || tokens[1][0] < '0' || tokens[1][0] >= '0' + kRootCount) {
        return false;
      }
      const auto root = static_cast<RegistryRoot>(tokens[1][0] - '0');
      const std::optional<std::string> path = Unhex(tokens[2]);
      if (!path || !IsValidKeyPath(*path)) return false;
      const std::string parent = ParentPath(*path);
      // A key whose parent has not been read yet is refused, so each parent must stand before its
      // subkeys.
      if (!parent.empty() && known.count(KeyIdentity(root, parent)) == 0) return false;
      // The insertion fails for a repeated key, also when only the case differs.
      if (!known.insert(KeyIdentity(root, *path)).second) return false;
      keys.push_back({root, *path, {}});
    } else if (tokens.size() == 4 && tokens[0] == "V" && !keys.empty()) {
      // A character below "0" wraps to a huge unsigned number, which is no known type.
      if (tokens[1].size() != 1 || !IsKnownType(static_cast<std::uint32_t>(tokens[1][0] - '0'))) {
        return false;
      }
      const auto type = static_cast<RegistryType>(tokens[1][0] - '0');
      const std::optional<std::string> name = Unhex(tokens[2]);
      const std::optional<std::string> data = Unhex(tokens[3]);
      if (!name || !data || !IsValidValueName(*name)) return false;
      if (type == RegistryType::kDword && data->size() != 4) return false;
      auto& values = keys.back().values;
      const std::string folded = Folded(*name);
      for (const auto& [other, value] : values) {
        if (Folded(other) == folded) return false;
      }
      values.emplace_back(*name, RegistryValue{type, {data->begin(), data->end()}});
    } else {
      return false;
    }
  }
  // An empty text never reached the header and is refused too.
  return !first;
}

// Must stay the exact counterpart of ParseRegistryText: keys in list order, each followed by its
// values.
std::string PrintRegistryText(const std::vector<RegistryKeyRecord>& keys) {
  std::string text(kHeader);
  text += '\n';
  for (const RegistryKeyRecord& key : keys) {
    text += "K " + std::to_string(static_cast<int>(key.root)) + " " + Hex(key.path) + "\n";
    for (const auto& [name, value] : key.values) {
      text += "V " + std::to_string(static_cast<std::uint32_t>(value.type)) + " " + Hex(name) +
              " " +
              Hex(std::string_view(reinterpret_cast<const char*>(value.data.data()),
                                   value.data.size())) +
              "\n";
    }
  }
  return text;
}

std::string RegistryFilePath() {
  const std::optional<std::string> folder = RegistryFolder();
  return folder ? *folder + "/registry" : std::string();
}

// Adds the missing keys from the top down. For "A\B\C" end becomes 1, 3 and npos, which gives the
// prefixes "A", "A\B" and the whole path. A key that already exists is no error.
RegistryStatus CreateRegistryKey(RegistryRoot root, std::string_view key) {
  if (!IsValidKeyPath(key)) return RegistryStatus::kBadName;
  return Change([&](Store& store) {
    std::size_t end = 0;
    while (end != std::string_view::npos) {
      // The first search starts at 1; a valid path has no backslash at 0.
      end = key.find('\\', end + 1);
      const std::string_view prefix = key.substr(0, end);
      if (store.Find(root, prefix) == nullptr) {
        store.keys.push_back({root, std::string(prefix), {}});
      }
    }
    return RegistryStatus::kOk;
  });
}

bool RegistryKeyExists(RegistryRoot root, std::string_view key) {
  if (!IsValidKeyPath(key)) return false;
  return ReadForQuery().Find(root, key) != nullptr;
}

RegistryStatus SetRegistryValue(RegistryRoot root, std::string_view key, std::string_view name,
                                const RegistryValue& value) {
  if (!IsValidKeyPath(key) || !IsValidValueName(name)) return RegistryStatus::kBadName;
  if (value.type == RegistryType::kDword && value.data.size() != 4) return RegistryStatus::kBadName;
  return Change([&](Store& store) {
    RegistryKeyRecord* record = store.Find(root, key);
    // The key is not created on the way; CreateRegistryKey has to come first.
    if (record == nullptr) return RegistryStatus::kNotFound;
    const std::string folded = Folded(name);
    for (auto& [other, stored] : record->values) {
      if (Folded(other) == folded) {
        // Type and data are replaced, while the name keeps its earlier spelling.
        stored = value;
        return RegistryStatus::kOk;
      }
    }
    record->values.emplace_back(std::string(name), value);
    return RegistryStatus::kOk;
  });
}

std::optional<RegistryValue> QueryRegistryValue(RegistryRoot root, std::string_view key,
                                                std::string_view name) {
  if (!IsValidKeyPath(key)) return std::nullopt;
  Store store = ReadForQuery();
  const RegistryKeyRecord* record = store.Find(root, key);
  if (record == nullptr) return std::nullopt;
  const std::string folded = Folded(name);
  for (const auto& [other, value] : record->values) {
    // Returned as a copy, since store ends with this function.
    if (Folded(other) == folded) return value;
  }
  return std::nullopt;
}

RegistryStatus DeleteRegistryValue(RegistryRoot root, std::string_view key, std::string_view name) {
  if (!IsValidKeyPath(key)) return RegistryStatus::kBadName;
  return Change([&](Store& store) {
    RegistryKeyRecord* record = store.Find(root, key);
    if (record == nullptr) return RegistryStatus::kNotFound;
    const std::string folded = Folded(name);
    auto& values = record->values;
    const auto it = std::find_if(values.begin(), values.end(),
                                 [&](const auto& value) { return Folded(value.first) == folded; });
    if (it == values.end()) return RegistryStatus::kNotFound;
    values.erase(it);
    return RegistryStatus::kOk;
  });
}

// Removes a key together with its values, but only when it has no subkeys: they would be left
// without a parent, and the parser would then refuse the whole file.
RegistryStatus DeleteRegistryKey(RegistryRoot root, std::string_view key) {
  if (!IsValidKeyPath(key)) return RegistryStatus::kBadName;
  return Change([&](Store& store) {
    RegistryKeyRecord* record = store.Find(root, key);
    if (record == nullptr) return RegistryStatus::kNotFound;
    // The backslash at the end keeps "Software2" from counting as a subkey of "Software".
    const std::string below = Folded(key) + "\\";
    for (const RegistryKeyRecord& other : store.keys) {
      if (other.root == root && Folded(other.path).starts_with(below)) {
        return RegistryStatus::kHasSubkeys;
      }
    }
    // The distance from the start of the vector turns the pointer from Find into an iterator.
    store.keys.erase(store.keys.begin() + (record - store.keys.data()));
    return RegistryStatus::kOk;
  });
}

std::vector<std::string> ListRegistrySubkeys(RegistryRoot root, std::string_view key) {
  std::vector<std::string> names;
  if (!IsValidKeyPath(key)) return names;
  const std::string below = Folded(key) + "\\";
  for (const RegistryKeyRecord& other : ReadForQuery().keys) {
    if (other.root != root || !Folded(other.path).starts_with(below)) continue;
    // For the key "Software", "Software\Kve" leaves "Kve", which is listed; "Software\Kve\Fonts"
    // leaves "Kve\Fonts", which lies deeper and is skipped.
    const std::string rest = other.path.substr(below.size());
    if (rest.find('\\') == std::string::npos) names.push_back(rest);
  }
  return names;
}

// Names come in stored order; a missing key and a key without values both give an empty list.
std::vector<std::string> ListRegistryValues(RegistryRoot root, std::string_view key) {
  std::vector<std::string> names;
  if (!IsValidKeyPath(key)) return names;
  Store store = ReadForQuery();
  if (const RegistryKeyRecord* record = store.Find(root, key)) {
    for (const auto& value : record->values) names.push_back(value.first);
  }
  return names;
}

}  // namespace kve::platform
