#include "shell/file_types.h"

#include <string>
#include <string_view>

#include "platform/system/registry.h"
#include "shell/external_program.h"

namespace kve {
namespace {

// The extension and the type also name files and desktop types: a narrow set of characters.
bool IsPlainName(const std::optional<std::string>& name) {
  if (!name || name->empty()) return false;
  for (const char c : *name) {
    const bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                         (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_' || c == '+';
    if (!allowed) return false;
  }
  return true;
}

bool SetDefaultValue(const std::string& key, const std::optional<std::string>& value) {
  using platform::RegistryRoot;
  using platform::RegistryStatus;
  return platform::CreateRegistryKey(RegistryRoot::kClassesRoot, key) == RegistryStatus::kOk &&
         platform::SetRegistryValue(RegistryRoot::kClassesRoot, key, "",
                                    platform::RegistryValue::String(value.value_or(""))) ==
             RegistryStatus::kOk;
}

}  // namespace

std::uint32_t RegisterFileTypeClasses(const FileTypeRegistration& registration) {
  const FileTypeRegistration& r = registration;
  if (!IsPlainName(r.extension) || !IsPlainName(r.type)) return 0;
  for (const std::optional<std::string>* text :
       {&r.extension, &r.type, &r.description, &r.icon, &r.command}) {
    if (*text && HasControlCharacter(**text)) return 0;
  }
  const std::string& type = *r.type;
  const bool written = SetDefaultValue("." + *r.extension, r.type) &&
                       SetDefaultValue(type, r.description) &&
                       SetDefaultValue(type + "\\DefaultIcon", r.icon) &&
                       SetDefaultValue(type + "\\Shell\\Open\\Command", r.command);
  return written ? 1 : 0;
}

}  // namespace kve
