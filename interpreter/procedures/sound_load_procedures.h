// The procedures through which the sound instructions wait while the background loader works:
// loading an effect sound's file and registering it, registering an effect sound from an image
// the script holds, and opening music. Each hands the loader its request, polls the result word
// and ends the script with the matching message when the sound could not be set up.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "foundation/loader/background_loader.h"
#include "interpreter/procedures/load_procedure.h"
#include "interpreter/run/procedure.h"

namespace kve {

// The values an effect sound is registered with.
struct EffectSoundSettings {
  std::uint32_t fade_in_ms = 0;
  double gain = 1.0;
  double speed = 1.0;
};

// Loads the data file, then has the loader register it as the effect sound.
class CProcLoadSound : public CProcLoadPlain {
 public:
  CProcLoadSound(CThread* owner, std::uint32_t effect, const char* archive, const char* file,
                 const EffectSoundSettings& settings);
  // The registration reads the loaded data: it is waited for before the data goes.
  ~CProcLoadSound() override;

 protected:
  std::uint32_t Decode() override;

 private:
  std::uint32_t effect_;
  EffectSoundSettings settings_;
  bool queued_ = false;
  // Set once the result was acted on: a script ended by it steps this procedure to its end.
  bool reported_ = false;
  std::uint32_t sound_status_ = 0;
};

// A procedure that hands the background loader one request and waits for its result word.
class CProcLoaderRequest : public CProcUsingThread {
 public:
  ~CProcLoaderRequest() override;
  std::int32_t Step() override;

 protected:
  explicit CProcLoaderRequest(CThread* owner);
  virtual void Queue(std::uint32_t* result) = 0;
  // Acts on the loader's result once: 1 when done; a failure ends the script.
  virtual std::int32_t Finish(std::uint32_t status) = 0;
  // The loader writes nothing into this procedure afterwards, nor reads what it was given.
  void CancelRequest() { CancelLoaderRequests(&status_); }

 private:
  bool queued_ = false;
  // Set once the result was acted on: a script ended by it steps this procedure to its end.
  bool reported_ = false;
  std::uint32_t status_ = 0;
};

// Registers an effect sound from a copy of the "kx  " image the script gave.
class DCProcRgstrSound : public CProcLoaderRequest {
 public:
  DCProcRgstrSound(CThread* owner, std::uint32_t effect, std::vector<std::uint8_t> image,
                   const EffectSoundSettings& settings);
  // The registration reads the image: it is waited for before the image goes.
  ~DCProcRgstrSound() override { CancelRequest(); }

 protected:
  void Queue(std::uint32_t* result) override;
  std::int32_t Finish(std::uint32_t status) override;

 private:
  std::uint32_t effect_;
  std::vector<std::uint8_t> image_;
  EffectSoundSettings settings_;
};

// Opens music on a channel from the loader thread, as the music search finds it.
class DCProcSetMusic : public CProcLoaderRequest {
 public:
  DCProcSetMusic(CThread* owner, std::uint32_t channel, std::optional<std::string> archive,
                 std::string file, std::uint32_t volume, std::uint32_t pan);

 protected:
  void Queue(std::uint32_t* result) override;
  std::int32_t Finish(std::uint32_t status) override;

 private:
  std::uint32_t channel_;
  std::optional<std::string> archive_;
  std::string file_;
  std::uint32_t volume_;
  std::uint32_t pan_;
};

}  // namespace kve
