// Writes the bundled demo game into the folder given as the only argument: its start program
// "launcher._vk", assembled here, and the tones of its music and effect sound as raw 16-bit PCM
// ("bgm.raw", stereo; "se.raw", mono; 44100 Hz), which the build packs with the kx tool.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include "tools/script_assembler.h"

namespace {

constexpr std::uint32_t kRate = 44100;
// Where the program keeps the results it does not use: the save-data area.
constexpr std::int64_t kScratch = 0x2000;

void Push(kve::tools::ScriptAssembler& a, std::int64_t value) { a.Emit("push_i32", {value}); }
void Discard(kve::tools::ScriptAssembler& a) {
  Push(a, kScratch);
  a.Emit("store_value_first", {std::int64_t{2}});
}
void Wait(kve::tools::ScriptAssembler& a, std::int64_t ms) {
  Push(a, ms), Push(a, 0), Push(a, 0);
  a.EmitGroup(0x80, 0x5C);
  Discard(a);
}

// The start program: the music starts, the effect sounds half a second later, and the engine
// ends after three seconds in all.
std::vector<std::uint8_t> LauncherProgram() {
  kve::tools::ScriptAssembler a;
  const kve::tools::Label music = a.NewLabel();
  const kve::tools::Label effect = a.NewLabel();
  Push(a, 0), Push(a, 0), a.Emit("push_code_pointer", {music}), Push(a, 128), Push(a, 64);
  a.EmitGroup(0xA0, 0x11);  // OPEN_MUSIC
  Push(a, 0), Push(a, 1);
  a.EmitGroup(0xA0, 0x14);  // SET_MUSIC_PLAYING
  Wait(a, 500);
  Push(a, 0), Push(a, 0), a.Emit("push_code_pointer", {effect});
  a.EmitGroup(0xA0, 0x20);  // LOAD_EFFECT
  Push(a, 0), Push(a, 128), Push(a, 64);
  a.EmitGroup(0xA0, 0x24);  // PLAY_EFFECT
  Discard(a);
  Wait(a, 2500);
  a.Emit("push_i8", {std::int64_t{0}});
  a.Emit("ret");
  a.Bind(music);
  a.String("bgm.kx");
  a.Bind(effect);
  a.String("se.kx");
  return kve::tools::MakeProgramImage(a.Finish());
}

std::int16_t Sample(double value) { return static_cast<std::int16_t>(std::lround(value)); }

// Two seconds of a slow arpeggio over a held fifth, the same on both sides but for a little
// warmth on the right; it loops from its first frame without a seam.
std::vector<std::int16_t> MusicTone() {
  const double notes[] = {261.63, 329.63, 392.0, 523.25};
  const std::uint32_t frames = 2 * kRate;
  std::vector<std::int16_t> samples(2 * frames);
  for (std::uint32_t f = 0; f < frames; ++f) {
    const double t = static_cast<double>(f) / kRate;
    const double note = notes[(f * 4) / frames];
    const double bass = std::sin(2 * std::numbers::pi * 130.81 * t) +
                        0.5 * std::sin(2 * std::numbers::pi * 196.0 * t);
    const double lead = std::sin(2 * std::numbers::pi * note * t);
    samples[2 * f] = Sample(2500 * bass + 3000 * lead);
    samples[2 * f + 1] = Sample(2500 * bass + 2800 * lead);
  }
  return samples;
}

// A third of a second of a bell that dies away.
std::vector<std::int16_t> EffectTone() {
  const std::uint32_t frames = kRate / 3;
  std::vector<std::int16_t> samples(frames);
  for (std::uint32_t f = 0; f < frames; ++f) {
    const double t = static_cast<double>(f) / kRate;
    samples[f] = Sample(9000 * std::exp(-9 * t) * std::sin(2 * std::numbers::pi * 880.0 * t));
  }
  return samples;
}

template <typename T>
bool WriteFile(const std::string& path, const std::vector<T>& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data.data()),
            static_cast<std::streamsize>(data.size() * sizeof(T)));
  if (!out) std::fprintf(stderr, "make_demo: cannot write %s\n", path.c_str());
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_demo <output folder>\n");
    return 2;
  }
  const std::string folder = argv[1];
  const bool written = WriteFile(folder + "/launcher._vk", LauncherProgram()) &&
                       WriteFile(folder + "/bgm.raw", MusicTone()) &&
                       WriteFile(folder + "/se.raw", EffectTone());
  return written ? 0 : 1;
}
