// The registry: keys under five roots, each holding named values (strings, 32-bit numbers and
// bytes; the value without a name is the key's default value) and subkeys. Key and value names
// are compared without regard to ASCII letter case and keep the case they were created with. Key
// paths separate their names by "\"; a name is never a file path.
//
// The whole registry of the user is one file, $XDG_CONFIG_HOME/kve/registry, shared by the
// engine and the companion programs. Every change reads the file, changes it and saves it as a
// flushed temporary file renamed over the old one (mode 0600), all under a lock on a second file,
// so changes of several processes at once are never lost. A file that does not parse is never
// overwritten: reads then find nothing and changes fail with kDamaged.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kve::platform {

enum class RegistryRoot { kClassesRoot, kCurrentConfig, kCurrentUser, kLocalMachine, kUsers };

// The numbers are the value types' Windows numbers.
enum class RegistryType : std::uint32_t { kString = 1, kBinary = 3, kDword = 4 };

struct RegistryValue {
  RegistryType type = RegistryType::kString;
  std::vector<std::uint8_t> data;  // a string's UTF-8 bytes without a closing NUL; a dword's 4
                                   // bytes, least significant first
  static RegistryValue String(std::string_view text);
  static RegistryValue Dword(std::uint32_t value);
  static RegistryValue Binary(std::vector<std::uint8_t> bytes);
  std::string AsString() const { return std::string(data.begin(), data.end()); }
};

enum class RegistryStatus {
  kOk,
  kNotFound,    // the key (or value) does not exist
  kBadName,     // an empty key path, an empty name in it, or a name holding a control character
  kHasSubkeys,  // a key with subkeys cannot be deleted
  kDamaged,     // the file does not parse
  kIo,          // the file or its lock could not be read or written
};

// Creates the key and every missing key above it (an existing key is fine).
RegistryStatus CreateRegistryKey(RegistryRoot root, std::string_view key);
bool RegistryKeyExists(RegistryRoot root, std::string_view key);
// Sets a value of an existing key (an empty name sets the default value).
RegistryStatus SetRegistryValue(RegistryRoot root, std::string_view key, std::string_view name,
                                const RegistryValue& value);
std::optional<RegistryValue> QueryRegistryValue(RegistryRoot root, std::string_view key,
                                                std::string_view name);
RegistryStatus DeleteRegistryValue(RegistryRoot root, std::string_view key, std::string_view name);
// Deletes a key that has no subkeys, with its values.
RegistryStatus DeleteRegistryKey(RegistryRoot root, std::string_view key);
// The names of the key's direct subkeys and of its values, in the order they were created;
// empty for a missing key.
std::vector<std::string> ListRegistrySubkeys(RegistryRoot root, std::string_view key);
std::vector<std::string> ListRegistryValues(RegistryRoot root, std::string_view key);

// The registry file's path (for tests and diagnostics); empty when no configuration folder is
// known.
std::string RegistryFilePath();

// The text form of a registry file: parses and prints the stored keys. Exposed for the file's
// fuzz target; false for any text that is not a well-formed registry file.
struct RegistryKeyRecord {
  RegistryRoot root = RegistryRoot::kCurrentUser;
  std::string path;
  std::vector<std::pair<std::string, RegistryValue>> values;
};
bool ParseRegistryText(std::string_view text, std::vector<RegistryKeyRecord>& keys);
std::string PrintRegistryText(const std::vector<RegistryKeyRecord>& keys);

}  // namespace kve::platform
