// The scalar bicubic rows: every byte's weighted sum in single precision, tap by tap.
#include "graphics/resampling/bicubic_stretch.h"
#include "graphics/resampling/bicubic_taps.h"

namespace kve {
namespace {

void Rows(const BicubicRows& r) {
  const ImageDescriptor& s = r.source;
  bicubic::ForEachPixel(
      r, [&s](std::uint8_t* out, const bicubic::Taps& rows, const bicubic::Taps& columns) {
        float sum = 0.0f;
        float acc[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        for (int j = 0; j < 4; ++j) {
          // Weight 0 also marks a tap outside the source, whose index may be negative or past the
          // last row, so the skip must come before the row is looked up.
          if (rows.weight[j] == 0.0f) continue;
          const std::uint8_t* line = s.Row(static_cast<std::uint32_t>(rows.index[j]));
          float row_sum = 0.0f;
          float row_acc[4] = {0.0f, 0.0f, 0.0f, 0.0f};
          for (int i = 0; i < 4; ++i) {
            if (columns.weight[i] == 0.0f) continue;
            const float w = columns.weight[i] * rows.weight[j];
            const std::uint8_t* p = line + columns.index[i] * 4;
            row_sum += w;
            for (int c = 0; c < 4; ++c) row_acc[c] += w * static_cast<float>(p[c]);
          }
          // Float addition depends on order: adding a row's subtotal rather than each tap keeps
          // the bytes equal to the vector form's.
          sum += row_sum;
          for (int c = 0; c < 4; ++c) acc[c] += row_acc[c];
        }
        // With no tap inside, this is 0 / 0, a NaN that ToByte turns into 0.
        for (int c = 0; c < 4; ++c) out[c] = bicubic::ToByte(acc[c] / sum);
      });
}

}  // namespace

BicubicRowsKernel ScalarBicubicRows() { return Rows; }

}  // namespace kve
