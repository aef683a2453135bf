// Our own colour quantiser for GIF files: exact for pictures of up to 256 colours, a median cut
// of the colour histogram above that. Every step is ordered by value, so one picture always
// gives the same palette.
#include <algorithm>
#include <array>

#include "platform/images/image_codecs.h"

namespace kve::platform::image_codecs {
namespace {

struct ColourCount {
  std::uint32_t colour;  // 0xRRGGBB
  std::uint64_t count;
};

std::uint32_t Channel(std::uint32_t colour, int channel) {
  return (colour >> (16 - 8 * channel)) & 0xFF;
}

// A box of the median cut: a run of the colour list.
struct Box {
  std::size_t begin;
  std::size_t end;
  int widest = 0;            // the channel of the largest spread
  std::uint32_t spread = 0;  // that spread
};

void Measure(const std::vector<ColourCount>& colours, Box& box) {
  std::array<std::uint32_t, 3> low{255, 255, 255};
  std::array<std::uint32_t, 3> high{0, 0, 0};
  for (std::size_t i = box.begin; i < box.end; ++i) {
    for (int c = 0; c < 3; ++c) {
      low[c] = std::min(low[c], Channel(colours[i].colour, c));
      high[c] = std::max(high[c], Channel(colours[i].colour, c));
    }
  }
  box.spread = 0;
  for (int c = 0; c < 3; ++c) {
    if (high[c] - low[c] > box.spread || c == 0) {
      box.spread = high[c] - low[c];
      box.widest = c;
    }
  }
}

std::vector<Box> MedianCut(std::vector<ColourCount>& colours) {
  std::vector<Box> boxes{{0, colours.size()}};
  Measure(colours, boxes[0]);
  while (boxes.size() < 256) {
    // The box of the largest spread that can still be split; the first of equals.
    Box* chosen = nullptr;
    for (Box& box : boxes) {
      if (box.end - box.begin >= 2 && (chosen == nullptr || box.spread > chosen->spread)) {
        chosen = &box;
      }
    }
    if (chosen == nullptr) break;
    const int channel = chosen->widest;
    std::sort(colours.begin() + chosen->begin, colours.begin() + chosen->end,
              [channel](const ColourCount& a, const ColourCount& b) {
                const std::uint32_t ka = Channel(a.colour, channel);
                const std::uint32_t kb = Channel(b.colour, channel);
                return ka != kb ? ka < kb : a.colour < b.colour;
              });
    std::uint64_t total = 0;
    for (std::size_t i = chosen->begin; i < chosen->end; ++i) total += colours[i].count;
    // The split where half the pixels lie before it, leaving at least one colour on each side.
    std::uint64_t seen = 0;
    std::size_t split = chosen->begin + 1;
    for (std::size_t i = chosen->begin; i + 1 < chosen->end; ++i) {
      seen += colours[i].count;
      split = i + 1;
      if (2 * seen >= total) break;
    }
    Box upper{split, chosen->end};
    chosen->end = split;
    Measure(colours, *chosen);
    Measure(colours, upper);
    boxes.push_back(upper);
  }
  return boxes;
}

}  // namespace

Palette QuantiseColours(const ImageRows& rows) {
  const std::size_t pixel_count = std::size_t{rows.width} * rows.height;
  std::vector<std::uint32_t> pixels(pixel_count);
  for (std::uint32_t y = 0; y < rows.height; ++y) {
    const std::uint8_t* in = rows.pixels + y * rows.pitch;
    for (std::uint32_t x = 0; x < rows.width; ++x) {
      pixels[std::size_t{y} * rows.width + x] =
          std::uint32_t{in[4 * x + 2]} << 16 | std::uint32_t{in[4 * x + 1]} << 8 | in[4 * x];
    }
  }
  std::vector<std::uint32_t> sorted = pixels;
  std::sort(sorted.begin(), sorted.end());
  std::vector<ColourCount> colours;
  for (std::uint32_t colour : sorted) {
    if (colours.empty() || colours.back().colour != colour) {
      colours.push_back({colour, 0});
    }
    ++colours.back().count;
  }
  sorted = {};

  Palette palette;
  // Each distinct colour's palette index, in ascending colour order.
  std::vector<std::pair<std::uint32_t, std::uint8_t>> lookup;
  if (colours.size() <= 256) {
    for (std::size_t i = 0; i < colours.size(); ++i) {
      palette.colours.push_back(colours[i].colour);
      lookup.emplace_back(colours[i].colour, static_cast<std::uint8_t>(i));
    }
  } else {
    const std::vector<Box> boxes = MedianCut(colours);
    for (std::size_t b = 0; b < boxes.size(); ++b) {
      std::array<std::uint64_t, 3> sums{};
      std::uint64_t total = 0;
      for (std::size_t i = boxes[b].begin; i < boxes[b].end; ++i) {
        for (int c = 0; c < 3; ++c) sums[c] += Channel(colours[i].colour, c) * colours[i].count;
        total += colours[i].count;
        lookup.emplace_back(colours[i].colour, static_cast<std::uint8_t>(b));
      }
      std::uint32_t mean = 0;
      for (int c = 0; c < 3; ++c) {
        mean = mean << 8 | static_cast<std::uint32_t>((sums[c] + total / 2) / total);
      }
      palette.colours.push_back(mean);
    }
    std::sort(lookup.begin(), lookup.end());
  }
  palette.indices.resize(pixel_count);
  for (std::size_t i = 0; i < pixel_count; ++i) {
    const auto it =
        std::lower_bound(lookup.begin(), lookup.end(), std::make_pair(pixels[i], std::uint8_t{0}));
    palette.indices[i] = it->second;
  }
  return palette;
}

}  // namespace kve::platform::image_codecs
