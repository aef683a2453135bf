/*
 * Opens a movie from a file or an archive slice and plays it through a movie session. The session
 * reports through Invoke, which stores each event under a number and posts a window message;
 * OnMoviePlayerMessage then looks the player up by serial number and lets HandleEvent act on it.
 * Commands go to the session one at a time: Send keeps a newer one as requested while another is
 * pending, and CommandDone issues it once the session confirms. Initialize must come before Open,
 * and playback starts by itself when the topology is ready.
 */
#include "media/movies/yc_mf_player.h"

#include <algorithm>
#include <new>

#include "media/movies/yc_archive_stream.h"
#include "media/wavelib/src/ds_speaker_model.h"
#include "platform/system/text.h"

namespace kve {
namespace {

// Limits how long Close waits for the session's closed event; when the time is up, closing carries
// on without it.
constexpr std::uint32_t kCloseWaitMs = 5000;
constexpr std::uint32_t kMaxVolume = 128;
// MF_E_ATTRIBUTENOTFOUND: the movie does not tell its duration.
constexpr HResult kMfAttributeNotFound = 0xC00D36E6;

// Lets nested steps leave with a result code. Guarded catches it, so methods that may throw it
// belong inside a Guarded call.
struct Thrown {
  HResult result;
};

void ThrowIfFailed(HResult result) {
  if (Failed(result)) throw Thrown{result};
}

// Runs the steps, turning a thrown HRESULT into itself, an allocation failure into
// kHrOutOfMemory and anything else into kHrFail.
template <typename Steps>
HResult Guarded(Steps&& steps) {
  try {
    return steps();
  } catch (const Thrown& thrown) {
    return thrown.result;
  } catch (const std::bad_alloc&) {
    return kHrOutOfMemory;
  } catch (...) {
    return kHrFail;
  }
}

// A function's static is built on first use, so the lock and the map exist whenever the first
// player registers.
std::mutex& RegistryLock() {
  static std::mutex lock;
  return lock;
}
// The living players by serial number, so that a message for a released one is dropped.
std::map<std::uint64_t, YCMFPlayer*>& Players() {
  static std::map<std::uint64_t, YCMFPlayer*> players;
  return players;
}
// Serial numbers are not reused, unlike addresses, so a late message can't reach a new player that
// happens to lie where an old one was.
std::atomic<std::uint64_t> next_serial{1};
// Holds one reference, taken over in SetMoviePlayer.
YCMFPlayer* global_player = nullptr;
// 0 means that no window was chosen, and MoviePlayerCreate then uses the main window.
platform::WindowId player_window = 0;

}  // namespace

YCMFPlayer::YCMFPlayer(platform::WindowId window)
    : video_window_(window), event_window_(window), serial_(next_serial.fetch_add(1)) {
  std::lock_guard guard(RegistryLock());
  Players()[serial_] = this;
}

YCMFPlayer::~YCMFPlayer() {
  {
    std::lock_guard guard(RegistryLock());
    // Taken out of the registry before the shutdown, so messages still in the queue no longer find
    // this player.
    Players().erase(serial_);
  }
  Shutdown();
}

HResult YCMFPlayer::Initialize() {
  return Guarded([&] {
    // close_event_ doubles as the mark of an initialized player; Shutdown clears it, after which
    // Initialize may be called again.
    if (close_event_) return kMfAlreadyInitialized;
    close_event_ = std::make_unique<platform::Event>(platform::Event::Mode::kAutoReset);
    YCMFEVRPresenter* presenter = nullptr;
    ThrowIfFailed(YCMFEVRPresenter::Create(&presenter));
    presenter_ = presenter;
    return kHrOk;
  });
}

HResult YCMFPlayer::Open(const std::u16string* archive, const std::u16string& name,
                         std::int64_t offset, std::int64_t length) {
  const HResult result = Guarded([&] { return OpenSteps(archive, name, offset, length); });
  // A failed open may have got part of the way, so what exists is torn down. The caller gets the
  // error of the open, not that of the cleanup.
  if (Failed(result)) CloseSession();
  return result;
}

HResult YCMFPlayer::OpenSteps(const std::u16string* archive, const std::u16string& name,
                              std::int64_t offset, std::int64_t length) {
  // One player can open several movies in turn: the earlier session is closed first, while the
  // presenter is kept.
  ThrowIfFailed(CloseSession());
  ThrowIfFailed(Close());
  state_.store(kPlayerReady);

  // The source.
  platform::MovieOpenStatus status = platform::MovieOpenStatus::kUnsupported;
  std::unique_ptr<platform::MovieDecoder> decoder;
  const std::string utf8_name = platform::FromUtf16Lossy(platform::CodePage::kUtf8, name);
  if (archive == nullptr) {
    decoder = platform::MovieDecoder::OpenFile(utf8_name, {}, status);
  } else {
    YCArchiveStream* stream = nullptr;
    ThrowIfFailed(YCArchiveStream::Create(&stream));
    // The deleter gives up the reference from Create. Each callback below holds a copy, so the
    // stream lives as long as the byte source still has one of them, also after this method
    // returns.
    std::shared_ptr<YCArchiveStream> held(stream, [](YCArchiveStream* s) { s->Release(); });
    ThrowIfFailed(held->Open(*archive, name, offset, length));
    platform::MovieByteSource source;
    source.read = [held](std::uint8_t* buffer, std::int64_t bytes) -> std::int64_t {
      std::uint32_t read = 0;
      // Read takes a 32-bit count, so larger requests are cut to 0x7FFFFFFF bytes, and the decoder
      // gets fewer bytes than it asked for.
      const auto count = static_cast<std::uint32_t>(std::min<std::int64_t>(bytes, 0x7FFFFFFF));
      return held->Read(buffer, count, &read) == kStreamOk ? read : -1;
    };
    source.seek = [held](std::int64_t position) -> std::int64_t {
      std::uint64_t moved = 0;
      // The position counts from the start of the slice and is clamped to it, so the value
      // returned may differ from the one asked for. A failure gives -1.
      return held->Seek(position, static_cast<std::uint32_t>(StreamSeekOrigin::kSet), &moved) ==
                     kStreamOk
                 ? static_cast<std::int64_t>(moved)
                 : -1;
    };
    source.size = [held]() -> std::int64_t {
      StreamStat stat;
      // The size is that of the slice, not of the archive. Leaving out the name saves a copy.
      return held->Stat(&stat, kStreamStatNoName) == kStreamOk
                 ? static_cast<std::int64_t>(stat.size)
                 : -1;
    };
    decoder = platform::MovieDecoder::OpenSource(std::move(source), utf8_name, {}, status);
  }
  switch (status) {
    case platform::MovieOpenStatus::kOk:
      break;
    case platform::MovieOpenStatus::kNotFound:
      throw Thrown{kHrFileNotFound};
    case platform::MovieOpenStatus::kNoAudioOrVideo:
      throw Thrown{kHrFail};
    case platform::MovieOpenStatus::kUnsupported:
      throw Thrown{kMfUnsupportedByteStream};
  }

  // The topology.
  const platform::MovieStreamInfo info = decoder->Info();
  // Seek clamps to the duration, so a movie that doesn't tell it can't be played here.
  if (info.duration < 0) throw Thrown{kMfAttributeNotFound};
  has_video_ = info.has_video;
  has_audio_ = info.has_audio;
  duration_ = info.duration;
  if (has_video_) {
    int width = 0;
    int height = 0;
    // The picture fills the client area as it is now; later changes come through SetVideoSize.
    // This has to happen before the session exists, while the presenter has no services and
    // accepts the rectangle in its shutdown state.
    platform::GetClientSize(video_window_, width, height);
    const platform::PixelBox destination{0, 0, width, height};
    ThrowIfFailed(presenter_->SetVideoPosition(nullptr, &destination));
    ThrowIfFailed(presenter_->SetVideoWindow(video_window_));
  }
  // A part the movie lacks is passed as null, so a silent movie needs no audio device.
  platform::AudioDevice* device = has_audio_ ? wavelib::CDSSpeakerModel::GetAudioDevice() : nullptr;
  session_ = platform::MovieSession::Create(
      std::move(decoder), has_video_ ? presenter_ : nullptr, device,
      [this](const platform::MovieSessionEvent& event) { Invoke(event); }, time_);
  if (!session_) throw Thrown{kHrFail};
  capabilities_ = session_->GetCapabilities();
  state_.store(kPlayerOpenPending);
  return kHrOk;
}

void YCMFPlayer::Invoke(const platform::MovieSessionEvent& event) {
  // Signalled before the state check, because Close waits for this event while the state is
  // kPlayerClosing. Other events that arrive during closing are dropped.
  if (event.type == platform::kMovieEventClosed && close_event_) close_event_->Set();
  if (state_.load() == kPlayerClosing) return;
  std::int64_t number = 0;
  {
    std::lock_guard guard(events_lock_);
    number = next_event_++;
    events_[number] = event;
  }
  // The message carries two numbers and no pointers, so it does no harm if it arrives after the
  // event or the player is gone.
  platform::PostWindowMessage(event_window_, kMoviePlayerMessage, serial_, number);
}

HResult YCMFPlayer::HandleEvent(std::int64_t event_number) {
  platform::MovieSessionEvent event;
  {
    std::lock_guard guard(events_lock_);
    const auto found = events_.find(event_number);
    // An event is taken out when it is handled, so a repeated or unknown number has no effect and
    // counts as success.
    if (found == events_.end()) return kHrOk;
    event = found->second;
    events_.erase(found);
  }
  return Guarded([&]() -> HResult {
    // A failed status becomes the result, and OnMoviePlayerMessage closes the session because of
    // it.
    if (event.status != 0) return event.status;
    switch (event.type) {
      case platform::kMovieEventStarted:
        CommandDone(kCommandStart);
        break;
      case platform::kMovieEventPaused:
        CommandDone(kCommandPause);
        break;
      case platform::kMovieEventStopped:
        CommandDone(kCommandStop);
        break;
      case platform::kMovieEventEnded: {
        std::lock_guard guard(lock_);
        if (requested_.rate >= 0) {
          // The movie ran out without a stop command, so the state is set by hand.
          // OnMoviePlayerMessage looks at it right after this event and closes the session.
          state_.store(kPlayerStopped);
          current_.command = kCommandStop;
        } else {
          SetRateLocked(1.0f, false);
        }
        break;
      }
      case platform::kMovieEventCapabilitiesChanged:
        capabilities_ = event.capabilities;
        break;
      case platform::kMovieEventTopologyStatus:
        if (event.topology_status == platform::kMovieTopologyReady) return TopologyReady();
        break;
      default:
        break;
    }
    return kHrOk;
  });
}

HResult YCMFPlayer::TopologyReady() {
  if (!session_) return kHrUnexpected;
  display_control_ = has_video_;
  stream_volume_ = has_audio_ && session_->GetChannelCount() > 0;
  // A volume set before the movie was ready was only stored; this passes it to the session.
  if (stream_volume_) SetVolume(static_cast<std::int32_t>(volume_));
  rate_control_ = true;
  // The state leaves kPlayerOpenPending here, and Start then moves it on to started, so no Play
  // call is needed.
  state_.store(kPlayerStopped);
  return Start();
}

HResult YCMFPlayer::Start() {
  std::lock_guard guard(lock_);
  return Send(kCommandStart, platform::kMovieCurrentPosition);
}

// Under the lock: while a command is pending the new one only becomes the requested one;
// otherwise it is sent, and the state, current and pending commands follow it.
HResult YCMFPlayer::Send(std::uint32_t command, std::int64_t position) {
  if (!session_) return kHrUnexpected;
  if (pending_ != kCommandNone) {
    // A later request replaces the earlier one: with a start pending, a pause followed by a stop
    // leaves just the stop.
    requested_.command = command;
    requested_.position = position;
    return kHrOk;
  }
  std::uint32_t state = kPlayerStarted;
  std::uint32_t current = kCommandStart;
  switch (command) {
    case kCommandPause:
      session_->Pause();
      state = kPlayerPaused;
      current = kCommandPause;
      break;
    case kCommandStop:
      session_->Stop();
      state = kPlayerStopped;
      current = kCommandStop;
      break;
    default:  // a start, or a seek: a start at the position
      session_->Start(position);
      // A seek is recorded as current kCommandStart but pending kCommandSeek. The session answers
      // it with a started event, which CommandDone matches against the current command. A seek
      // from pause therefore also resumes playback.
      current_.position = position;
      break;
  }
  state_.store(state);
  current_.command = current;
  pending_ = command;
  return kHrOk;
}

HResult YCMFPlayer::Pause() {
  std::lock_guard guard(lock_);
  return Send(kCommandPause, 0);
}

HResult YCMFPlayer::Stop() {
  std::lock_guard guard(lock_);
  const std::uint32_t state = state_.load();
  // Stopping makes sense only while started or paused. The state changes when a command is sent,
  // not when it is confirmed, so this already holds while a start is pending.
  if (state != kPlayerStarted && state != kPlayerPaused) return kMfInvalidRequest;
  return Send(kCommandStop, 0);
}

HResult YCMFPlayer::Seek(std::int64_t position) {
  std::lock_guard guard(lock_);
  // Positions outside the movie are pulled to its ends: with a duration of 100, a seek to 150 goes
  // to 100 and one to -5 goes to 0.
  return Send(kCommandSeek, std::clamp<std::int64_t>(position, 0, duration_));
}

HResult YCMFPlayer::SetRate(float rate, bool thin) {
  std::lock_guard guard(lock_);
  if (rate < 0) return kMfUnsupportedRate;
  if (!session_ || !rate_control_) return kHrUnexpected;
  if (pending_ != kCommandNone) {
    // The rate is just noted while a command is pending; CommandDone sees that it differs from the
    // current one and applies it.
    requested_.rate = rate;
    requested_.thin = thin;
    return kHrOk;
  }
  requested_.rate = rate;
  requested_.thin = thin;
  return SetRateLocked(rate, thin);
}

HResult YCMFPlayer::SetRateLocked(float rate, bool thin) {
  if (!session_) return kHrUnexpected;
  float nearest = rate;
  // The presenter's limit depends on the display's refresh rate, so it matters only for a movie
  // with video.
  if (has_video_) ThrowIfFailed(presenter_->IsRateSupported(thin, rate, &nearest));
  if (!session_->SetRate(rate, thin)) return kMfUnsupportedRate;
  // Updated after the session has accepted the rate, so that current_ describes what is really
  // playing.
  current_.rate = rate;
  current_.thin = thin;
  return kHrOk;
}

void YCMFPlayer::CommandDone(std::uint32_t command) {
  std::lock_guard guard(lock_);
  // An event that doesn't match the current command leaves pending_ alone, so a late answer to an
  // older command can't release the next one.
  if (pending_ != kCommandNone && current_.command == command) pending_ = kCommandNone;
  // The rate comes before the requested command, so playback that is about to start does so at the
  // new rate.
  if (requested_.rate != current_.rate || requested_.thin != current_.thin) {
    SetRateLocked(requested_.rate, requested_.thin);
  }
  if (pending_ != kCommandNone) return;
  const PlayerCommand requested = requested_;
  // Cleared before the command is issued, so the next confirmation doesn't issue it a second time.
  // The rate in requested_ stays, as later comparisons need it.
  requested_.command = kCommandNone;
  switch (requested.command) {
    case kCommandStart:
      // A start goes through Play and its state check. If a pause was pending when the start was
      // requested, the state is kPlayerPaused by now and Play accepts it.
      Play();
      break;
    case kCommandPause:
      Pause();
      break;
    case kCommandStop:
      Stop();
      break;
    case kCommandSeek:
      Seek(requested.position);
      break;
    default:
      break;
  }
}

HResult YCMFPlayer::Play() {
  std::lock_guard guard(lock_);
  const std::uint32_t state = state_.load();
  if (state != kPlayerPaused && state != kPlayerStopped) return kMfInvalidRequest;
  if (!session_) return kHrUnexpected;
  // Start takes lock_ again while it is held here, so the lock has to be a recursive one.
  return Start();
}

bool YCMFPlayer::IsPlaying() {
  if (state_.load() == kPlayerStarted) return true;
  std::lock_guard guard(lock_);
  // A start that is waiting for a pending pause or stop counts as playing already.
  return requested_.command == kCommandStart;
}

std::uint32_t YCMFPlayer::GetPendingCommand() {
  std::lock_guard guard(lock_);
  return pending_;
}

PlayerCommand YCMFPlayer::GetRequestedCommand() {
  std::lock_guard guard(lock_);
  return requested_;
}

HResult YCMFPlayer::Close() {
  // Turned off first, so that SetVideoSize and Repaint are refused while the session is being
  // closed.
  display_control_ = false;
  stream_volume_ = false;
  if (session_) {
    // Must come before the session's Close: from here on Invoke posts nothing more and only
    // signals the closed event waited for below.
    state_.store(kPlayerClosing);
    session_->Close();
    if (close_event_) close_event_->Wait(kCloseWaitMs);
    session_.reset();
  }
  {
    // Commands and rates start afresh, so nothing requested for this movie is carried over to the
    // next. Without a session this still runs, which makes repeated calls harmless.
    std::lock_guard guard(lock_);
    rate_control_ = false;
    pending_ = kCommandNone;
    current_ = PlayerCommand{};
    requested_ = PlayerCommand{};
  }
  duration_ = 0;
  has_video_ = has_audio_ = false;
  state_.store(kPlayerClosed);
  return kHrOk;
}

HResult YCMFPlayer::CloseSession() {
  return Guarded([&] { return Close(); });
}

HResult YCMFPlayer::Shutdown() {
  // The session was given the presenter, so it has to be closed before the player's reference to
  // it is released.
  const HResult result = CloseSession();
  if (presenter_ != nullptr) presenter_->Release();
  presenter_ = nullptr;
  close_event_.reset();
  return result;
}

HResult YCMFPlayer::SetVolume(std::int32_t volume) {
  return Guarded([&] {
    // Stored even when there is no stream to set it on, and used by TopologyReady for the next
    // movie with sound.
    volume_ = static_cast<std::uint32_t>(std::clamp<std::int32_t>(volume, 0, kMaxVolume));
    if (stream_volume_ && session_) {
      // The factor is 1/128, which maps the range to a gain of 0 to 1: 64 gives 0.5, and 200 is
      // clamped to 128 and gives 1.
      session_->SetGain(static_cast<float>(volume_) * 0.0078125f);
    }
    return kHrOk;
  });
}

HResult YCMFPlayer::SetVideoSize(int width, int height) {
  if (!display_control_) return kHrUnexpected;
  const platform::PixelBox destination{0, 0, width, height};
  return presenter_->SetVideoPosition(nullptr, &destination);
}

HResult YCMFPlayer::Repaint() {
  if (!display_control_) return kHrUnexpected;
  return presenter_->RepaintVideo();
}

YCMFPlayer* GetMoviePlayer() { return global_player; }

void SetMoviePlayer(YCMFPlayer* player) {
  // Takes over the caller's reference to player; null just clears the global one. The old player
  // is released after the exchange, so code that runs during its shutdown no longer finds it as
  // the global player.
  YCMFPlayer* old = global_player;
  global_player = player;
  if (old != nullptr) old->Release();
}

void SetMoviePlayerWindow(platform::WindowId window) { player_window = window; }

HResult MoviePlayerCreate() {
  return Guarded([&] {
    auto* player = new YCMFPlayer(player_window != 0 ? player_window : GetMainWindow());
    const HResult result = MoviePlayerInitialize(player);
    if (Failed(result)) {
      player->Release();
      return result;
    }
    // The reference from new passes to the global pointer, so there is no Release on this path.
    SetMoviePlayer(player);
    return kHrOk;
  });
}

HResult MoviePlayerInitialize(YCMFPlayer* player) { return player->Initialize(); }

HResult MoviePlayerOpen(YCMFPlayer* player, const std::u16string* archive,
                        const std::u16string& name, std::int64_t offset, std::int64_t length) {
  return player->Open(archive, name, offset, length);
}

HResult MoviePlayerOpenFile(const std::u16string& path) {
  if (global_player == nullptr) return kHrUnexpected;
  // A null archive makes the path a plain file, for which the offset and length are not used.
  return MoviePlayerOpen(global_player, nullptr, path, 0, 0);
}

HResult MoviePlayerHandleEvent(YCMFPlayer* player, std::int64_t event_number) {
  return player->HandleEvent(event_number);
}

HResult MoviePlayerClose(YCMFPlayer* player) { return player->Close(); }
HResult MoviePlayerCloseSession(YCMFPlayer* player) { return player->CloseSession(); }
HResult MoviePlayerShutdown(YCMFPlayer* player) { return player->Shutdown(); }

HResult MoviePlayerSetVolume(YCMFPlayer* player, std::int32_t volume) {
  return player->SetVolume(volume);
}

HResult MoviePlayerSetVideoSize(int width, int height) {
  if (global_player == nullptr) return kHrUnexpected;
  return global_player->SetVideoSize(width, height);
}

HResult MoviePlayerRepaint() {
  if (global_player == nullptr) return kHrUnexpected;
  return global_player->Repaint();
}

HResult MoviePlayerPlay(YCMFPlayer* player) { return player->Play(); }

bool MoviePlayerIsPlaying() { return global_player != nullptr && global_player->IsPlaying(); }
bool MoviePlayerIsOpening() { return global_player != nullptr && global_player->IsOpening(); }
bool MoviePlayerIsStopped(YCMFPlayer* player) { return player->IsStopped(); }

void OnMoviePlayerMessage(std::uint64_t wparam, std::int64_t lparam) {
  YCMFPlayer* player = nullptr;
  {
    std::lock_guard guard(RegistryLock());
    const auto found = Players().find(wparam);
    if (found == Players().end()) return;
    player = found->second;
    // The reference is taken under the registry lock and keeps the player alive while its event is
    // handled, even if the global player is replaced meanwhile.
    player->AddRef();
  }
  // Handled outside the registry lock. An error ends playback by closing the session, but the
  // player stays and can open another movie.
  if (MoviePlayerHandleEvent(player, lparam) != kHrOk) MoviePlayerCloseSession(player);
  if (MoviePlayerIsStopped(player)) MoviePlayerCloseSession(player);
  // This may be the last reference. The destructor then takes the registry lock, which isn't
  // recursive, so it must not be held here.
  player->Release();
}

}  // namespace kve
