/*
 * Exercises the SoundDriver layer directly: creation, the setup calls, Init, making sounds from
 * memory, playing them on a bounded channel pool, and how handles act once their channel, sound or
 * driver is gone. Every test but the first runs its body through RunWithBackend with either no
 * backend or the null backend. The order the driver enforces is Create, optional caps, speaker and
 * buffer setup, Init, then CreateSound and PlaySound. Setup calls after Init return
 * kErrInitialized, while sound and group calls before it return kErrUninitialized.
 */
#include "Wexel/sound/SoundDriver.h"

#include <gtest/gtest.h>

#include "Wexel/sound/SoundTestSupport.h"

namespace {

using sound_test::RunWithBackend;

// The mode bits every successful CreateSound here uses; dropping kSoundModeOpenMemory makes
// CreateSound return kErrUnsupported, as the "not from memory" case shows.
constexpr unsigned kMemoryMode = kSoundModeOpenMemory | kSoundModeSoftware | kSoundModeLoopNormal;

// A failed Create is recorded as a test failure, but whatever pointer was set is still returned,
// so callers go on with it.
std::unique_ptr<SoundDriver> MakeDriver() {
  std::unique_ptr<SoundDriver> driver;
  EXPECT_EQ(SoundDriver::Create(&driver), SoundResult::kOk);
  return driver;
}

// No RunWithBackend child is used: each call expected here is either refused by an argument check
// or refused as uninitialized.
TEST(SoundDriverTest, CallsBeforeInitAreRefusedWithoutTouchingADevice) {
  std::unique_ptr<SoundDriver> driver = MakeDriver();
  unsigned version = 0;
  EXPECT_EQ(driver->GetVersion(&version), SoundResult::kOk);
  EXPECT_GT(version, 0x42405u);

  // Argument checks come first: null outputs, an out-of-range speaker mode, a zero buffer length
  // and zero channels all give kErrInvalidParam even before Init.
  EXPECT_EQ(driver->GetDriverCaps(1, nullptr, nullptr), SoundResult::kErrInvalidParam);
  EXPECT_EQ(driver->SetSpeakerMode(static_cast<SpeakerMode>(99)), SoundResult::kErrInvalidParam);
  EXPECT_EQ(driver->SetDSPBufferSize(0, 10), SoundResult::kErrInvalidParam);
  EXPECT_EQ(driver->Init(0), SoundResult::kErrInvalidParam);
  EXPECT_EQ(driver->Update(), SoundResult::kErrUninitialized);

  std::vector<unsigned char> wav = sound_test::ShortWav();
  std::unique_ptr<DriverSound> sound;
  // On failure the output pointer must stay null, which the next check relies on.
  EXPECT_EQ(driver->CreateSound(wav.data(), wav.size(), kMemoryMode, &sound),
            SoundResult::kErrUninitialized);
  EXPECT_EQ(sound, nullptr);

  // The master group can be fetched before Init, but each call on it is refused until Init
  // succeeds.
  SoundChannelGroup group = driver->GetMasterChannelGroup();
  int count = -1;
  EXPECT_EQ(group.GetNumChannels(&count), SoundResult::kErrUninitialized);
  EXPECT_EQ(group.SetPaused(true), SoundResult::kErrUninitialized);
  EXPECT_EQ(group.Stop(), SoundResult::kErrUninitialized);

  // A default-constructed channel is the none handle; its calls report kErrInvalidHandle, not
  // kErrUninitialized.
  SoundChannel none;
  bool playing = true;
  EXPECT_TRUE(none.IsNone());
  EXPECT_EQ(none.IsPlaying(&playing), SoundResult::kErrInvalidHandle);
  EXPECT_EQ(none.Stop(), SoundResult::kErrInvalidHandle);
}

TEST(SoundDriverTest, WithoutADeviceCapsAndInitFail) {
  RunWithBackend(sound_test::kNoDevice, [] {
    std::unique_ptr<SoundDriver> driver = MakeDriver();
    // Index 0 with null outputs gets past the argument checks that refused index 1, so here the
    // missing device is what fails.
    EXPECT_EQ(driver->GetDriverCaps(0, nullptr, nullptr), SoundResult::kErrOutputInit);
    EXPECT_EQ(driver->Init(128), SoundResult::kErrOutputInit);
  });
}

TEST(SoundDriverTest, SetupIsFixedOnceInitialized) {
  RunWithBackend(sound_test::kNullDevice, [] {
    std::unique_ptr<SoundDriver> driver = MakeDriver();
    unsigned caps = 99;
    SpeakerMode mode = SpeakerMode::kRaw;
    ASSERT_EQ(driver->GetDriverCaps(0, &caps, &mode), SoundResult::kOk);
    // The speaker mode the driver reports is fed straight back, and must be accepted before Init.
    EXPECT_EQ(driver->SetSpeakerMode(mode), SoundResult::kOk);
    EXPECT_EQ(driver->SetDSPBufferSize(1024, 10), SoundResult::kOk);
    ASSERT_EQ(driver->Init(8), SoundResult::kOk);

    // Init is one-shot: a second Init and any later setup change give kErrInitialized, while
    // Update now succeeds.
    EXPECT_EQ(driver->Init(8), SoundResult::kErrInitialized);
    EXPECT_EQ(driver->SetSpeakerMode(SpeakerMode::kStereo), SoundResult::kErrInitialized);
    EXPECT_EQ(driver->SetDSPBufferSize(1024, 10), SoundResult::kErrInitialized);
    EXPECT_EQ(driver->Update(), SoundResult::kOk);
  });
}

TEST(SoundDriverTest, CreateSoundRefusesWhatItCannotDecode) {
  RunWithBackend(sound_test::kNullDevice, [] {
    std::unique_ptr<SoundDriver> driver = MakeDriver();
    ASSERT_EQ(driver->Init(8), SoundResult::kOk);
    std::vector<unsigned char> wav = sound_test::ShortWav();
    std::vector<unsigned char> garbage(400, 0x5a);
    // The first 20 bytes of a valid WAV, so the data ends inside its header.
    std::vector<unsigned char> header_only(wav.begin(), wav.begin() + 20);
    struct Case {
      const char* name;
      const std::vector<unsigned char>* bytes;
      size_t length;
      unsigned mode;
      SoundResult expected;
    } cases[] = {
        {"a whole file", &wav, wav.size(), kMemoryMode, SoundResult::kOk},
        {"not from memory", &wav, wav.size(), kSoundModeSoftware, SoundResult::kErrUnsupported},
        {"empty", &wav, 0, kMemoryMode, SoundResult::kErrFormat},
        {"garbage", &garbage, garbage.size(), kMemoryMode, SoundResult::kErrFormat},
        {"cut in the header", &header_only, header_only.size(), kMemoryMode,
         SoundResult::kErrFormat},
    };
    for (const Case& c : cases) {
      std::unique_ptr<DriverSound> sound;
      EXPECT_EQ(driver->CreateSound(c.bytes->data(), c.length, c.mode, &sound), c.expected)
          << c.name;
      // Success and a non-null sound must go together, so no failing case may leave a sound
      // behind.
      EXPECT_EQ(sound != nullptr, c.expected == SoundResult::kOk) << c.name;
    }
  });
}

TEST(SoundDriverTest, BusyPoolRefusesThenReclaimsEndedChannels) {
  RunWithBackend(sound_test::kNullDevice, [] {
    std::unique_ptr<SoundDriver> driver = MakeDriver();
    // Two channels: the third play below has no free slot.
    ASSERT_EQ(driver->Init(2), SoundResult::kOk);
    std::vector<unsigned char> wav = sound_test::ShortWav();
    std::unique_ptr<DriverSound> sound;
    ASSERT_EQ(driver->CreateSound(wav.data(), wav.size(), kMemoryMode, &sound), SoundResult::kOk);
    // Of the two counts tried, 3 is refused and -1 is accepted.
    EXPECT_EQ(sound->SetLoopCount(3), SoundResult::kErrUnsupported);
    ASSERT_EQ(sound->SetLoopCount(-1), SoundResult::kOk);

    SoundChannel first, second, third;
    ASSERT_EQ(driver->PlaySound(*sound, false, &first), SoundResult::kOk);
    // Started paused, it still holds a slot, so the pool is now full.
    ASSERT_EQ(driver->PlaySound(*sound, true, &second), SoundResult::kOk);
    EXPECT_EQ(driver->PlaySound(*sound, false, &third), SoundResult::kErrChannelAlloc);
    EXPECT_TRUE(third.IsNone());

    // A stopped channel is taken back when a new play needs it.
    ASSERT_EQ(first.Stop(), SoundResult::kOk);
    bool playing = true;
    EXPECT_EQ(first.IsPlaying(&playing), SoundResult::kOk);
    EXPECT_FALSE(playing);
    // The pool holds one stopped and one paused channel; this play succeeds by taking first's
    // stopped slot, not the paused one.
    ASSERT_EQ(driver->PlaySound(*sound, false, &third), SoundResult::kOk);

    // The old handle now names a reused slot: every call is refused.
    bool paused = false;
    // The old handle must be told apart from the new occupant of the same slot: every call through
    // it fails while third, on that slot, works.
    EXPECT_EQ(first.IsPlaying(&playing), SoundResult::kErrInvalidHandle);
    EXPECT_EQ(first.GetPaused(&paused), SoundResult::kErrInvalidHandle);
    EXPECT_EQ(first.SetPaused(true), SoundResult::kErrInvalidHandle);
    EXPECT_EQ(first.SetVolume(0.0f), SoundResult::kErrInvalidHandle);
    EXPECT_EQ(first.Stop(), SoundResult::kErrInvalidHandle);
    EXPECT_EQ(third.IsPlaying(&playing), SoundResult::kOk);
    EXPECT_TRUE(playing);
    EXPECT_EQ(third.GetPaused(&paused), SoundResult::kOk);
    EXPECT_FALSE(paused);
  });
}

TEST(SoundDriverTest, ReleasingASoundEndsItsChannelsAndOutlivingTheDriverIsHarmless) {
  RunWithBackend(sound_test::kNullDevice, [] {
    std::unique_ptr<SoundDriver> driver = MakeDriver();
    ASSERT_EQ(driver->Init(4), SoundResult::kOk);
    std::vector<unsigned char> wav = sound_test::ShortWav();
    std::unique_ptr<DriverSound> sound, survivor;
    ASSERT_EQ(driver->CreateSound(wav.data(), wav.size(), kMemoryMode, &sound), SoundResult::kOk);
    ASSERT_EQ(driver->CreateSound(wav.data(), wav.size(), kMemoryMode, &survivor),
              SoundResult::kOk);
    sound->SetLoopCount(-1);
    survivor->SetLoopCount(-1);
    SoundChannel channel, other;
    ASSERT_EQ(driver->PlaySound(*sound, false, &channel), SoundResult::kOk);
    ASSERT_EQ(driver->PlaySound(*survivor, false, &other), SoundResult::kOk);

    // Destroying a sound ends the channels playing it; other, playing a different sound, keeps
    // running.
    sound.reset();
    bool playing = true;
    EXPECT_EQ(channel.IsPlaying(&playing), SoundResult::kErrInvalidHandle);
    EXPECT_EQ(other.IsPlaying(&playing), SoundResult::kOk);
    EXPECT_TRUE(playing);

    // After the driver is destroyed, channel calls return kErrInvalidHandle, and survivor is
    // destroyed only afterwards, so a sound must also be destroyable once its driver is gone.
    driver.reset();
    EXPECT_EQ(other.Stop(), SoundResult::kErrInvalidHandle);
    survivor.reset();
  });
}

}  // namespace
