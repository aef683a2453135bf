// YCMFPlayer: the full-window movie player. It opens a movie file or a slice of an archive file
// into a movie session whose video goes to the engine's presenter (YCMFEVRPresenter) and whose
// sound goes to the sound library's device, starts it as soon as the session is ready, and
// follows the session's events. The session reports on its own threads; the player hands each
// event to the main thread as window message 0x8002 (wParam the player's serial number, lParam
// the event's number in the player's queue), and the main window gives it back through
// OnMoviePlayerMessage. Entry points return HRESULTs.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "media/movies/yc_mf_evr_presenter.h"
#include "media/movies/yc_mf_results.h"
#include "media/movies/yc_ref_counted_object.h"
#include "platform/movies/movie_session.h"
#include "platform/system/sync.h"
#include "platform/window/window.h"
#include "shell/main_window.h"

namespace kve {

// Player states.
inline constexpr std::uint32_t kPlayerClosed = 0;
inline constexpr std::uint32_t kPlayerReady = 1;
inline constexpr std::uint32_t kPlayerOpenPending = 2;
inline constexpr std::uint32_t kPlayerStarted = 3;
inline constexpr std::uint32_t kPlayerPaused = 4;
inline constexpr std::uint32_t kPlayerStopped = 5;
inline constexpr std::uint32_t kPlayerClosing = 6;

// Commands.
inline constexpr std::uint32_t kCommandNone = 0;
inline constexpr std::uint32_t kCommandStart = 1;
inline constexpr std::uint32_t kCommandPause = 2;
inline constexpr std::uint32_t kCommandStop = 3;
inline constexpr std::uint32_t kCommandSeek = 4;

struct PlayerCommand {
  std::uint32_t command = kCommandNone;
  float rate = 1.0f;
  bool thin = false;
  std::int64_t position = 0;
};

class YCMFPlayer : public YCRefCountedObject {
 public:
  // A player for the window (video and events), count 1, not yet initialised.
  explicit YCMFPlayer(platform::WindowId window);

  HResult Initialize();
  // archive null: name is the movie file's engine path; else the archive file's path, and name
  // the entry's name whose bytes lie at offset, length.
  HResult Open(const std::u16string* archive, const std::u16string& name, std::int64_t offset,
               std::int64_t length);
  HResult HandleEvent(std::int64_t event_number);
  HResult Close();
  HResult CloseSession();
  HResult Shutdown();
  HResult SetVolume(std::int32_t volume);
  HResult SetVideoSize(int width, int height);
  HResult Repaint();
  HResult Start();
  HResult Pause();
  HResult Stop();
  HResult Seek(std::int64_t position);
  HResult SetRate(float rate, bool thin);
  HResult Play();

  bool IsPlaying();
  bool IsOpening() const { return state_.load() == kPlayerOpenPending; }
  bool IsStopped() const { return state_.load() == kPlayerStopped; }
  std::uint32_t GetState() const { return state_.load(); }
  std::uint32_t GetVolume() const { return volume_; }
  std::uint32_t GetPendingCommand();
  PlayerCommand GetRequestedCommand();
  std::int64_t GetDuration() const { return duration_; }
  std::uint32_t GetCapabilities() const { return capabilities_; }
  bool HasVideo() const { return has_video_; }
  bool HasAudio() const { return has_audio_; }
  std::uint64_t GetSerial() const { return serial_; }
  YCMFEVRPresenter* GetPresenter() { return presenter_; }
  platform::MovieSession* GetSession() { return session_.get(); }

  // The session's events, on its threads: queued and posted to the event window.
  void Invoke(const platform::MovieSessionEvent& event);

  // Tests: the clock handed to the sessions this player opens.
  void SetTimeSourceForTesting(platform::MovieTimeSource time) { time_ = std::move(time); }

 private:
  ~YCMFPlayer() override;

  HResult OpenSteps(const std::u16string* archive, const std::u16string& name, std::int64_t offset,
                    std::int64_t length);
  HResult TopologyReady();
  void CommandDone(std::uint32_t command);
  HResult Send(std::uint32_t command, std::int64_t position);
  HResult SetRateLocked(float rate, bool thin);

  platform::WindowId video_window_;
  platform::WindowId event_window_;
  std::unique_ptr<platform::Event> close_event_;
  YCMFEVRPresenter* presenter_ = nullptr;
  std::unique_ptr<platform::MovieSession> session_;
  bool display_control_ = false;
  bool stream_volume_ = false;
  bool rate_control_ = false;
  std::int64_t duration_ = 0;
  bool has_video_ = false;
  bool has_audio_ = false;
  std::atomic<std::uint32_t> state_{kPlayerClosed};
  std::uint32_t volume_ = 128;
  std::uint32_t capabilities_ = 0;
  std::uint32_t pending_ = kCommandNone;
  PlayerCommand current_;
  PlayerCommand requested_;
  std::recursive_mutex lock_;
  const std::uint64_t serial_;
  platform::MovieTimeSource time_;

  std::mutex events_lock_;
  std::map<std::int64_t, platform::MovieSessionEvent> events_;
  std::int64_t next_event_ = 1;
};

// The global player.
YCMFPlayer* GetMoviePlayer();
// Replaces the global player (the caller's reference moves in); the old one is released.
void SetMoviePlayer(YCMFPlayer* player);

// The entry points.
HResult MoviePlayerCreate();
HResult MoviePlayerInitialize(YCMFPlayer* player);
HResult MoviePlayerOpen(YCMFPlayer* player, const std::u16string* archive,
                        const std::u16string& name, std::int64_t offset, std::int64_t length);
HResult MoviePlayerOpenFile(const std::u16string& path);
HResult MoviePlayerHandleEvent(YCMFPlayer* player, std::int64_t event_number);
HResult MoviePlayerClose(YCMFPlayer* player);
HResult MoviePlayerCloseSession(YCMFPlayer* player);
HResult MoviePlayerShutdown(YCMFPlayer* player);
HResult MoviePlayerSetVolume(YCMFPlayer* player, std::int32_t volume);
HResult MoviePlayerSetVideoSize(int width, int height);
HResult MoviePlayerRepaint();
HResult MoviePlayerPlay(YCMFPlayer* player);
bool MoviePlayerIsPlaying();
bool MoviePlayerIsOpening();
bool MoviePlayerIsStopped(YCMFPlayer* player);

// What the main window does with message 0x8002: the event goes to the player with that serial
// number (a message whose player is gone is dropped); a failing event or a player stopped at
// the end closes the session.
void OnMoviePlayerMessage(std::uint64_t wparam, std::int64_t lparam);

// The window the players are made for instead of the main window (the movie tool's own).
void SetMoviePlayerWindow(platform::WindowId window);

}  // namespace kve
