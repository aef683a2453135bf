#include "platform/files/file_error.h"

#include <cerrno>
#include <cstring>

namespace kve::platform {

FileError FileError::FromErrno(int code) {
  FileErrorKind kind = FileErrorKind::kOther;
  switch (code) {
    case ENOENT:
    case ENOTDIR:
      kind = FileErrorKind::kNotFound;
      break;
    case EACCES:
    case EPERM:
    case EROFS:
      kind = FileErrorKind::kAccessDenied;
      break;
    case EEXIST:
      kind = FileErrorKind::kAlreadyExists;
      break;
    case EISDIR:
      kind = FileErrorKind::kIsFolder;
      break;
    case ENOTEMPTY:
      kind = FileErrorKind::kNotEmpty;
      break;
    case ENOSPC:
    case EDQUOT:
      kind = FileErrorKind::kNoSpace;
      break;
    default:
      break;
  }
  return FileError{kind, code};
}

std::string FileError::Describe() const {
  if (system_code == 0) {
    switch (kind) {
      case FileErrorKind::kNotFound:
        return "not found";
      case FileErrorKind::kAccessDenied:
        return "access denied";
      case FileErrorKind::kAlreadyExists:
        return "already exists";
      case FileErrorKind::kIsFolder:
        return "is a folder";
      case FileErrorKind::kNotEmpty:
        return "folder not empty";
      case FileErrorKind::kNoSpace:
        return "no space left";
      case FileErrorKind::kOther:
        break;
    }
    return "file operation failed";
  }
  char buffer[256];
  // The GNU strerror_r returns the text, possibly not in buffer.
  const char* text = strerror_r(system_code, buffer, sizeof buffer);
  return std::string(text) + " (errno " + std::to_string(system_code) + ")";
}

}  // namespace kve::platform
