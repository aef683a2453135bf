// The mixer's keeping of reached events: a thread woken by one event must find every event reached
// before it already set, also when more are reached in one block than the mixer keeps.
#include "platform/audio/audio_mixer.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace kve::platform {
namespace {

TEST(AudioMixerTest, ReachedEventsAreSetInTheirOrderAlsoPastTheKeptNumber) {
  AudioMixer mixer;
  std::vector<std::unique_ptr<Event>> events;
  for (std::size_t i = 0; i < 2 * AudioMixer::kMaxReached + 1; ++i) {
    events.push_back(std::make_unique<Event>(Event::Mode::kManualReset));
  }
  auto set_count = [&] {
    std::size_t count = 0;
    while (count < events.size() && events[count]->Wait(0)) ++count;
    for (std::size_t i = count; i < events.size(); ++i) EXPECT_FALSE(events[i]->Wait(0)) << i;
    return count;
  };
  std::lock_guard pull(mixer.pull_lock);
  {
    std::lock_guard lock(mixer.lock);
    for (std::size_t i = 0; i < AudioMixer::kMaxReached; ++i) mixer.Reach(events[i].get());
    EXPECT_EQ(set_count(), 0u);
    // One more sets the kept ones first, then waits itself.
    mixer.Reach(events[AudioMixer::kMaxReached].get());
    EXPECT_EQ(set_count(), AudioMixer::kMaxReached);
    for (std::size_t i = AudioMixer::kMaxReached + 1; i < events.size(); ++i) {
      mixer.Reach(events[i].get());
    }
    EXPECT_EQ(set_count(), 2 * AudioMixer::kMaxReached);
  }
  mixer.SetReachedEvents();
  EXPECT_EQ(set_count(), events.size());
}

}  // namespace
}  // namespace kve::platform
