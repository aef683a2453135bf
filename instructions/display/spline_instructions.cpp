// $C0C0-$C0C3 splines kept under numeric ids.
#include <algorithm>
#include <vector>

#include "instructions/display/display_arguments.h"
#include "instructions/display/display_instruction_rows.h"
#include "instructions/display/particle_services.h"
#include "interpreter/memory/script_memory.h"

namespace kve {
namespace {

// The distance from one point to the next in script memory. The loop below takes three words, 12
// bytes, and steps over the fourth.
constexpr std::uint32_t kRecordBytes = 16;
// A spline keeps this many points; the records past them are not read.
constexpr std::uint32_t kKeptPoints = 100;

std::uint32_t CreateSplineRow(CThread& t) {
  t.Push(CreateSpline());
  return kHandlerNext;
}

std::uint32_t DeleteSplineRow(CThread& t) {
  const auto [id] = PopArguments<Word>(t);
  t.Push(DeleteSpline(id));
  return kHandlerNext;
}

std::uint32_t SetSplinePointsRow(CThread& t) {
  // The arguments come off last first: duration, pointer, then id and count. The pointer is popped
  // as a raw word because the extent to check depends on count, which is not known yet.
  const std::uint32_t duration = t.Pop();
  const std::uint32_t pointer = t.Pop();
  const auto [id, count] = PopArguments<Word, Word>(t);
  std::vector<SplinePoint> points;
  // With fewer than two points or a duration below 2 the pointer is not looked at. The empty list
  // still goes to SetSplinePoints, whose answer the script gets.
  if (count >= 2 && duration >= 2) {
    // A count of 250 is cut to 100, so 100 * 16 = 1600 bytes have to be accessible, not 4000.
    const std::uint32_t kept = std::min(count, kKeptPoints);
    const std::uint8_t* records =
        AccessScriptMemory(pointer, std::uint64_t{kept} * kRecordBytes, t);
    for (std::uint32_t i = 0; i < kept; ++i) {
      const std::uint8_t* record = records + std::size_t{i} * kRecordBytes;
      points.push_back({static_cast<std::int32_t>(ReadWord(record, 0)),
                        static_cast<std::int32_t>(ReadWord(record, 1)),
                        static_cast<std::int32_t>(ReadWord(record, 2))});
    }
  }
  // The count goes on uncut, next to a list of at most 100 points.
  t.Push(SetSplinePoints(id, points, count, duration));
  return kHandlerNext;
}

std::uint32_t EvaluateSplineRow(CThread& t) {
  const auto [out, id, time] = PopArguments<Record<12>, Word, Word>(t);
  SplinePoint point;
  const std::uint32_t code = EvaluateSpline(&point, id, time);
  // Code 0 alone fills the three words of the record; the code is pushed in either case.
  if (code == 0) {
    WriteWord(out, 0, static_cast<std::uint32_t>(point.x));
    WriteWord(out, 1, static_cast<std::uint32_t>(point.y));
    WriteWord(out, 2, static_cast<std::uint32_t>(point.z));
  }
  t.Push(code);
  return kHandlerNext;
}

constexpr InstructionRow kRows[] = {
    {0xC0, CreateSplineRow, "CREATE_SPLINE"},
    {0xC1, DeleteSplineRow, "DELETE_SPLINE"},
    {0xC2, SetSplinePointsRow, "SET_SPLINE_POINTS"},
    {0xC3, EvaluateSplineRow, "EVALUATE_SPLINE"},
};

}  // namespace

std::span<const InstructionRow> SplineInstructionRows() { return kRows; }

}  // namespace kve
