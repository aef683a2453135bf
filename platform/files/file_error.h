// Why a file-system operation failed, as a small set of kinds the engine maps to its own result
// codes, plus the operating system's error number for debug output; and FileResult, the value or
// error that every file and path function returns.
#pragma once

#include <cassert>
#include <optional>
#include <string>
#include <utility>

namespace kve::platform {

enum class FileErrorKind {
  kNotFound,       // the file, or a folder on its path, does not exist (or the drive is unmapped)
  kAccessDenied,   // permissions or a read-only file system refuse the operation
  kAlreadyExists,  // the name is taken and the operation must not replace it
  kIsFolder,       // a file operation met a folder
  kNotEmpty,       // a folder to remove still holds entries
  kNoSpace,        // the disk or the user's quota is full
  kOther,          // anything else; see system_code
};

struct FileError {
  FileErrorKind kind = FileErrorKind::kOther;
  // errno of the call that failed; 0 when the layer refused the request itself.
  int system_code = 0;

  // The kind for an errno value (ENOENT and ENOTDIR are kNotFound, EACCES, EPERM and EROFS
  // kAccessDenied, ENOSPC and EDQUOT kNoSpace...).
  static FileError FromErrno(int code);
  // The system's text for system_code, for debug output; never empty.
  std::string Describe() const;
};

// Holds either a value or a FileError. Reading value() of a failed result, or error() of a
// successful one, is a programming error (asserted in debug builds).
template <typename T>
class [[nodiscard]] FileResult {
 public:
  FileResult(T value) : value_(std::move(value)) {}
  FileResult(FileError error) : error_(error) {}

  bool ok() const { return value_.has_value(); }
  explicit operator bool() const { return ok(); }
  T& value() & {
    assert(ok());
    return *value_;
  }
  const T& value() const& {
    assert(ok());
    return *value_;
  }
  T&& value() && {
    assert(ok());
    return std::move(*value_);
  }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  const FileError& error() const {
    assert(!ok());
    return error_;
  }

 private:
  std::optional<T> value_;
  FileError error_;
};

template <>
class [[nodiscard]] FileResult<void> {
 public:
  FileResult() = default;
  FileResult(FileError error) : failed_(true), error_(error) {}

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  const FileError& error() const {
    assert(!ok());
    return error_;
  }

 private:
  bool failed_ = false;
  FileError error_;
};

}  // namespace kve::platform
