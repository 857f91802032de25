// The voice memories: the recordings behind F1-F8 in phone mode and the voice CQ repeat.
// A recording is raw sound (16-bit signed little-endian mono at 22050 Hz, at most 10 s when
// made here); a voice key's file may also be a WAV, FLAC or Ogg file, converted on load.
// One sound at a time is held in extended memory and played or recorded through the card
// layer, half a DMA buffer (256 samples) per interrupt.
//
// Concurrency: the block handlers run on the card's thread under the interrupt lock;
// VoicePlaying and ReplayVoice are called from the keyer's tick (lock held); everything
// else is the main flow's.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "keyer/config.h"
#include "logger/qso_record.h"
#include "voice/sound_blaster.h"

namespace zum {

class Keyboard;
class Popups;
class Screen;

constexpr int kVoiceSampleRate = 22050;
constexpr int kRecordSeconds = 10;

// ZVOICE<n><A|B>.RAW: the file of voice key n (1..9) of bank 1 (A) or 2 (B) without one.
std::string defaultVoiceFileName(int n, int bank);

class VoiceMemories {
 public:
  VoiceMemories(Machine& m, Settings& s, Screen& screen, Keyboard& keyboard, Popups& popups);
  ~VoiceMemories();
  VoiceMemories(const VoiceMemories&) = delete;
  VoiceMemories& operator=(const VoiceMemories&) = delete;

  SoundBlaster& soundBlaster() { return sb_; }
  // The function-key labels for the record, drawn when the recording box closes.
  void setDrawMessageKeys(std::function<void(const QsoRecord&)> f) { drawMessageKeys_ = std::move(f); }
  // Called under the interrupt lock whenever a playback has just started or been stopped,
  // before any of its samples reach the sound device (the keyer switches PTT with it).
  void setPlaybackChanged(std::function<void()> f) { playbackChanged_ = std::move(f); }

  // SOUND ON: true when the card described by BLASTER answered (otherwise a message, a
  // second's wait, and the voice keyer stays off).
  bool EnableVoiceKeyer();
  void PlayVoiceKey(int n);                  // voice key n of the current bank
  void PlayVoiceKeyOfBank(int bank, int n);  // nothing for a key without a file
  void PrepareCqVoice();                     // voice key 1 of bank 1, loaded and started
  void PlayVoiceFile(std::string_view name);
  void LoadVoiceFile(std::string_view name);
  void FillHalf(std::int32_t first, int half);
  void PlaybackBlockHandler();
  void RecordBlockHandler();
  void ReplayVoice();
  bool VoicePlaying();
  void StopVoice();
  bool StopVoiceIfPlaying();
  void RecordVoiceFile(std::string_view name);
  void SaveRecording(std::string_view name);
  void RecordVoiceKey(int n, const QsoRecord& record);

  std::int32_t totalSamples() const { return totalSamples_.load(); }
  bool soundLoaded() const { return voiceHandle_ != 0; }

 private:
  void freeSound();
  void playbackChanged();
  [[noreturn]] void extendedMemoryShort(std::int64_t bytesRequired);
  std::uint16_t allocateSound(std::int64_t bytes);
  // Copies bytes from conventional memory at `far` into the sound's block at `offset`.
  void toSound(std::uint32_t far, std::uint32_t offset, std::uint32_t bytes);

  Machine& m_;
  Settings& s_;
  Screen& screen_;
  Keyboard& keyboard_;
  Popups& popups_;
  SoundBlaster sb_;
  BlasterSettings blaster_;
  std::function<void(const QsoRecord&)> drawMessageKeys_;
  std::function<void()> playbackChanged_;

  std::atomic<std::uint16_t> voiceHandle_{0};
  std::atomic<std::uint32_t> dmaBuffer_{0};  // far pointer; 0: none
  std::atomic<std::int32_t> totalSamples_{0};
  std::atomic<std::int32_t> playPosition_{0};
  std::atomic<std::int32_t> recordPosition_{0};
  std::atomic<std::int32_t> recordBytes_{0};
  std::int32_t remainingAtStop_ = 0;  // remainingSamples when the recording was ended
};

}  // namespace zum
