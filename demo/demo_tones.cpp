/*
 * Computes the samples from sine waves under fading envelopes, without any recorded input. Music
 * is laid out on a grid of quarter-second notes: the opening fills the frames before the loop
 * start, then a melody and a slower bass are mixed to two channels. The click is one short
 * decaying sine.
 */
#include "demo/demo_tones.h"

#include <cmath>
#include <numbers>

namespace kve::demo {
namespace {

constexpr std::uint32_t kNoteFrames = kSampleRate / 4;
constexpr std::uint32_t kLoopNotes = 8;

std::int16_t Sample(double value) { return static_cast<std::int16_t>(std::lround(value)); }

// A note that starts and ends at silence, so that notes (and the loop) join without a click.
double Note(double frequency, std::uint32_t frame, std::uint32_t length) {
  // The frame must be below the length, as the subtraction is unsigned. The attack reaches full
  // volume at frame 400 and the release begins 2000 frames before the end.
  const double t = static_cast<double>(frame) / kSampleRate;
  const double attack = std::min(1.0, frame / 400.0);
  const double release = std::min(1.0, static_cast<double>(length - frame) / 2000.0);
  const double decay = std::exp(-3.0 * t);
  const double tone = std::sin(2 * std::numbers::pi * frequency * t) +
                      0.3 * std::sin(4 * std::numbers::pi * frequency * t);
  return tone * attack * release * decay;
}

}  // namespace

std::vector<std::int16_t> MusicTone() {
  // The opening: two soft notes; then a loop of eight over two chords.
  const double opening[] = {196.0, 246.94};
  const double melody[kLoopNotes] = {523.25, 659.25, 783.99, 659.25, 587.33, 698.46, 880.0, 698.46};
  const double bass[2] = {130.81, 146.83};
  const std::uint32_t frames = kMusicLoopStart + kLoopNotes * kNoteFrames;
  std::vector<std::int16_t> samples(2 * frames);
  for (std::uint32_t f = 0; f < frames; ++f) {
    double left = 0;
    double right = 0;
    if (f < kMusicLoopStart) {
      // The opening lasts 22050 frames, exactly two notes of 11025, so the index stays 0 or 1; a
      // later loop start needs more entries.
      const std::uint32_t n = f / kNoteFrames;
      const double v = Note(opening[n], f % kNoteFrames, kNoteFrames);
      left = right = 5000 * v;
    } else {
      const std::uint32_t at = f - kMusicLoopStart;
      const std::uint32_t n = at / kNoteFrames;
      // One bass note spans four melody notes, 44100 frames: at that offset the melody index is 4
      // and the bass index 1.
      const std::uint32_t half = kLoopNotes / 2 * kNoteFrames;
      const double lead = Note(melody[n], at % kNoteFrames, kNoteFrames);
      const double low = Note(bass[at / half], at % half, half);
      // A note stays below 1.3, so the sum stays below 1.3 * 7800 = 10140 and fits 16 bits without
      // clamping.
      left = 4200 * lead + 3600 * low;
      right = 3600 * lead + 4200 * low;
    }
    samples[2 * f] = Sample(left);
    samples[2 * f + 1] = Sample(right);
  }
  return samples;
}

std::vector<std::int16_t> ClickTone() {
  const std::uint32_t frames = kSampleRate / 20;
  std::vector<std::int16_t> samples(frames);
  for (std::uint32_t f = 0; f < frames; ++f) {
    const double t = static_cast<double>(f) / kSampleRate;
    samples[f] = Sample(8000 * std::exp(-60 * t) * std::sin(2 * std::numbers::pi * 1800.0 * t));
  }
  return samples;
}

}  // namespace kve::demo
