// The sound driver under the sound module: one output device with a fixed
// pool of channels, sounds decoded from memory, and a master group that every
// channel plays through. Its calls, results and flags follow the shape of the
// sound library the module was first written against, so the module's start-up
// steps read the same. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

enum class SoundResult : int {
  kOk = 0,
  kErrInitialized,    // the call is only allowed before Init
  kErrUninitialized,  // the call needs Init first
  kErrInvalidParam,
  kErrInvalidHandle,  // the channel ended, was stopped or was reused
  kErrOutputInit,     // no output device
  kErrChannelAlloc,   // every channel is busy
  kErrFormat,         // the data is not a sound we can decode
  kErrMemory,
  kErrUnsupported,
};

enum class SpeakerMode : int { kRaw, kMono, kStereo, kQuad, kSurround, k5Point1, k7Point1 };

// Capability flags of an output driver.
constexpr unsigned kSoundCapsHardwareEmulated = 0x2;

// Sound creation mode flags.
constexpr unsigned kSoundModeLoopNormal = 0x2;
constexpr unsigned kSoundModeSoftware = 0x40;
constexpr unsigned kSoundModeCreateCompressedSample = 0x200;
constexpr unsigned kSoundModeOpenMemory = 0x800;

// Version numbers read as 0xMMmmpp (4.24.06 is 0x42406).
constexpr unsigned kSoundDriverVersion = 0x50000;

struct SoundOutput;

// A channel as handed out by PlaySound: a value that may outlive what it
// names. Once its channel is reclaimed for another sound, or the driver is
// gone, every call answers kErrInvalidHandle and touches nothing.
class SoundChannel {
 public:
  SoundChannel() = default;

  bool IsNone() const { return index_ < 0; }

  SoundResult SetVolume(float volume);
  SoundResult SetPaused(bool paused);
  SoundResult GetPaused(bool* paused) const;
  SoundResult Stop();
  // Paused channels still count as playing; ended or stopped ones do not.
  SoundResult IsPlaying(bool* playing) const;

 private:
  friend class SoundDriver;
  friend class SoundChannelGroup;
  SoundChannel(std::weak_ptr<SoundOutput> output, int index, uint32_t generation)
      : output_(std::move(output)), index_(index), generation_(generation) {}

  std::weak_ptr<SoundOutput> output_;
  int index_ = -1;
  uint32_t generation_ = 0;
};

// The master group: every channel of the driver. A stopped or ended channel
// stays counted until the next Update (or until its slot is reused), so a
// walk by index that stops channels sees a stable list.
class SoundChannelGroup {
 public:
  SoundResult SetVolume(float volume);
  SoundResult SetPaused(bool paused);
  SoundResult GetNumChannels(int* count) const;
  SoundResult GetChannel(int index, SoundChannel* channel) const;
  SoundResult Stop();

 private:
  friend class SoundDriver;
  explicit SoundChannelGroup(std::weak_ptr<SoundOutput> output) : output_(std::move(output)) {}

  std::weak_ptr<SoundOutput> output_;
};

// A decoded sound. Releasing it stops the channels that play it; a sound
// that outlives its driver releases nothing.
class DriverSound {
 public:
  ~DriverSound();
  DriverSound(const DriverSound&) = delete;
  DriverSound& operator=(const DriverSound&) = delete;

  // -1 loops forever, 0 plays once; applies to later plays.
  SoundResult SetLoopCount(int count);
  // What the decoded samples take in the device's memory.
  size_t bytes() const { return bytes_; }

 private:
  friend class SoundDriver;
  DriverSound(std::weak_ptr<SoundOutput> output, unsigned buffer, size_t bytes)
      : output_(std::move(output)), buffer_(buffer), bytes_(bytes) {}

  std::weak_ptr<SoundOutput> output_;
  unsigned buffer_;
  size_t bytes_;
  int loop_count_ = 0;
};

class SoundDriver {
 public:
  static SoundResult Create(std::unique_ptr<SoundDriver>* out);
  ~SoundDriver();
  SoundDriver(const SoundDriver&) = delete;
  SoundDriver& operator=(const SoundDriver&) = delete;

  SoundResult GetVersion(unsigned* version) const;
  // Driver 0 is the default output device; asking opens it.
  SoundResult GetDriverCaps(int driver, unsigned* caps, SpeakerMode* speaker_mode);
  SoundResult SetSpeakerMode(SpeakerMode mode);
  SoundResult SetDSPBufferSize(unsigned length, int count);
  SoundResult Init(int max_channels);
  // Frees the channels whose sounds have ended.
  SoundResult Update();

  // The data is decoded at once whatever the mode says (the device needs
  // plain samples); mode must include kSoundModeOpenMemory. A refused sound
  // sets `why`, where given, to the reason (libsndfile's own for data it
  // cannot read).
  SoundResult CreateSound(const void* data, size_t length, unsigned mode,
                          std::unique_ptr<DriverSound>* out, std::string* why = nullptr);
  // Takes a free channel; fails with kErrChannelAlloc when all are busy.
  SoundResult PlaySound(DriverSound& sound, bool paused, SoundChannel* channel);
  SoundChannelGroup GetMasterChannelGroup() const;

 private:
  SoundDriver() = default;
  SoundResult OpenDevice();

  std::shared_ptr<SoundOutput> output_;
  unsigned dsp_buffer_length_ = 0;
};
