// The icon set-up records as scripts pass them in their own memory, translated into the native
// records the icon-set code reads (script pointers resolved, groups and units copied), and the
// readable listing of an extended set-up record that the debug instruction shows.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "display/icon_sets/icon_records.h"

namespace kve {

class CThread;

// The size of the script's plain set-up record.
inline constexpr std::uint32_t kScriptIconSetupBytes = 32;
inline constexpr std::uint32_t kScriptIconSetupExBytes = 40;

// The translation's refusals.
inline constexpr std::uint32_t kIconSetupRecordInvalid = 2;
inline constexpr std::uint32_t kIconGroupRecordInvalid = 3;

// The record is the memory behind the script's set-up pointer (empty for the null pointer). 0
// with out filled; 2 for no record, one shorter than a set-up record, or a group count outside
// 1..256 (or a null group pointer); 3 for a group whose unit count is outside 1..1024 or whose
// unit pointer is null. Group and unit records that do not lie whole in their memory end the
// script with the invalid-pointer message.
std::uint32_t TranslateIconSetup(NativeIconSetup& out, std::span<const std::uint8_t> record,
                                 CThread& thread);
std::uint32_t TranslateIconSetupEx(NativeIconSetupEx& out, std::span<const std::uint8_t> record,
                                   CThread& thread);

// The listing of every group and unit of an extended set-up record.
std::string DumpIconSet(const IconSetupRecordEx& setup);

// The listing of the extended set-up record in script memory and its group count, or -1 when
// the translation refuses it.
std::int32_t DescribeIconGroups(std::string& text, std::span<const std::uint8_t> record,
                                CThread& thread);

}  // namespace kve
