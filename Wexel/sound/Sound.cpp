/*
 * Starts the sound driver step by step in the manager's constructor and exposes the first manager
 * built through sound_manager(), which samples use to reach the driver. A sample reads its whole
 * stream into a block freed with free(), has the driver decode it, and keeps the result in a
 * shared DriverSound, so samples at different volumes can play the same decoded data. Each Play
 * takes a channel from the driver, held paused until its volume is set, and returns it wrapped in
 * a SoundSource. Every manager call does nothing while driver_ is null.
 */
#include "Wexel/sound/Sound.h"

#include <algorithm>
#include <cstdlib>

#include "Wexel/Base.h"

namespace {

const char kUnit[] = "Wexel/Sound";

// The oldest driver version whose behaviour the manager relies on.
constexpr unsigned kOldestUsableVersion = 0x42406;
constexpr int kNumChannels = 128;
constexpr unsigned kDspBufferLength = 1024;
constexpr int kDspBufferCount = 10;

SoundManager* gSoundManager = nullptr;

struct FreeDeleter {
  void operator()(unsigned char* block) const { free(block); }
};

}  // namespace

SoundManager* sound_manager() { return gSoundManager; }

SoundManager::SoundManager() {
  // Only the first manager registers. A later one still starts its own driver, but sound_manager()
  // keeps returning the first, and each destructor clears the global only if it owns it.
  if (!gSoundManager) gSoundManager = this;

  std::unique_ptr<SoundDriver> driver;
  SoundResult result = SoundDriver::Create(&driver);
  if (result != SoundResult::kOk) {
    LogF(LogLocation{kUnit, 108}, "Sound driver initialization failed, result %d\n",
         static_cast<int>(result));
    return;
  }
  unsigned version = 0;
  // A failed query and a driver that is too old are refused alike: driver_ stays null, so
  // IsInitialized() is false.
  if (driver->GetVersion(&version) != SoundResult::kOk || version < kOldestUsableVersion) {
    LogF(LogLocation{kUnit, 113}, "Sound driver version checking failed\n");
    return;
  }
  unsigned caps = 0;
  SpeakerMode speaker_mode = SpeakerMode::kStereo;
  if (driver->GetDriverCaps(0, &caps, &speaker_mode) != SoundResult::kOk) {
    LogF(LogLocation{kUnit, 121}, "Sound driver capability checking failed\n");
    return;
  }
  if (driver->SetSpeakerMode(speaker_mode) != SoundResult::kOk) {
    LogF(LogLocation{kUnit, 125}, "Sound driver speaker setting failed\n");
    return;
  }
  // The DSP buffer size is set only when the driver reports emulated hardware. GetDriverCaps in
  // SoundDriver always reports caps of 0, so this step is skipped with that driver.
  if ((caps & kSoundCapsHardwareEmulated) &&
      driver->SetDSPBufferSize(kDspBufferLength, kDspBufferCount) != SoundResult::kOk) {
    LogF(LogLocation{kUnit, 130}, "Sound driver DSP buffer set failed\n");
    return;
  }
  // A failed Init leaves the device open without a context, which is why SetSpeakerMode and a
  // second Init can still be tried below.
  if (driver->Init(kNumChannels) != SoundResult::kOk) {
    // The device may not take the layout it reported; plain stereo is the fallback.
    if (driver->SetSpeakerMode(SpeakerMode::kStereo) != SoundResult::kOk) {
      LogF(LogLocation{kUnit, 138}, "Sound driver speaker mode set failed\n");
      return;
    }
    if (driver->Init(kNumChannels) != SoundResult::kOk) {
      LogF(LogLocation{kUnit, 142}, "Sound driver system init set failed\n");
      return;
    }
  }
  // driver_ is set only after every step has succeeded; on any early return the local driver is
  // destroyed and sound stays off.
  driver_ = std::move(driver);
  // Pushes the stored volume (1.0 unless changed) to the listener gain of the newly running
  // driver.
  SetMasterVolume(master_volume_);
}

SoundManager::~SoundManager() {
  if (gSoundManager == this) gSoundManager = nullptr;
}

void SoundManager::Update() {
  if (driver_) driver_->Update();
}

void SoundManager::SetMasterVolume(float volume) {
  master_volume_ = volume;
  if (driver_) driver_->GetMasterChannelGroup().SetVolume(volume);
}

void SoundManager::PauseAll() {
  if (driver_) driver_->GetMasterChannelGroup().SetPaused(true);
}

void SoundManager::ResumeAll() {
  if (driver_) driver_->GetMasterChannelGroup().SetPaused(false);
}

void SoundManager::StopAll() {
  if (!driver_) return;
  SoundChannelGroup group = driver_->GetMasterChannelGroup();
  // GetNumChannels counts channels in use, and GetChannel picks the i-th of those. Stop only marks
  // a channel stopped and keeps it in use, so the count and the order stay the same through the
  // whole loop.
  int count = 0;
  group.GetNumChannels(&count);
  for (int i = 0; i < count; ++i) {
    SoundChannel channel;
    if (group.GetChannel(i, &channel) == SoundResult::kOk) channel.Stop();
  }
}

// ---- SoundSample ----

std::unique_ptr<SoundSample> SoundSample::Load(InputStream stream, bool keep_compressed,
                                               float volume, std::string* why) {
  SoundManager* manager = sound_manager();
  const bool valid = stream.controller() && stream->IsValid();
  const bool sound_on = manager && manager->IsInitialized();
  LogF(LogLocation{kUnit, 49}, "SSLA %d, %d\n", valid ? 1 : 0, sound_on ? 1 : 0);
  // why is filled only when the stream is valid but sound is off; an invalid stream returns null
  // and leaves why untouched.
  if (valid && !sound_on && why) *why = "no sound device is open";
  if (!valid || !sound_on) return nullptr;

  unsigned char* block = nullptr;
  // A null block means the stream could not be read whole; data owns whatever block comes back.
  int length = ReadWholeStream(stream, &block);
  std::unique_ptr<unsigned char, FreeDeleter> data(block);

  // Of these flags the driver checks only kSoundModeOpenMemory, which says data is a whole file
  // image in memory.
  unsigned mode = kSoundModeOpenMemory | kSoundModeSoftware | kSoundModeLoopNormal;
  if (keep_compressed) mode |= kSoundModeCreateCompressedSample;
  std::unique_ptr<DriverSound> sound;
  // A negative length is passed as 0. With no block, the driver is never called and the result is
  // kErrMemory.
  SoundResult result = data ? manager->driver()->CreateSound(
                                  data.get(), static_cast<size_t>(std::max(length, 0)), mode, &sound,
                                  why)
                            : SoundResult::kErrMemory;
  if (!data && why) *why = "cannot read it whole";
  LogF(LogLocation{kUnit, 69}, "SSLB %d, %d\n", static_cast<int>(result), 0);
  // The input block is freed here, because the decoded samples already live in the driver's own
  // buffer.
  data.reset();

  if (result != SoundResult::kOk) return nullptr;
  // The unique DriverSound becomes shared here, so AtVolume can hand the same decoded sound to
  // further samples.
  return std::unique_ptr<SoundSample>(new SoundSample(std::move(sound), volume));
}

std::unique_ptr<SoundSample> SoundSample::AtVolume(float volume) const {
  // Only the pointer to the decoded sound is shared; the new volume affects only plays started
  // from the new sample.
  return std::unique_ptr<SoundSample>(new SoundSample(sound_, volume));
}

SoundSource SoundSample::Play(bool loop, bool start_paused) {
  SoundManager* manager = sound_manager();
  if (!manager || !manager->driver()) return SoundSource();
  // The loop count sits on the shared DriverSound and is read only when PlaySound attaches it. So
  // it governs this play, but not channels already playing the same sound. -1 means forever and 0
  // means once.
  sound_->SetLoopCount(loop ? -1 : 0);
  // Start held and set the volume first, so no moment of it plays at full volume.
  SoundChannel channel;
  if (manager->driver()->PlaySound(*sound_, true, &channel) != SoundResult::kOk) {
    return SoundSource();
  }
  channel.SetVolume(volume_);
  // With start_paused the channel stays held until Resume. It also stays held while the master
  // group is paused, and starts when that pause is lifted.
  if (!start_paused) channel.SetPaused(false);
  return SoundSource(channel);
}

// ---- SoundSource ----

void SoundSource::Pause() { channel_.SetPaused(true); }

void SoundSource::Resume() { channel_.SetPaused(false); }

bool SoundSource::IsPaused() const {
  bool paused = false;
  // A stale or default handle fails the query and reads as not paused.
  return channel_.GetPaused(&paused) == SoundResult::kOk && paused;
}

void SoundSource::Stop() { channel_.Stop(); }

bool SoundSource::IsStopped() const {
  bool playing = false;
  // A failed query reads as stopped, so a default SoundSource is always stopped. A channel held
  // paused since it started counts as not stopped.
  return !(channel_.IsPlaying(&playing) == SoundResult::kOk && playing);
}
