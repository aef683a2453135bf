#include "display/objects/rain/rain_generator.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "foundation/numeric/thread_random.h"
#include "platform/system/time.h"

namespace kve {
namespace {

constexpr std::uint32_t kPauseMs = 500;
constexpr std::int64_t kEmitDepth = 100;

std::int64_t Random() { return ThreadRandomSequence().Next(); }

// A random place in [from, from + span) (or (from + span, from] for a negative span).
std::int64_t Place(std::int32_t from, std::int32_t to) {
  const std::int64_t span = std::int64_t{to} - from;
  return from + Random() % span;
}

// v * projection / z, or false when the product leaves 64 bits.
bool Project(std::int64_t v, std::int64_t projection, std::int64_t z, std::int64_t* out) {
  std::int64_t product = 0;
  if (__builtin_mul_overflow(v, projection, &product)) return false;
  *out = product / z;
  return true;
}

}  // namespace

NCRainGenerator::~NCRainGenerator() { ClearDrops(); }

void NCRainGenerator::ClearDrops() {
  for (auto* node = drops_.head(); node != nullptr; node = node->next)
    drop_store_.Delete(node->item);
  drops_.Clear();
}

void NCRainGenerator::SetDropParams(const RainDropSettings& settings) {
  settings_ = settings;
  for (std::size_t i = 0; i < 3; ++i) {
    fall_[i] = std::int64_t{settings.direction[i]} * (settings.fall >> 8);
    drop_[i] = std::int64_t{settings.direction[i]} * (settings.length >> 8);
  }
}

void NCRainGenerator::SetView(const RainViewSettings& view) {
  view_ = view;
  for (std::size_t i = 0; i < 3; ++i) {
    const double angle = view.angles[i] * std::numbers::pi / 1800.0;
    sine_[i] = static_cast<std::int64_t>(std::sin(angle) * 256);
    cosine_[i] = static_cast<std::int64_t>(std::cos(angle) * 256);
  }
}

std::uint32_t NCRainGenerator::Now() { return platform::GetTickMilliseconds(); }

void NCRainGenerator::Start(std::uint32_t ms) {
  ClearDrops();
  last_ = Now() - ms;
}

void NCRainGenerator::EmitDrops() {
  // An area without width or depth has no place to put a drop.
  if (settings_.x1 == settings_.x0 || settings_.z1 == settings_.z0) return;
  for (std::uint32_t i = 0; i < settings_.drops_per_stage; ++i) {
    RainDrop* drop = drop_store_.New();
    drop->lower[0] = Place(settings_.x0, settings_.x1);
    drop->lower[1] = settings_.y0 - Random() % kEmitDepth;
    drop->lower[2] = Place(settings_.z0, settings_.z1);
    for (std::size_t k = 0; k < 3; ++k) drop->upper[k] = drop->lower[k] - drop_[k];
    drop->number = emitted_++;
    drops_.Append(drop);
  }
}

void NCRainGenerator::StepDrops() {
  auto* node = drops_.MoveFirst();
  while (node != nullptr) {
    RainDrop* drop = node->item;
    for (std::size_t k = 0; k < 3; ++k) {
      drop->upper[k] += fall_[k];
      drop->lower[k] += fall_[k];
    }
    if (drop->upper[1] > settings_.y1) {
      node = drops_.MoveNext();
      continue;
    }
    const bool was_tail = node == drops_.tail();
    drop_store_.Delete(drop);
    drops_.RemoveCurrent();
    node = was_tail ? nullptr : drops_.GetCurrent();
  }
}

void NCRainGenerator::StepStage() {
  StepDrops();
  EmitDrops();
}

void NCRainGenerator::Advance() {
  const std::uint32_t now = Now();
  std::uint32_t elapsed = now - last_;
  if (elapsed >= kPauseMs || settings_.stage_period == 0) {
    last_ = now;
    return;
  }
  while (elapsed >= settings_.stage_period) {
    StepStage();
    elapsed -= settings_.stage_period;
  }
  last_ = now - elapsed;
}

std::array<std::int64_t, 3> NCRainGenerator::ToView(const std::array<std::int64_t, 3>& p) const {
  const std::int64_t x = p[0] - view_.position[0];
  const std::int64_t y = p[1] - view_.position[1];
  const std::int64_t z = p[2] - view_.position[2];
  const std::int64_t x1 = (cosine_[2] * x - sine_[2] * y) >> 8;
  const std::int64_t y1 = (sine_[2] * x + cosine_[2] * y) >> 8;
  const std::int64_t z2 = (sine_[1] * y1 + cosine_[1] * z) >> 8;
  const std::int64_t y2 = (cosine_[1] * y1 - sine_[1] * z) >> 8;
  const std::int64_t x3 = (sine_[0] * z2 + cosine_[0] * x1) >> 8;
  const std::int64_t z3 = (cosine_[0] * z2 - sine_[0] * x1) >> 8;
  return {x3, y2, z3};
}

bool NCRainGenerator::FindLine(const RainDrop& drop, std::uint32_t width, std::uint32_t height,
                               RainLine* line) const {
  const std::array<std::int64_t, 3> upper = ToView(drop.upper);
  const std::array<std::int64_t, 3> lower = ToView(drop.lower);
  const std::int64_t projection = view_.projection;
  for (const auto* end : {&upper, &lower}) {
    if ((*end)[2] <= projection || (*end)[2] <= 0) return false;
  }
  const std::int64_t alpha = settings_.colour >> 24;
  const std::int64_t divisor = std::max<std::int64_t>(upper[2] / 8, 1);
  const std::int64_t scaled = std::clamp<std::int64_t>(alpha * projection / divisor, 0, 255);
  std::array<std::int64_t, 4> screen{};
  if (!Project(upper[0], projection, upper[2], &screen[0]) ||
      !Project(upper[1], projection, upper[2], &screen[1]) ||
      !Project(lower[0], projection, lower[2], &screen[2]) ||
      !Project(lower[1], projection, lower[2], &screen[3]))
    return false;
  const std::int64_t cx = width / 2, cy = height / 2;
  const auto faded = static_cast<std::uint32_t>(std::min(alpha, scaled));
  *line = {cx + screen[0],
           cy - screen[1],
           cx + screen[2],
           cy - screen[3],
           (settings_.colour & 0xFFFFFF) | faded << 24,
           drop.number};
  return true;
}

void NCRainGenerator::FindLines(std::uint32_t width, std::uint32_t height,
                                std::vector<RainLine>* lines) const {
  for (auto* node = drops_.head(); node != nullptr; node = node->next) {
    RainLine line;
    if (FindLine(*node->item, width, height, &line)) lines->push_back(line);
  }
}

}  // namespace kve
