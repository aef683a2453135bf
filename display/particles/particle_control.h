// DCParticleControl: one particle screen's particle system. It holds up to 32768 live particles,
// emits new ones per pattern at their intervals, steps them at a fixed interval under a shared
// wind, projects them through a rotatable camera and draws them far to near into depth layers.
// Stepping, projection and drawing run on the particles' worker pool (particle_jobs.h); every
// other operation runs on one thread at a time.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "display/particles/particle_env.h"
#include "display/particles/particle_slots.h"
#include "display/particles/particles.h"
#include "graphics/image_descriptor.h"
#include "platform/system/sync.h"

namespace kve {

inline constexpr std::uint32_t kParticleLimitTooHigh = 0x80000003;
// The longest pre-run, in one-millisecond updates.
inline constexpr std::int32_t kMaxPreRunSteps = 60000;

class DCParticleControl {
 public:
  using Clock = std::uint64_t (*)();

  // The clock gives the engine milliseconds (GetMilliseconds unless a test gives its own).
  explicit DCParticleControl(Clock clock = nullptr);
  ~DCParticleControl();
  DCParticleControl(const DCParticleControl&) = delete;
  DCParticleControl& operator=(const DCParticleControl&) = delete;

  // The pattern's maximum live count and emission interval (ms): 0; 0x80000001 a kind above 1;
  // 0x80000002 pattern above 63; 0x80000003 a negative maximum or one that brings the sum of all
  // maxima above 32768.
  std::uint32_t SetLimit(std::uint32_t kind, std::uint32_t pattern, std::int32_t maximum,
                         std::uint32_t interval);
  std::uint32_t SetSnowLimit(std::uint32_t pattern, std::int32_t maximum, std::uint32_t interval);
  std::uint32_t SetFireflyLimit(std::uint32_t pattern, std::int32_t maximum,
                                std::uint32_t interval);
  // The step interval: refused above 100 ms; 0 freezes the control.
  bool SetInterval(std::uint32_t ms);
  // Camera position (shifted on entry), three 16.16-degree angles and focal distance f (refused
  // below 1, the view kept).
  bool SetView(std::int32_t x, std::int32_t y, std::int32_t z, std::int32_t a, std::int32_t b,
               std::int32_t c, std::int32_t f);
  // Enable, x, x range, y, y range, z, z range (24.8 before the shift), hold base and random,
  // change base and random (ms).
  void SetWind(std::span<const std::int32_t, 11> values);
  // Centre x, y range, centre z, speed control, speed base and random, damping x, y, z, lifetime
  // scaling, direction change, turn mode, turn base and random: 0 or 0x80000002.
  std::uint32_t SetFireflyEnvironment(std::uint32_t pattern,
                                      std::span<const std::int32_t, 14> values);
  void DeleteAllParticles();
  // Steps up to now and emits what is due (once per frame).
  void Update(std::uint64_t now);
  // Runs n one-millisecond updates ahead (at most 60000) and puts the clock and the emission
  // schedule back; the particles keep the progress.
  void PreRun(std::int32_t n);
  // Restarts the second animation of every live firefly of the pattern: 0; 0x80000001 kind not
  // 1; 0x80000002 pattern above 63.
  std::uint32_t ApplySecondImage(std::uint32_t kind, std::uint32_t pattern);
  // Projects, sorts and draws every particle into the layer whose depth limit first holds it;
  // the rectangles drawn (cut to the first layer) go to rects, which holds 32768 entries, and
  // the layer each was drawn into to rect_layers when given (as many entries).
  void Render(std::uint32_t layer_count, const ImageDescriptor* layers,
              const std::uint32_t* depth_limits, std::int32_t centre_x, std::int32_t centre_y,
              std::uint32_t* rect_count, PixelRect* rects, std::uint32_t* rect_layers = nullptr);

  // The control's clock (for the screen's per-frame update).
  std::uint64_t Now() const;
  std::uint32_t live_count() const { return live_count_; }
  std::uint32_t LiveCount(std::uint32_t kind, std::uint32_t pattern) const {
    return patterns_[kind][pattern].live;
  }
  DCParticle* Particle(std::uint32_t slot) const { return slots_.Get(slot); }

 private:
  struct PatternState {
    std::uint32_t live = 0;
    std::int32_t maximum = 0;
    std::uint32_t interval = 0;
    std::uint64_t next = 0;  // 0: from the time of the next emission
  };
  struct View {
    std::array<std::int32_t, 3> position{};
    std::array<double, 3> sine{};
    std::array<double, 3> cosine{1, 1, 1};
    std::int32_t f = 1;
  };
  struct Record;
  // Rows [top, top + image height) of one layer, drawn by one worker with the records of its
  // list in band_records_.
  struct Band {
    std::uint32_t list;
    std::uint32_t top;
    ImageDescriptor image;
  };

  // Runs the steps due by t; true when the clock jumped after a pause.
  bool Simulate(std::uint64_t t);
  void StepParticles();
  void Emit(std::uint32_t kind, std::uint32_t pattern, std::uint64_t now, bool restart);
  // Render's layers and projection centre.
  struct Targets {
    std::uint32_t layer_count;
    const ImageDescriptor* layers;
    const std::uint32_t* depth_limits;
    std::int32_t centre_x;
    std::int32_t centre_y;
  };

  // A record for every particle in front of the camera that draws.
  void Project(const Targets& targets);
  // The record's image (glow images built here), transparency, place and layer.
  void Place(Record& r, const Targets& targets) const;
  // The records' order far to near: by depth descending, then by slot.
  void SortRecords();
  // The records that draw into each band of each layer, and the rectangles of those that draw
  // (and their layers), far to near.
  void ListRecords(std::uint32_t layer_count, const ImageDescriptor* layers,
                   std::uint32_t* rect_count, PixelRect* rects, std::uint32_t* rect_layers);
  void DrawBands(std::uint32_t layer_count, const ImageDescriptor* layers);

  Clock clock_;
  std::uint32_t interval_ = 10;
  std::uint64_t clock_time_ = 0;
  std::uint32_t live_count_ = 0;
  ParticleSlots slots_;
  std::uint32_t free_hint_ = 0;  // every slot below is taken
  std::array<std::array<PatternState, kParticlePatternCount>, 2> patterns_{};
  View view_;
  std::array<std::int32_t, 3> wind_now_{};
  std::unique_ptr<DCParticleEnvAir> wind_;
  std::array<FireflyEnvironment, kParticlePatternCount> fireflies_{};
  std::vector<Record> records_;
  std::vector<std::uint32_t> order_;
  std::vector<std::uint64_t> sort_keys_;
  std::vector<std::uint64_t> sorted_keys_;
  std::vector<std::uint32_t> first_band_;  // of each layer, and the band count after the last
  std::vector<std::vector<std::uint32_t>> band_records_;
  std::vector<Band> bands_;
  platform::RecursiveMutex section_{4000};
};

}  // namespace kve
