/*
 * Simulates falling drops in integer arithmetic and turns them into coloured surface lines.
 * Advance converts elapsed ticks into whole stages; each stage moves the live drops, hands
 * finished ones back to the pool and appends new ones to the list. FindLines walks that list
 * without changing it: LineDivisions gathers each drop's operands, one kernel call divides a whole
 * batch, and LineFrom builds the lines from the quotients.
 */
#include "display/objects/rain/rain_generator.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "display/objects/rain/quotients.h"
#include "foundation/numeric/thread_random.h"
#include "platform/system/time.h"

namespace kve {
namespace {

constexpr std::uint32_t kPauseMs = 500;
constexpr std::int64_t kEmitDepth = 100;

std::int64_t Random() { return ThreadRandomSequence().Next(); }

// A random place in [from, from + span) (or (from + span, from] for a negative span).
std::int64_t Place(std::int32_t from, std::int32_t to) {
  // Widened before subtracting, since two 32-bit ends can lie further apart than 32 bits hold. The
  // ends must differ, or the remainder below divides by zero.
  const std::int64_t span = std::int64_t{to} - from;
  return from + Random() % span;
}

}  // namespace

NCRainGenerator::~NCRainGenerator() { ClearDrops(); }

void NCRainGenerator::ClearDrops() {
  for (auto* node = drops_.head(); node != nullptr; node = node->next)
    drop_store_.Delete(node->item);
  drops_.Clear();
}

// The shift comes before the product: a fall of 60 << 8 along -1 gives -60 a stage. Live drops
// take a new fall at their next stage but keep the length they were emitted with.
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
    // Scaled by 256 and cut toward zero: 450 is 45 degrees, giving 181 for both sine and cosine.
    sine_[i] = static_cast<std::int64_t>(std::sin(angle) * 256);
    cosine_[i] = static_cast<std::int64_t>(std::cos(angle) * 256);
  }
}

std::uint32_t NCRainGenerator::Now() { return platform::GetTickMilliseconds(); }

void NCRainGenerator::Start(std::uint32_t ms) {
  ClearDrops();
  // Backdating makes stages due at once: with 200 ms and a period of 50, an Advance in the same
  // tick runs four.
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
    // Asked before the removal, which changes the tail. After the tail there is no drop left to
    // visit.
    const bool was_tail = node == drops_.tail();
    drop_store_.Delete(drop);
    drops_.RemoveCurrent();
    node = was_tail ? nullptr : drops_.GetCurrent();
  }
}

void NCRainGenerator::StepStage() {
  // Moving comes first, so new drops stay where they were emitted until the next stage.
  StepDrops();
  EmitDrops();
}

void NCRainGenerator::Advance() {
  const std::uint32_t now = Now();
  // Unsigned subtraction stays right when the tick wraps around. A zero period must leave below,
  // as the loop would never end.
  std::uint32_t elapsed = now - last_;
  if (elapsed >= kPauseMs || settings_.stage_period == 0) {
    last_ = now;
    return;
  }
  while (elapsed >= settings_.stage_period) {
    StepStage();
    elapsed -= settings_.stage_period;
  }
  // Carries the remainder over: 120 ms at a period of 50 runs two stages and leaves 20 for the
  // next call.
  last_ = now - elapsed;
}

// Each turn works on the previous turn's results, so their order matters. The shift by 8 takes the
// 256 scale back out after every turn.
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

bool NCRainGenerator::LineDivisions(const RainDrop& drop, std::int64_t* numerators,
                                    std::int64_t* denominators) const {
  const std::array<std::int64_t, 3> upper = ToView(drop.upper);
  const std::array<std::int64_t, 3> lower = ToView(drop.lower);
  const std::int64_t projection = view_.projection;
  for (const auto* end : {&upper, &lower}) {
    // Also keeps every denominator positive, even for a projection of zero or less.
    if ((*end)[2] <= projection || (*end)[2] <= 0) return false;
  }
  numerators[0] = std::int64_t{settings_.colour >> 24} * projection;
  // Alpha 255 at projection 100 and depth 1600 gives 25500 / 200 = 127. Depths below 8 would
  // otherwise divide by zero.
  denominators[0] = std::max<std::int64_t>(upper[2] / 8, 1);
  const std::array<std::int64_t, 4> coordinates{upper[0], upper[1], lower[0], lower[1]};
  for (std::size_t i = 0; i < 4; ++i) {
    // A product beyond 64 bits has no line.
    if (__builtin_mul_overflow(coordinates[i], projection, &numerators[i + 1])) return false;
    denominators[i + 1] = i < 2 ? upper[2] : lower[2];
  }
  return true;
}

RainLine NCRainGenerator::LineFrom(const std::int64_t* quotients, std::uint64_t number,
                                   std::uint32_t width, std::uint32_t height) const {
  const std::int64_t alpha = settings_.colour >> 24;
  // The fade can only lower the colour's own alpha; near drops, whose quotient exceeds it, keep it
  // unchanged.
  const auto faded =
      static_cast<std::uint32_t>(std::min(alpha, std::clamp<std::int64_t>(quotients[0], 0, 255)));
  const std::int64_t cx = width / 2, cy = height / 2;
  return {cx + quotients[1],
          cy - quotients[2],
          cx + quotients[3],
          cy - quotients[4],
          (settings_.colour & 0xFFFFFF) | faded << 24,
          number};
}

void NCRainGenerator::FindLines(std::uint32_t width, std::uint32_t height,
                                std::vector<RainLine>* lines) const {
  // The drops go in batches: their ends are turned one drop at a time, and the divisions of a
  // whole batch then done at once, as wide as the processor divides.
  constexpr std::size_t kBatch = 64;
  static const DivideEachKernel divide = FindDivideEach(BestComposeKernelKind());
  std::array<std::int64_t, kBatch * kLineDivisions> numerators, denominators, quotients;
  std::array<std::uint64_t, kBatch> numbers;
  std::size_t pending = 0;
  auto finish = [&] {
    divide(numerators.data(), denominators.data(), quotients.data(), pending * kLineDivisions);
    for (std::size_t k = 0; k < pending; ++k)
      lines->push_back(LineFrom(&quotients[k * kLineDivisions], numbers[k], width, height));
    pending = 0;
  };
  for (auto* node = drops_.head(); node != nullptr; node = node->next) {
    const std::size_t at = pending * kLineDivisions;
    // A refused drop may have filled part of its slot; pending stays put, so the next drop
    // overwrites it.
    if (!LineDivisions(*node->item, &numerators[at], &denominators[at])) continue;
    numbers[pending++] = node->item->number;
    if (pending == kBatch) finish();
  }
  // Flushes the last partial batch: 150 lines go as 64, 64 and 22.
  finish();
}

}  // namespace kve
