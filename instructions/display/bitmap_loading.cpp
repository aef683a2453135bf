/*
 * Puts a picture file into a bitmap slot for the script. LoadBitmapForScript validates the slot
 * number, tries the preload, then either loads within the handler or gives the thread a procedure
 * and has the instruction looked at again. LoadAtOnce turns failure codes into fatal messages.
 */
#include "instructions/display/bitmap_loading.h"

#include <cstring>
#include <memory>

#include "graphics/pictures/bitmap_files.h"
#include "graphics/pictures/load_hold_window.h"
#include "graphics/procedures/bitmap_load_procedures.h"
#include "interpreter/vm/argument_validators.h"
#include "interpreter/vm/fatal_error.h"
#include "interpreter/vm/instruction_table.h"
#include "interpreter/vm/vm_thread.h"

namespace kve {
namespace {

// A null name would be undefined for the messages' %s, so it is shown as empty text.
const char* Shown(const char* name) { return name != nullptr ? name : ""; }

// The loads at once: their failures end the script.
std::uint32_t LoadAtOnce(CThread& t, std::uint32_t bitmap, const char* archive, const char* file) {
  const char* format = nullptr;
  switch (LoadBitmapFile(bitmap, archive, file)) {
    case 0x80000002:
      format = "指定されたBMPファイル [ %s : %s ] はWindows用のデータではありません";
      break;
    case 0x80000003:
      format = "指定されたBMPファイル [ %s : %s ] はサポート外のプレーン数のデータです";
      break;
    case 0x80000004:
      format = "指定されたBG/BMPファイル [ %s : %s ] はサポート外のビットカウントのデータです";
      break;
    case 0x80000005:
      format = "指定されたBMPファイル [ %s : %s ] は圧縮されているので扱えません";
      break;
    case 0x80000006:
      format = "指定されたBMPファイル [ %s : %s ] は無効なサイズのデータです";
      break;
    case 0x80000008:
      format = "指定されたBG/BMPファイル [ %s : %s ] はメモリ不足のため読み込めません";
      break;
    case kBitmapFileMissing:
      format = "指定されたファイル [ %s : %s ] は存在しません";
      break;
    default:
      // Any code without a case above, success included, leaves here, so format is set whenever
      // the report is reached.
      return kHandlerNext;
  }
  ReportFatalScriptErrorF(t, format, Shown(archive), Shown(file));
}

}  // namespace

std::uint32_t LoadBitmapForScript(CThread& thread, std::uint32_t bitmap, const char* archive,
                                  const char* file) {
  CheckBitmapNumber(bitmap, thread);
  // Here 0 means the preload filled the bitmap, and nothing is left to load.
  if (LoadBitmapFromPreload(bitmap, archive, file, false) == 0) return kHandlerNext;
  // A null file name counts as plain, which also keeps strchr from reading it.
  const bool composite = file != nullptr && std::strchr(file, '/') != nullptr;
  if (!composite && ShouldLoadBitmapNow() != 0) return LoadAtOnce(thread, bitmap, archive, file);
  thread.SetProcedure(std::make_unique<CProcLoadBitmap>(&thread, bitmap, archive, file));
  return kHandlerReexamine;
}

}  // namespace kve
