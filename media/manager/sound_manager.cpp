/*
 * Runs two tables of sound channels, one for streams and one for sounds held whole in memory, plus
 * a buffer for one-shot waves. SoundLibraryStartup builds the speakers and SoundFadeTimerStart
 * starts the thread that moves the fades; channel calls are refused until both have succeeded. A
 * channel call goes through OnChannel, which takes the library lock, checks the guards and runs
 * its operation on the record. Opening turns a storage into a box, makes the box the channel's
 * source and sends the combined levels to the speaker. Shutdown stops the thread first, then frees
 * the one-shot buffer, the channels and the archives in that order.
 */
#include "media/manager/sound_manager.h"

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <utility>

#include "foundation/archives/archive_registry.h"
#include "foundation/engine/engine_objects.h"
#include "foundation/storage/archive_file_storage.h"
#include "foundation/storage/file_storage.h"
#include "foundation/storage/memory_storage.h"
#include "foundation/threads/exclusion_ctrl_light.h"
#include "media/manager/sound_channel.h"
#include "media/wavelib/src/ds_static_speaker.h"
#include "media/wavelib/src/ds_stream_speaker.h"
#include "media/wavelib/src/kx_header.h"
#include "media/wavelib/src/stream_talven_wave_box_ogg_file_exchange.h"
#include "media/wavelib/src/wave_box_factory.h"
#include "platform/audio/wave_file.h"
#include "platform/system/sync.h"
#include "platform/system/thread.h"
#include "platform/system/time.h"

namespace kve {
namespace {

using wavelib::CDSSpeakerModel;
using wavelib::CTalvenWaveBoxModel;
using wavelib::KxHeader;

constexpr std::uint32_t kStarted = 1;
constexpr std::uint32_t kTimerRunning = 2;
// Channel calls need both bits; SoundPlayWaveOnce needs kStarted alone, as it uses no fade.
constexpr std::uint32_t kReady = kStarted | kTimerRunning;

// Archive lookups that fail inside the front ends; both reach the caller as 12.
constexpr std::uint32_t kEntryMissing = 25;
constexpr std::uint32_t kArchiveMissing = 26;

// The library's state besides the engine objects; under the library lock.
struct Library {
  std::uint32_t flags = 0;
  std::unique_ptr<platform::Thread> timer;
  // Manual reset keeps the event set, so a stop given while the thread is inside an update is
  // still seen at its next wait.
  platform::Event timer_stop{platform::Event::Mode::kManualReset};
  // Playback outlasts the call that starts it, so the buffer is kept here until the next one-shot,
  // start-up or shutdown.
  std::unique_ptr<platform::AudioBuffer> one_shot;
};

Library& State() {
  static Library library;
  return library;
}

CExclusionCtrlLight* LibraryLockObject() {
  return EngineObjects::Instance().Get<CExclusionCtrlLight>(EngineObject::kAudioLock);
}
SoundChannelTable* StreamTable() {
  return EngineObjects::Instance().Get<SoundChannelTable>(EngineObject::kAudioChannelTable1);
}
SoundChannelTable* WholeTable() {
  return EngineObjects::Instance().Get<SoundChannelTable>(EngineObject::kAudioChannelTable2);
}

// Holds the library lock for a scope; empty outside the engine objects' life.
class LibraryLock {
 public:
  // The lock object may be null, so a holder must be tested before the shared state is relied on.
  LibraryLock() : lock_(LibraryLockObject()) {
    if (lock_) lock_->Enter();
  }
  ~LibraryLock() {
    if (lock_) lock_->Leave();
  }
  LibraryLock(const LibraryLock&) = delete;
  LibraryLock& operator=(const LibraryLock&) = delete;
  explicit operator bool() const { return lock_ != nullptr; }

 private:
  CExclusionCtrlLight* lock_;
};

enum class Kind { kStream, kWhole };
enum class Need { kAny, kInUse };

// Runs the operation on the channel under the library lock once the guards passed.
template <typename Operation>
std::uint32_t OnChannel(Kind kind, std::uint32_t channel, Need need, Operation operation) {
  LibraryLock hold;
  // Between SoundFadeTimerStop and the next timer start the tables still exist, but this test
  // already turns every channel call away.
  if (!hold || (State().flags & kReady) != kReady) return kSoundNotReady;
  SoundChannelTable* table = kind == Kind::kStream ? StreamTable() : WholeTable();
  // FreeTable leaves a table with size 0, so after it each index is out of range here.
  if (table == nullptr || channel >= table->size()) return kSoundBadChannel;
  SoundChannel& record = (*table)[channel];
  // Operations run with Need::kAny may meet a channel without a source, but not one without a
  // speaker: start-up creates the speakers before it sets kStarted.
  if (need == Need::kInUse && record.in_use == 0) return kSoundChannelEmpty;
  return operation(record);
}

// Has to follow each change of one of the four levels, since the speaker holds only the combined
// result. It uses the speaker unchecked, so the channel must have one.
void ApplyVolume(SoundChannel& c) {
  c.speaker->SetVolume(SoundCombineVolume(c.group_level, c.channel_level,
                                          c.level_fade.current_level, c.in_out_fade.current_level));
}

// The ticks and end levels of the old fade stay behind, which does no harm: SoundFadeUpdate
// advances active fades only, and StartSoundFade overwrites them.
void ResetFade(SoundFade& fade, std::uint32_t level) {
  fade.active = 0;
  fade.current_level = level;
}

// Makes the box the channel's source and opens the speaker on it: the old source goes after the
// speaker has let it go.
bool AttachSource(SoundChannel& c, std::unique_ptr<CTalvenWaveBoxModel> box) {
  // Assigning the new box destroys the old one, so the speaker must stop reading it before that.
  c.speaker->Close();
  c.source = std::move(box);
  return c.speaker->Open(c.source.get()) == wavelib::kSpeakerOk;
}

// The first 64 bytes of a storage as a header; false when fewer are there.
bool ReadHeader(CStorageModel& storage, KxHeader* header) {
  std::array<std::uint8_t, wavelib::kKxHeaderSize> bytes{};
  // Reading moves the storage's position past the header; callers seek back to 0 before they hand
  // the storage to a box.
  if (storage.Read(bytes.data(), wavelib::kKxHeaderSize) != wavelib::kKxHeaderSize) return false;
  *header = wavelib::ParseKxHeader(bytes);
  return true;
}

// The feeder has already decoded ahead with the loop the box opened with: it starts again from
// the first frame with the new one.
void SetLoopAndRefill(CTalvenWaveBoxModel& box, std::uint32_t flag) {
  {
    // The inner scope holds the box's lock for the flag alone and releases it before Rewind is
    // called.
    wavelib::BoxLockHolder hold(box.GetLock());
    box.SetLoop(flag);
  }
  box.Rewind();
}

// The common end of the stream opens. The start level goes into level_fade, while group_level and
// channel_level keep what was set earlier, so volumes outlive a change of sound. When the speaker
// does not open, the caller's Opened clears in_use.
std::uint32_t FinishStreamOpen(SoundChannel& c, std::unique_ptr<CTalvenWaveBoxModel> box,
                               std::uint32_t start_level, std::uint32_t pan) {
  if (!AttachSource(c, std::move(box))) return kSoundPrepareFailed;
  ResetFade(c.level_fade, start_level);
  // A channel whose last sound was faded out still holds 0 here, which would silence the new one
  // whatever its other levels.
  ResetFade(c.in_out_fade, kSoundFullLevel);
  // From here SoundFadeUpdate and the Need::kInUse calls accept the channel, so it is set only
  // after the source is attached.
  c.in_use = 1;
  ApplyVolume(c);
  c.speaker->SetPan(SoundSpeakerPan(std::min<std::uint32_t>(pan, 128)));
  return kSoundOk;
}

// Bit 0 of the loop mode set: the sound loops from its first frame when bit 1 is set, and does
// not loop otherwise; without it the header decides.
std::uint32_t OpenStreamFromStorage(SoundChannel& c, std::unique_ptr<CStorageModel> storage,
                                    std::uint32_t start_level, std::uint32_t pan, double gain,
                                    std::uint32_t loop_mode) {
  KxHeader header;
  if (!ReadHeader(*storage, &header)) return kSoundNotPlayable;
  // The codec in the header picks the kind of box; a null box means that no streamed one exists
  // for it.
  std::unique_ptr<CTalvenWaveBoxModel> box = wavelib::MakeStreamedBox(header.codec_id);
  if (!box) return kSoundNotPlayable;
  storage->Seek(0);
  // The box's Open reports success as 0, while the storages' Open reports failure as 0. The
  // storage has been moved into the box, so it cannot be tried again with another one.
  if (box->Open(std::move(storage), gain, CDSSpeakerModel::Get24BitFlag()) != 0) {
    return kSoundNotPlayable;
  }
  // Mode 0 leaves the header's choice, mode 1 turns looping off and mode 3 turns it on: (3 >> 1) &
  // 1 is 1, (1 >> 1) & 1 is 0.
  if ((loop_mode & 1) != 0) SetLoopAndRefill(*box, (loop_mode >> 1) & 1);
  return FinishStreamOpen(c, std::move(box), start_level, pan);
}

std::uint32_t OpenStreamPair(SoundChannel& c, std::unique_ptr<CStorageModel> first,
                             std::unique_ptr<CStorageModel> loop, std::uint32_t loop_flag,
                             std::uint32_t start_level, std::uint32_t pan, double gain) {
  KxHeader first_header;
  KxHeader loop_header;
  // The codec ids are compared only after both headers were read in full. Both parts must be Ogg
  // Vorbis, as the box that switches from one file to the other is made for that codec.
  if (!ReadHeader(*first, &first_header) || !ReadHeader(*loop, &loop_header) ||
      first_header.codec_id != loop_header.codec_id ||
      first_header.codec_id != wavelib::kCodecOggVorbis) {
    return kSoundNotPlayable;
  }
  auto box = std::make_unique<wavelib::CStreamTalvenWaveBoxOGGFileExchange>();
  first->Seek(0);
  loop->Seek(0);
  if (box->OpenPair(std::move(first), std::move(loop), gain, CDSSpeakerModel::Get24BitFlag()) !=
      0) {
    return kSoundNotPlayable;
  }
  // Unlike a single stream, a pair does not leave looping to the header: the caller's flag is set
  // every time.
  SetLoopAndRefill(*box, loop_flag);
  return FinishStreamOpen(c, std::move(box), start_level, pan);
}

// Gives null when the file does not open, which the callers turn into kSoundFileMissing.
std::unique_ptr<CStorageModel> OpenFile(const std::u16string& path) {
  auto storage = std::make_unique<CFileStorage>();
  if (storage->Open(path.c_str()) == 0) return nullptr;
  return storage;
}

// The registered reader of the archive, loading and registering one on a miss: null when its
// index does not load.
DCArchive* FindArchive(const std::u16string& path) {
  ArchiveRegistry* registry = GetArchiveRegistry();
  if (registry == nullptr) return nullptr;
  // The path is the key, so streams from the same archive share one reader. The registry owns it,
  // and callers hold a plain pointer that is good until the registry is cleared.
  if (DCArchive* archive = registry->Find(path)) return archive;
  auto archive = std::make_unique<DCArchive>();
  // LoadIndex gives 0 on success. A reader that fails is dropped without being registered, so the
  // next call for the path tries the load again.
  if (archive->LoadIndex(path.c_str()) != 0) return nullptr;
  return registry->Register(path, std::move(archive));
}

// The entry as a storage; *code 25 or 26 when it cannot be had.
std::unique_ptr<CStorageModel> OpenEntry(DCArchive* archive, const std::u16string& entry,
                                         std::uint32_t* code) {
  // Accepting null lets callers pass FindArchive's result straight in and handle a missing archive
  // and a missing entry with one test.
  if (archive == nullptr) {
    *code = kArchiveMissing;
    return nullptr;
  }
  auto storage = std::make_unique<CArchiveFileStorage>();
  if (storage->Open(archive, entry.c_str()) == 0) {
    *code = kEntryMissing;
    return nullptr;
  }
  return storage;
}

// A failed open leaves the channel empty.
std::uint32_t Opened(SoundChannel& c, std::uint32_t code) {
  // With in_use at 0 the Need::kInUse calls return kSoundChannelEmpty and the fade timer passes
  // the channel by, until a later open succeeds.
  if (code != kSoundOk) c.in_use = 0;
  return code;
}

// Used when both parts of a pair are the same sound. Bit 0 is set in either result, so the
// caller's flag decides and the header does not: 3 loops, 1 plays once.
constexpr std::uint32_t PairLoopMode(std::uint32_t loop_flag) { return loop_flag != 0 ? 3 : 1; }

// Clearing the vector alone would not do: members are destroyed in reverse order of declaration,
// so each source would go before the speaker that reads it. Closing and dropping the speaker first
// keeps the right order.
void FreeTable(SoundChannelTable* table) {
  if (table == nullptr) return;
  for (SoundChannel& c : *table) {
    if (c.speaker) c.speaker->Close();
    c.speaker.reset();
    c.source.reset();
    c.in_use = 0;
  }
  table->clear();
}

// The wait is both the timer's period and its way out: when it times out an update runs, and when
// the event is set the loop ends without waiting out the period.
void RunFadeTimer(platform::Event* stop) {
  while (!stop->Wait(kSoundFadePeriodMs)) SoundFadeUpdate();
}

}  // namespace

// The slots must match those that StreamTable and WholeTable look up: table 1 holds the streams,
// table 2 the whole sounds. Start-up fails with kSoundNoDevice when either lookup gives null.
void RegisterSoundEngineObjects(EngineObjects& objects) {
  objects.Register<SoundChannelTable>(EngineObject::kAudioChannelTable1);
  objects.Register<SoundChannelTable>(EngineObject::kAudioChannelTable2);
}

std::uint32_t SoundLibraryStartup() {
  LibraryLock hold;
  Library& library = State();
  // kStarted is set only at the very end, so a start-up that failed can be called again, while a
  // second call after a success changes nothing.
  if ((library.flags & kStarted) != 0) return kSoundAlreadyStarted;
  library.flags = 0;
  SoundChannelTable* streams = StreamTable();
  SoundChannelTable* wholes = WholeTable();
  if (!hold || streams == nullptr || wholes == nullptr) return kSoundNoDevice;
  // What a failed start-up left goes first.
  library.one_shot.reset();
  FreeTable(streams);
  FreeTable(wholes);
  streams->resize(kSoundStreamChannels);
  for (SoundChannel& c : *streams) c.speaker = std::make_unique<wavelib::CDSStreamSpeaker>();
  wholes->resize(kSoundWholeChannels);
  for (SoundChannel& c : *wholes) c.speaker = std::make_unique<wavelib::CDSStaticSpeaker>();
  // Asked only after the speakers are made, because the device's life is tied to theirs. On
  // failure they stay in the tables until the next start-up or the shutdown frees them.
  if (!CDSSpeakerModel::IsDeviceInitialised()) return kSoundNoDevice;
  library.flags = kStarted;
  return kSoundOk;
}

// The second half of starting up: channel calls return kSoundNotReady until it has succeeded.
// Calling it with the timer already running is harmless and gives kSoundOk.
std::uint32_t SoundFadeTimerStart() {
  LibraryLock hold;
  Library& library = State();
  if (!hold || (library.flags & kStarted) == 0) return kSoundNotReady;
  if ((library.flags & kTimerRunning) != 0) return kSoundOk;
  // The event is still set after an earlier stop; without the reset the new thread would leave at
  // its first wait.
  library.timer_stop.Reset();
  library.timer = std::make_unique<platform::Thread>();
  // The thread gets a pointer to the event, which is sound because the library record is a static
  // that is never moved.
  if (!library.timer->Start([stop = &library.timer_stop] { RunFadeTimer(stop); })) {
    library.timer.reset();
    return kSoundNotReady;
  }
  library.flags |= kTimerRunning;
  return kSoundOk;
}

std::uint32_t SoundFadeTimerStop() {
  Library& library = State();
  std::unique_ptr<platform::Thread> timer;
  {
    LibraryLock hold;
    if (!hold || (library.flags & kReady) != kReady) return kSoundNotReady;
    // Clearing the bit under the lock makes a second stop return kSoundNotReady, so only one
    // caller takes the thread object and joins it.
    library.flags &= ~kTimerRunning;
    timer = std::move(library.timer);
    library.timer_stop.Set();
  }
  // The timer's last update may wait for the lock: join outside it.
  if (timer) timer->Join();
  return kSoundOk;
}

void SoundLibraryShutdown() {
  // Must come before the lock is taken, since it joins a thread that may be waiting for that lock.
  // Its result is of no interest: kSoundNotReady just means that there was no timer to stop.
  SoundFadeTimerStop();
  LibraryLock hold;
  Library& library = State();
  // The one-shot buffer goes before the speakers, the last of which releases the device.
  library.one_shot.reset();
  FreeTable(StreamTable());
  FreeTable(WholeTable());
  // The streams that read the archives are gone with the tables.
  if (ArchiveRegistry* registry = GetArchiveRegistry()) registry->Clear();
  library.flags = 0;
}

void SoundFadeUpdate() {
  LibraryLock hold;
  if (!hold) return;
  // One tick serves both tables, so fades started together with the same length stay in step.
  const std::uint32_t now = platform::GetTickMilliseconds();
  for (SoundChannelTable* table : {StreamTable(), WholeTable()}) {
    if (table == nullptr) continue;
    for (SoundChannel& c : *table) {
      if (c.in_use == 0 || !c.speaker) continue;
      // Taken before the advance, because AdvanceSoundFade clears active on its last step. Testing
      // afterwards would skip that step's ApplyVolume and leave the speaker short of the target
      // level.
      const bool fading = c.level_fade.active != 0 || c.in_out_fade.active != 0;
      if (c.level_fade.active != 0) AdvanceSoundFade(c.level_fade, now);
      if (c.in_out_fade.active != 0) AdvanceSoundFade(c.in_out_fade, now);
      if (fading) ApplyVolume(c);
    }
  }
}

// Copies the image, so the caller may free it after the call. A failure before the speaker is
// closed leaves the channel's present sound as it was; only a speaker that does not open on the
// new box empties the channel. Playing is left to SoundPlayWhole.
std::uint32_t SoundLoadWhole(std::uint32_t channel, std::span<const std::uint8_t> image,
                             std::uint32_t fade_in_ms, double gain, double speed) {
  return OnChannel(Kind::kWhole, channel, Need::kAny, [&](SoundChannel& c) -> std::uint32_t {
    if (image.size() < wavelib::kKxHeaderSize) return kSoundPrepareFailed;
    const KxHeader header = wavelib::ParseKxHeader(image.first<wavelib::kKxHeaderSize>());
    // Added in 64 bits: in 32 bits a header of 64 and a data size of 4294967295 would wrap to 63
    // and pass the size test.
    const std::uint64_t total = std::uint64_t{header.header_size} + header.data_size;
    if (header.header_size < wavelib::kKxHeaderSize || total > image.size()) {
      return kSoundPrepareFailed;
    }
    auto storage = std::make_unique<CMemoryStorage>(static_cast<std::uint32_t>(total));
    if (storage->GetBuffer() == nullptr) return kSoundPrepareFailed;
    storage->SetAccess(kStorageReadable | kStorageWritable);
    storage->Write(image.data(), static_cast<std::uint32_t>(total));
    storage->Seek(0);
    std::unique_ptr<CTalvenWaveBoxModel> box = wavelib::MakeWholeSoundBox(header.codec_id);
    if (!box) return kSoundNotPlayable;
    if (box->Open(std::move(storage), gain, CDSSpeakerModel::Get24BitFlag()) != 0) {
      return kSoundPrepareFailed;
    }
    // This fade-in belongs to the box. The channel's in_out_fade is set to full below and takes no
    // part in it, so SoundFadeUpdate does not drive it.
    box->FadeIn(fade_in_ms);
    c.speaker->Close();
    c.source = std::move(box);
    // Set between Close and Open, so the speaker already has the speed when it opens on the new
    // source.
    c.speaker->SetSpeed(speed);
    if (c.speaker->Open(c.source.get()) != wavelib::kSpeakerOk) {
      c.in_use = 0;
      return kSoundPrepareFailed;
    }
    ResetFade(c.level_fade, kSoundFullLevel);
    ResetFade(c.in_out_fade, kSoundFullLevel);
    c.in_use = 1;
    ApplyVolume(c);
    return kSoundOk;
  });
}

std::uint32_t SoundPlayWhole(std::uint32_t channel, std::uint32_t start_level, std::uint32_t pan) {
  return OnChannel(Kind::kWhole, channel, Need::kInUse, [&](SoundChannel& c) -> std::uint32_t {
    c.speaker->SetPan(SoundSpeakerPan(pan));
    // Setting the level alone is enough: the load left this fade inactive, and the whole-sound
    // calls start fades on in_out_fade only.
    c.level_fade.current_level = start_level;
    // Ends a fade-out still under way and undoes a finished one, so the sound can be played again
    // without a new load.
    ResetFade(c.in_out_fade, kSoundFullLevel);
    c.speaker->Stop();
    // The volume goes to the speaker with Play instead of through ApplyVolume. A start level of 96
    // with the others at 128 sums to 480, and 32 / 2.66666666 gives 12.
    const std::int32_t attenuation = SoundCombineVolume(
        c.group_level, c.channel_level, c.level_fade.current_level, c.in_out_fade.current_level);
    return c.speaker->Play(attenuation) == wavelib::kSpeakerOk ? kSoundOk : kSoundPlayRefused;
  });
}

std::uint32_t SoundStopWhole(std::uint32_t channel) {
  return OnChannel(Kind::kWhole, channel, Need::kInUse, [](SoundChannel& c) {
    c.speaker->Stop();
    return kSoundOk;
  });
}

// Only records the fade; the timer's updates lower the volume. At 0 the speaker is silent but not
// stopped, and the channel stays in use.
std::uint32_t SoundFadeOutWhole(std::uint32_t channel, std::uint32_t ms) {
  return OnChannel(Kind::kWhole, channel, Need::kInUse, [&](SoundChannel& c) {
    StartSoundFade(c.in_out_fade, 0, ms, platform::GetTickMilliseconds());
    return kSoundOk;
  });
}

// Works on an empty channel too: loading resets the fades but not this level, so a volume set
// beforehand applies to the next sound.
std::uint32_t SoundSetWholeVolume(std::uint32_t channel, std::uint32_t level) {
  return OnChannel(Kind::kWhole, channel, Need::kAny, [&](SoundChannel& c) {
    c.channel_level = std::min(level, kSoundFullLevel);
    ApplyVolume(c);
    return kSoundOk;
  });
}

// Kept apart from the channel level so that either can change without losing the other. Group 96
// and channel 64 with full fades sum to 416, which gives 36.
std::uint32_t SoundSetWholeGroupVolume(std::uint32_t channel, std::uint32_t level) {
  return OnChannel(Kind::kWhole, channel, Need::kAny, [&](SoundChannel& c) {
    c.group_level = std::min(level, kSoundFullLevel);
    ApplyVolume(c);
    return kSoundOk;
  });
}

// Freeing an empty channel is allowed. The speaker object stays for the next load, and so do the
// group and channel levels.
std::uint32_t SoundFreeWhole(std::uint32_t channel) {
  return OnChannel(Kind::kWhole, channel, Need::kAny, [](SoundChannel& c) {
    c.speaker->Close();
    c.source.reset();
    c.in_use = 0;
    return kSoundOk;
  });
}

// A channel already in use may be opened again, and the new source replaces the old. Any failure,
// a missing file included, leaves it marked empty.
std::uint32_t SoundOpenStreamFile(std::uint32_t channel, const std::u16string& path,
                                  std::uint32_t start_level, std::uint32_t pan, double gain) {
  return OnChannel(Kind::kStream, channel, Need::kAny, [&](SoundChannel& c) {
    std::unique_ptr<CStorageModel> storage = OpenFile(path);
    if (!storage) return Opened(c, kSoundFileMissing);
    return Opened(c, OpenStreamFromStorage(c, std::move(storage), start_level, pan, gain, 0));
  });
}

std::uint32_t SoundOpenStreamArchive(std::uint32_t channel, const std::u16string& archive,
                                     const std::u16string& entry, std::uint32_t start_level,
                                     std::uint32_t pan, double gain) {
  return OnChannel(Kind::kStream, channel, Need::kAny, [&](SoundChannel& c) {
    std::uint32_t code = kSoundOk;
    std::unique_ptr<CStorageModel> storage = OpenEntry(FindArchive(archive), entry, &code);
    if (!storage) return Opened(c, kSoundFileMissing);
    return Opened(c, OpenStreamFromStorage(c, std::move(storage), start_level, pan, gain, 0));
  });
}

std::uint32_t SoundOpenStreamPairFile(std::uint32_t channel, const std::u16string& first,
                                      const std::u16string& loop, std::uint32_t loop_flag,
                                      std::uint32_t start_level, std::uint32_t pan, double gain) {
  return OnChannel(Kind::kStream, channel, Need::kAny, [&](SoundChannel& c) {
    std::unique_ptr<CStorageModel> first_storage = OpenFile(first);
    if (!first_storage) return Opened(c, kSoundFileMissing);
    // One storage that loops to its own start does the work of two, and it may have any codec with
    // a streamed box, where a pair must be Ogg Vorbis. The path text is compared, so two spellings
    // of one file still open as a pair.
    if (first == loop) {
      return Opened(c, OpenStreamFromStorage(c, std::move(first_storage), start_level, pan, gain,
                                             PairLoopMode(loop_flag)));
    }
    std::unique_ptr<CStorageModel> loop_storage = OpenFile(loop);
    if (!loop_storage) return Opened(c, kSoundFileMissing);
    return Opened(c, OpenStreamPair(c, std::move(first_storage), std::move(loop_storage), loop_flag,
                                    start_level, pan, gain));
  });
}

std::uint32_t SoundOpenStreamPairArchive(std::uint32_t channel, const std::u16string& archive,
                                         const std::u16string& first, const std::u16string& loop,
                                         std::uint32_t loop_flag, std::uint32_t start_level,
                                         std::uint32_t pan, double gain) {
  return OnChannel(Kind::kStream, channel, Need::kAny, [&](SoundChannel& c) {
    // Looked up once for both entries. A null reader already fails at the first OpenEntry, so the
    // second is reached only with a real one.
    DCArchive* reader = FindArchive(archive);
    std::uint32_t code = kSoundOk;
    std::unique_ptr<CStorageModel> first_storage = OpenEntry(reader, first, &code);
    if (!first_storage) return Opened(c, kSoundFileMissing);
    if (first == loop) {
      return Opened(c, OpenStreamFromStorage(c, std::move(first_storage), start_level, pan, gain,
                                             PairLoopMode(loop_flag)));
    }
    std::unique_ptr<CStorageModel> loop_storage = OpenEntry(reader, loop, &code);
    if (!loop_storage) return Opened(c, kSoundFileMissing);
    return Opened(c, OpenStreamPair(c, std::move(first_storage), std::move(loop_storage), loop_flag,
                                    start_level, pan, gain));
  });
}

// The source stays attached and the channel in use, so the other stream calls still accept it
// after a stop.
std::uint32_t SoundStopStream(std::uint32_t channel) {
  return OnChannel(Kind::kStream, channel, Need::kInUse, [](SoundChannel& c) {
    c.speaker->Stop();
    return kSoundOk;
  });
}

std::uint32_t SoundPauseStream(std::uint32_t channel, std::uint32_t pause) {
  return OnChannel(Kind::kStream, channel, Need::kInUse, [&](SoundChannel& c) {
    c.speaker->Pause(pause);
    return kSoundOk;
  });
}

// The flag is written only when the result is kSoundOk, so the caller must check the code before
// reading it.
std::uint32_t SoundIsStreamPlaying(std::uint32_t channel, std::uint32_t* playing) {
  return OnChannel(Kind::kStream, channel, Need::kInUse, [&](SoundChannel& c) {
    *playing = c.speaker->IsPlaying();
    return kSoundOk;
  });
}

std::uint32_t SoundGetStreamLoopCount(std::uint32_t channel, std::uint32_t* count) {
  return OnChannel(Kind::kStream, channel, Need::kInUse, [&](SoundChannel& c) {
    std::uint32_t loops = c.source ? c.source->GetLoopCount() : 0;
    // The box decodes ahead, so it counts a loop before the restart is heard. A loop newer than
    // kLoopRestartLeadMs is therefore held back: with a count of 3, the call gives 2 until that
    // time has passed since the loop tick, then 3. The unsigned difference survives a wrap of the
    // tick counter.
    if (loops > 0 &&
        platform::GetTickMilliseconds() - c.source->GetLoopTick() < wavelib::kLoopRestartLeadMs) {
      --loops;
    }
    *count = loops;
    return kSoundOk;
  });
}

// Like the whole-sound call, it accepts an empty channel, and the level is kept for the next
// stream opened there.
std::uint32_t SoundSetStreamVolume(std::uint32_t channel, std::uint32_t level) {
  return OnChannel(Kind::kStream, channel, Need::kAny, [&](SoundChannel& c) {
    c.channel_level = std::min(level, kSoundFullLevel);
    ApplyVolume(c);
    return kSoundOk;
  });
}

std::uint32_t SoundSetStreamGroupVolume(std::uint32_t channel, std::uint32_t level) {
  return OnChannel(Kind::kStream, channel, Need::kAny, [&](SoundChannel& c) {
    c.group_level = std::min(level, kSoundFullLevel);
    ApplyVolume(c);
    return kSoundOk;
  });
}

// Needs an open stream, since each open sets the pan anew. A pan of 32 becomes -64, and values
// above 128 count as 128.
std::uint32_t SoundSetStreamPan(std::uint32_t channel, std::uint32_t pan) {
  return OnChannel(Kind::kStream, channel, Need::kInUse, [&](SoundChannel& c) {
    c.speaker->SetPan(SoundSpeakerPan(std::min(pan, kSoundFullLevel)));
    return kSoundOk;
  });
}

// Moves level_fade, which is separate from the fade in and out, so both can run at once and their
// levels are summed. The stream stays at the target level until another fade or open changes it.
std::uint32_t SoundFadeStream(std::uint32_t channel, std::uint32_t level, std::uint32_t ms) {
  return OnChannel(Kind::kStream, channel, Need::kInUse, [&](SoundChannel& c) {
    StartSoundFade(c.level_fade, std::min(level, kSoundFullLevel), ms,
                   platform::GetTickMilliseconds());
    return kSoundOk;
  });
}

// Starts from wherever in_out_fade stands, not from 0. After a fade-out cut short at 32, a fade-in
// of 1000 ms passes 80 at 500 ms; on a freshly opened stream, already at 128, it changes nothing.
std::uint32_t SoundFadeInStream(std::uint32_t channel, std::uint32_t ms) {
  return OnChannel(Kind::kStream, channel, Need::kInUse, [&](SoundChannel& c) {
    StartSoundFade(c.in_out_fade, kSoundFullLevel, ms, platform::GetTickMilliseconds());
    return kSoundOk;
  });
}

// At 0 the combined attenuation is 128 whatever the other levels are. The stream is neither
// stopped nor freed, so SoundFadeInStream can bring it back.
std::uint32_t SoundFadeOutStream(std::uint32_t channel, std::uint32_t ms) {
  return OnChannel(Kind::kStream, channel, Need::kInUse, [&](SoundChannel& c) {
    StartSoundFade(c.in_out_fade, 0, ms, platform::GetTickMilliseconds());
    return kSoundOk;
  });
}

// Returns 1 when the wave was started and 0 otherwise, not one of the kSound codes. Decoding comes
// before the lock, so a long wave does not hold up the fade timer or the channel calls.
std::uint32_t SoundPlayWaveOnce(std::span<const std::uint8_t> wave) {
  std::optional<platform::WaveSound> sound = platform::DecodeWaveFile(wave);
  if (!sound) return 0;
  LibraryLock hold;
  Library& library = State();
  platform::AudioDevice* device = CDSSpeakerModel::GetAudioDevice();
  if (!hold || (library.flags & kStarted) == 0 || device == nullptr) return 0;
  // There is one slot, so a new wave cuts off the one before, and that one is gone even if the new
  // buffer cannot be made.
  library.one_shot.reset();
  std::unique_ptr<platform::AudioBuffer> buffer =
      device->CreateBuffer(sound->format, static_cast<std::uint32_t>(sound->data.size()));
  platform::AudioLockRegions regions;
  if (!buffer || !buffer->Lock(0, buffer->GetSize(), &regions)) return 0;
  // The lock starts at 0 and spans the whole buffer, which was created with the data's size, so
  // the data fits in the first region.
  std::copy(sound->data.begin(), sound->data.end(), regions.first);
  buffer->Unlock(regions);
  buffer->Play(false);
  library.one_shot = std::move(buffer);
  return 1;
}

}  // namespace kve
