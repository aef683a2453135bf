// $9100-$910D: engine switches and bitmap services of group $91 (presenting every frame, bitmap
// files kept in the cache or registered from script memory, the scene drawn into a bitmap, the
// image operations' and the glyphs' settings).
#include <memory>
#include <span>

#include "graphics/image_library.h"
#include "graphics/movies/movie_service_hooks.h"
#include "graphics/pictures/bitmap_files.h"
#include "graphics/procedures/bitmap_load_procedures.h"
#include "instructions/display/display_arguments.h"
#include "instructions/display/display_instruction_rows.h"
#include "instructions/display/display_services.h"
#include "instructions/display/knobs_and_maps/script_bytes.h"
#include "instructions/display/knobs_and_maps/value_rows.h"
#include "interpreter/run/engine_run_state.h"
#include "shell/frame_presentation.h"
#include "text/fonts/rendering_settings.h"

namespace kve {
namespace {

std::uint32_t CacheBitmapFile(CThread& t) {
  const auto [archive, file, data, size] = PopArguments<Text, Text, Word, Word>(t);
  t.Push(StoreBitmapFileInCache(archive, file, ScriptBytes(data, size, t)));
  return kHandlerNext;
}

// The thread waits while the data is decoded on a worker thread; the procedure pushes the result.
std::uint32_t RegisterBitmap(CThread& t) {
  const auto [bitmap, data, size, archive, file, option] =
      PopArguments<Bitmap, Word, Word, Text, Text, Word>(t);
  t.SetProcedure(std::make_unique<DCProcRegisterBmp>(&t, bitmap, ScriptBytes(data, size, t),
                                                     archive, file, option));
  return kHandlerReexamine;
}

// The screen's (0, 0) lands at (x, y) of the bitmap.
std::uint32_t RenderSceneToBitmap(CThread& t) {
  const auto [bitmap, x, y, priority] = PopArguments<Bitmap, Int, Int, Word>(t);
  // Negated as the script's 32-bit words wrap, so that the lowest integer stays itself.
  const auto negate = [](std::int32_t v) {
    return static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(v));
  };
  t.Push(DisplayManager(t).RenderSceneToBitmap(static_cast<std::int32_t>(bitmap), negate(x),
                                               negate(y), priority));
  return kHandlerNext;
}

std::uint32_t SetDisplayOffset(CThread& t) {
  const auto [x, y] = PopArguments<Int, Int>(t);
  DisplayManager(t).SetDisplayOffset(x, y);
  return kHandlerNext;
}

// 1 accepted, 0 for an unknown id.
std::uint32_t SetImageOpParameterRow(CThread& t) {
  const auto [id, value] = PopArguments<Word, Word>(t);
  t.Push(SetImageOpParameter(id, value) == 0 ? 1 : 0);
  return kHandlerNext;
}

constexpr InstructionRow kRows[] = {
    {0x00, SetterRow<SetForcedPresent>, "SET_ALWAYS_PRESENT"},
    {0x03, CacheBitmapFile, "CACHE_BITMAP_FILE"},
    {0x04, RegisterBitmap, "REGISTER_BITMAP"},
    {0x05, RenderSceneToBitmap, "RENDER_SCENE_TO_BITMAP"},
    {0x06, SetDisplayOffset, "SET_DISPLAY_OFFSET"},
    {0x09, AnswerRow<SetVideoSizeMode>, "SET_VIDEO_RENDERER_SIZE_MODE"},
    {0x0A, SetImageOpParameterRow, "SET_IMAGE_OP_PARAMETER"},
    {0x0B, SetterRow<SetPoolForImageJobs>, "SET_PARALLEL_RUN_IMAGE_POOL_OFF"},
    {0x0C, AnswerRow<fonts::SetGlyphAlphaCurve>, "SET_GLYPH_ALPHA_CURVE"},
    {0x0D, SetterRow<fonts::SetUseFacePitch>, "SET_USE_FACE_PITCH"},
};

}  // namespace

std::span<const InstructionRow> EngineSwitchInstructionRows() { return kRows; }

}  // namespace kve
