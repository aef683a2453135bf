// The result codes of the movie player and its video presenter: the platform's HRESULT values,
// kept as the numbers the player's callers see.
#pragma once

#include <cstdint>

namespace kve {

using HResult = std::uint32_t;

inline constexpr HResult kHrOk = 0;
inline constexpr HResult kHrFalse = 1;
inline constexpr HResult kHrNotImplemented = 0x80004001;
inline constexpr HResult kHrPointer = 0x80004003;
inline constexpr HResult kHrFail = 0x80004005;
inline constexpr HResult kHrUnexpected = 0x8000FFFF;
inline constexpr HResult kHrFileNotFound = 0x80070002;
inline constexpr HResult kHrOutOfMemory = 0x8007000E;
inline constexpr HResult kHrInvalidArgument = 0x80070057;
inline constexpr HResult kMfInvalidRequest = 0xC00D36B2;
inline constexpr HResult kMfInvalidMediaType = 0xC00D36B4;
inline constexpr HResult kMfNotInitialized = 0xC00D36B6;
inline constexpr HResult kMfNoMoreTypes = 0xC00D36B9;
inline constexpr HResult kMfUnsupportedService = 0xC00D36BA;
inline constexpr HResult kMfUnexpected = 0xC00D36BB;
inline constexpr HResult kMfUnsupportedByteStream = 0xC00D36C4;
inline constexpr HResult kMfUnsupportedRate = 0xC00D36D0;
inline constexpr HResult kMfShutdown = 0xC00D3E85;
inline constexpr HResult kMfSampleAllocatorEmpty = 0xC00D4A3E;
inline constexpr HResult kMfAlreadyInitialized = 0xC00D4650;
inline constexpr HResult kMfTransformTypeNotSet = 0xC00D6D60;
inline constexpr HResult kMfTransformStreamChange = 0xC00D6D61;
inline constexpr HResult kMfTransformNeedMoreInput = 0xC00D6D72;
// A device the display can no longer use.
inline constexpr HResult kDeviceRemoved = 0x88760870;
inline constexpr HResult kFormatNotAvailable = 0x8876086A;

constexpr bool Failed(HResult result) { return (result & 0x80000000u) != 0; }

}  // namespace kve
