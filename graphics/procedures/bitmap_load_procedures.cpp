/*
 * Turns loaded or decoded bytes into pictures for scripts. The two file procedures supply just
 * Decode: their base class loads the file, or composes the parts of a composite name, and leaves
 * the bytes in data_, LoadedSize() long. The register procedure overrides Finish instead and works
 * on its job's decoded output. Readers' refusals become fatal script errors in the load and plain
 * result numbers in the register.
 */
#include "graphics/procedures/bitmap_load_procedures.h"

#include "foundation/loader/preloaded_data.h"
#include "graphics/pictures/bitmap_files.h"
#include "graphics/pictures/picture_readers.h"
#include "interpreter/vm/fatal_error.h"

namespace kve {
namespace {

constexpr const char* kNoMemory = "何らかの要因によりメモリが確保できません";

// Each text takes the archive and then the file name. Null marks a code that is no complaint about
// the file's contents.
const char* BmpRefusal(ResultCode code) {
  switch (code) {
    case kBmpInfoHeaderSize:
      return "指定されたBMPファイル [ %s : %s ] はWindows用のデータではありません";
    case kBmpPlanes:
      return "指定されたBMPファイル [ %s : %s ] はサポート外のプレーン数のデータです";
    case kBmpBitCount:
      return "指定されたBMPファイル [ %s : %s ] はサポート外のビットカウントのデータです";
    case kBmpCompressed:
      return "指定されたBMPファイル [ %s : %s ] は圧縮されているので扱えません";
    case kBmpBadSize:
      return "指定されたBMPファイル [ %s : %s ] は無効なサイズのデータです";
    default:
      return nullptr;
  }
}

// Null stays distinct from an empty string, so an empty file name still counts as a name in
// Finish.
std::optional<std::string> Copy(const char* text) {
  return text != nullptr ? std::optional<std::string>(text) : std::nullopt;
}

const char* TextOrNull(const std::optional<std::string>& text) {
  return text ? text->c_str() : nullptr;
}

}  // namespace

CProcLoadBitmap::CProcLoadBitmap(CThread* owner, std::uint32_t bitmap, const char* archive,
                                 const char* file)
    : DCProcImageSynth(owner, archive, file), bitmap_(bitmap) {}

std::uint32_t CProcLoadBitmap::Decode() {
  const std::span<const std::uint8_t> picture(data_.buffer, LoadedSize());
  const ResultCode code = LoadBmpPicture(bitmap_, picture);
  // Just this code leads on to the raw reader; a damaged BMP is refused below. A composed canvas
  // is a raw picture and takes this path. The cases without a break rely on the fatal report not
  // returning.
  if (code == kBmpNotBmp) {
    switch (LoadRawPicture(bitmap_, picture)) {
      case kRawPictureLoaded:
        return 1;
      case kRawPictureUnsupported:
        ReportFatalScriptError(LoadFailureText(), *GetOwner());
      default:
        ReportFatalScriptError(kNoMemory, *GetOwner());
    }
  }
  if (code == kResultOk) return 1;
  const char* refusal = BmpRefusal(code);
  // The bitmap itself could not be made.
  if (refusal == nullptr) ReportFatalScriptError(kNoMemory, *GetOwner());
  ReportFatalScriptErrorF(*GetOwner(), refusal, ArchiveText(), FileName().c_str());
}

DCProcPreloadBmp::DCProcPreloadBmp(CThread* owner, const char* archive, const char* file)
    : DCProcImageSynth(owner, archive, file) {}

std::uint32_t DCProcPreloadBmp::Decode() {
  DCPrlddDtMngr* manager = GetPreloadedDataManager();
  if (manager != nullptr) {
    // The full name as asked is the key, so a composite picture is kept already composed.
    manager->AddPreloadedData(ArchiveOrNull(), FileName().c_str(), data_.buffer, LoadedSize());
  }
  return 1;
}

DCProcRegisterBmp::DCProcRegisterBmp(CThread* owner, std::uint32_t bitmap,
                                     std::span<const std::uint8_t> data, const char* archive,
                                     const char* file, std::uint32_t option)
    : DCProcDecodeData(owner, 0, data),
      bitmap_(bitmap),
      archive_(Copy(archive)),
      file_(Copy(file)),
      option_(option) {}

void DCProcRegisterBmp::Finish(std::uint32_t decoded_size) {
  LoaderJob& job = Job();
  if (decoded_size == 0) {
    DCProcDecodeData::Finish(kRegisterBmpNothingDecoded);
    return;
  }
  const std::span<const std::uint8_t> picture(job.output);
  std::uint32_t result = kRegisterBmpOk;
  // Without a bitmap no reader runs and the result stays 0, so the data can still be kept under
  // its name.
  if (bitmap_ != 0xFFFFFFFF) result = LoadRawPicture(bitmap_, picture);
  if (result == kRawPictureLoaded && file_) {
    if (option_ != 0) {
      PreloadBitmapFile(TextOrNull(archive_), file_->c_str(), picture);
    } else {
      StoreBitmapFileInCache(TextOrNull(archive_), file_->c_str(), picture);
    }
  }
  // The picture is a view of this output, so it is emptied only after the reader and the stores
  // have used it.
  job.output = {};
  DCProcDecodeData::Finish(result);
}

}  // namespace kve
