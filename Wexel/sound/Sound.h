// Sound effects and music: the manager that starts the sound driver, samples
// loaded from streams, and the sources that name one play of a sample. When
// the driver cannot start, the manager stays off and everything here quietly
// does nothing.
#pragma once

#include <memory>

#include "Wexel/platform/InputStream.h"
#include "Wexel/sound/SoundDriver.h"

class SoundManager {
 public:
  // Starts the driver; any failed step is logged and leaves sound off.
  SoundManager();
  ~SoundManager();
  SoundManager(const SoundManager&) = delete;
  SoundManager& operator=(const SoundManager&) = delete;

  bool IsInitialized() const { return driver_ != nullptr; }
  // Once per frame.
  void Update();
  void SetMasterVolume(float volume);
  void PauseAll();
  void ResumeAll();
  void StopAll();

  // Null while sound is off.
  SoundDriver* driver() const { return driver_.get(); }

 private:
  std::unique_ptr<SoundDriver> driver_;
  float master_volume_ = 1.0f;
};

// The manager of the running system; null when there is none.
SoundManager* sound_manager();

// One play of a sample. A plain value: it does not own the channel, and once
// the channel is gone (ended, stopped or reused) it reports stopped.
class SoundSource {
 public:
  SoundSource() = default;

  void Pause();
  void Resume();
  bool IsPaused() const;
  void Stop();
  bool IsStopped() const;

 private:
  friend class SoundSample;
  explicit SoundSource(const SoundChannel& channel) : channel_(channel) {}

  SoundChannel channel_;
};

class SoundSample {
 public:
  // Null when the stream is not valid, sound is off, or the data is not a
  // sound the driver can decode; for the last two, `why` (where given) gets
  // the reason.
  static std::unique_ptr<SoundSample> Load(InputStream stream, bool keep_compressed,
                                           float volume, std::string* why = nullptr);

  // The same decoded sound at another volume: nothing is read or decoded,
  // and the sound's memory goes with the last sample that plays it.
  std::unique_ptr<SoundSample> AtVolume(float volume) const;

  SoundSource Play(bool loop, bool start_paused);

  const DriverSound& sound() const { return *sound_; }
  float volume() const { return volume_; }

 private:
  SoundSample(std::shared_ptr<DriverSound> sound, float volume)
      : sound_(std::move(sound)), volume_(volume) {}

  std::shared_ptr<DriverSound> sound_;
  float volume_;
};
