/*
 * Turns background loading into waits that are polled. The first call queues a request together
 * with the address of a status member, and later calls return 0 while that word reads
 * kLoadPending. The outcome is then acted on once: 1 for success, a fatal script error for
 * failure. An effect sound from a file waits in Decode, while the other two procedures share Step
 * and supply Queue and Finish.
 */
#include "interpreter/procedures/sound_load_procedures.h"

#include <utility>

#include "foundation/engine/result_word.h"
#include "foundation/loader/background_loader.h"
#include "interpreter/vm/fatal_error.h"

namespace kve {

CProcLoadSound::CProcLoadSound(CThread* owner, std::uint32_t effect, const char* archive,
                               const char* file, const EffectSoundSettings& settings)
    : CProcLoadPlain(owner, archive, file, false), effect_(effect), settings_(settings) {}

// This body runs before the base class destroys its members, so data_ still exists while the
// request is being cancelled.
CProcLoadSound::~CProcLoadSound() { CancelLoaderRequests(&sound_status_); }

std::uint32_t CProcLoadSound::Decode() {
  if (!queued_) {
    queued_ = true;
    QueueSoundLoad(&sound_status_, effect_, data_.buffer, LoadedSize(), settings_.fade_in_ms,
                   settings_.gain, settings_.speed);
    return 0;
  }
  const char* archive = archive_.c_str();
  const char* file = FileName().c_str();
  const std::uint32_t status = LoadResultWord(&sound_status_);
  if (status == kLoadPending) return 0;
  if (reported_) return 1;
  // Set before the switch because a report ends the script without coming back here. When the
  // procedure is stepped again, the check above returns 1 and the message isn't shown twice.
  reported_ = true;
  // The failing cases have no break: they rely on the report not returning, or control would run
  // on into the next message.
  switch (status) {
    case kSoundNotASound:
      ReportFatalScriptErrorF(*GetOwner(),
                              "指定されたファイル [ %s : %s ] はKXファイルではないようです",
                              archive, file);
    case kSoundNotMono:
      ReportFatalScriptErrorF(
          *GetOwner(),
          "指定されたKXファイル [ %s : %s ] はモノラルではないので効果音として使用できません",
          archive, file);
    case kLoadFailed:
      ReportFatalScriptErrorF(
          *GetOwner(), "指定されたファイル [ %s : %s ] の登録中に致命的なエラーが発生しました",
          archive, file);
    default:
      return 1;
  }
}

// The main loop deletes the script threads after a quit request only once this count is 0, so a
// waiting request delays shutdown until its destructor has run.
CProcLoaderRequest::CProcLoaderRequest(CThread* owner) : CProcUsingThread(owner) {
  IncrementThreadedProcedureCount();
}

CProcLoaderRequest::~CProcLoaderRequest() {
  // Cancelling comes before the count drops, so the count never reads 0 on this procedure's behalf
  // while the loader may still write to status_.
  CancelRequest();
  DecrementThreadedProcedureCount();
}

std::int32_t CProcLoaderRequest::Step() {
  ProcessMessages();
  if (!queued_) {
    queued_ = true;
    Queue(&status_);
    // The queueing step never looks at the result, so even a request that finishes at once
    // completes on the second step at the earliest.
    return 0;
  }
  const std::uint32_t status = LoadResultWord(&status_);
  if (status == kLoadPending) return 0;
  if (reported_) return 1;
  reported_ = true;
  return Finish(status);
}

DCProcRgstrSound::DCProcRgstrSound(CThread* owner, std::uint32_t effect,
                                   std::vector<std::uint8_t> image,
                                   const EffectSoundSettings& settings)
    : CProcLoaderRequest(owner), effect_(effect), image_(std::move(image)), settings_(settings) {}

void DCProcRgstrSound::Queue(std::uint32_t* result) {
  // The loader gets a pointer into image_, so the vector must not be resized or reassigned while
  // the request is pending.
  QueueSoundLoad(result, effect_, image_.data(), static_cast<std::uint32_t>(image_.size()),
                 settings_.fade_in_ms, settings_.gain, settings_.speed);
}

std::int32_t DCProcRgstrSound::Finish(std::uint32_t status) {
  switch (status) {
    case kSoundNotASound:
      ReportFatalScriptError("指定されたデータはKX形式ではないようです", *GetOwner());
    case kSoundNotMono:
      ReportFatalScriptError(
          "指定されたKX形式データはモノラルではないので効果音として使用できません", *GetOwner());
    case kLoadFailed:
      ReportFatalScriptError("指定されたKX形式のデータの登録中に致命的なエラーが発生ました",
                             *GetOwner());
    default:
      return 1;
  }
}

DCProcSetMusic::DCProcSetMusic(CThread* owner, std::uint32_t channel,
                               std::optional<std::string> archive, std::string file,
                               std::uint32_t volume, std::uint32_t pan)
    : CProcLoaderRequest(owner),
      channel_(channel),
      archive_(std::move(archive)),
      file_(std::move(file)),
      volume_(volume),
      pan_(pan) {}

void DCProcSetMusic::Queue(std::uint32_t* result) {
  QueueMusicLoad(result, channel_, archive_ ? archive_->c_str() : nullptr, file_.c_str(), volume_,
                 pan_);
}

std::int32_t DCProcSetMusic::Finish(std::uint32_t status) {
  // An absent archive is queued as null, but %s needs a string, so the message shows a blank
  // before the colon.
  const char* archive = archive_ ? archive_->c_str() : "";
  switch (status) {
    case 0:
      return 1;
    case kMusicFileMissing:
      ReportFatalScriptErrorF(*GetOwner(), "指定されたKXファイル [ %s : %s ] は存在しません",
                              archive, file_.c_str());
    case kMusicNotASound:
      ReportFatalScriptErrorF(*GetOwner(),
                              "指定されたファイル [ %s : %s ] はKXファイルではないようです",
                              archive, file_.c_str());
    // Only 0 counts as success for music; the remaining values end the script here, whereas the
    // effect sounds accept every status they don't name.
    default:
      ReportFatalScriptError("オーディオストリームの再生準備に失敗しました", *GetOwner());
  }
}

}  // namespace kve
