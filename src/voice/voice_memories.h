// The voice memories: the recordings behind F1-F8 in phone mode and the voice CQ repeat.
// A recording is raw sound (16-bit signed little-endian mono at 22050 Hz, at most 10 s when
// made here); a voice key's file may also be a WAV, FLAC, Ogg or other sound file of any
// rate, converted to that form. Every voice key's sound is converted once and held in
// extended memory, each file in a block of its own: when the memories are loaded at
// start-up, when a key records its file, and when a file changes on the disk (converted
// on a thread of its own, the old sound playing until the new one is ready). A key press
// only points the card at a sound already held.
//
// What cannot be played is said in one line (the note line: the bottom row of the screen,
// over the frames) and the key does nothing: a file gone from the disk, a file that is no
// sound, a sound that no longer fits the extended memory, a sound device that cannot be
// opened. A file decoded only in part plays what was decoded, with its line. A device that
// stops taking samples ends the message (the card runs on unheard), with its line.
//
// Concurrency: the block handlers run on the card's thread under the interrupt lock;
// VoicePlaying, VoicePending, StartPending and ReplayVoice are called from the keyer's tick
// (lock held); the conversions of changed files run on threads of their own and touch
// nothing but their own job; everything else is the main flow's.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "keyer/config.h"
#include "logger/qso_record.h"
#include "platform/files.h"
#include "voice/sound_blaster.h"

namespace zum {

class Keyboard;
class Popups;
class Screen;

constexpr int kVoiceSampleRate = 22050;
constexpr int kRecordSeconds = 10;

// ZVOICE<n><A|B>.RAW: the file of voice key n (1..9) of bank 1 (A) or 2 (B) without one.
std::string defaultVoiceFileName(int n, int bank);

// A voice file read as the voice keyer plays it: 16-bit mono samples at 22050 Hz.
struct ConvertedSound {
  enum Kind {
    Sound,       // the whole file
    Damaged,     // decoded only in part: `samples` holds what was decoded
    NotSound,    // a name of a sound format whose content is no sound: nothing to play
    Unreadable,  // the file could not be opened or read: `ioCode` says why
  };
  Kind kind = Sound;
  std::vector<std::int16_t> samples;
  std::string problem;  // the one line for Damaged and NotSound
  int ioCode = 0;
};

// Reads and converts a voice file: a name ending in ".RAW" is raw samples (an odd last byte
// left out), any other the sound file it says it is. `cancel` (optional) stops a long
// conversion early, as Unreadable.
ConvertedSound convertVoiceFile(const FileSystem& files, std::string_view name, const std::atomic<bool>* cancel = nullptr);

class VoiceMemories {
 public:
  VoiceMemories(Machine& m, PcBus& bus, SoundCard& card, Settings& s, Screen& screen, Keyboard& keyboard, Popups& popups);
  ~VoiceMemories();
  VoiceMemories(const VoiceMemories&) = delete;
  VoiceMemories& operator=(const VoiceMemories&) = delete;

  SoundBlaster& soundBlaster() { return sb_; }
  // The function-key labels for the record, drawn when the recording box closes.
  void setDrawMessageKeys(std::function<void(const QsoRecord&)> f) { drawMessageKeys_ = std::move(f); }
  // Called under the interrupt lock whenever a playback has been made ready or stopped,
  // before any of its samples reach the sound device (the keyer switches PTT with it).
  void setPlaybackChanged(std::function<void()> f) { playbackChanged_ = std::move(f); }
  // On: a playback made ready waits for StartPending (the keyer's, after the PTT lead);
  // off (alone, in tests): it starts at once.
  void setKeyerStartsPlayback(bool on) { keyerStarts_ = on; }

  // SOUND ON: true when the card described by BLASTER answered (otherwise a message, a
  // second's wait, and the voice keyer stays off).
  bool EnableVoiceKeyer();
  // Start-up, after the settings are final: every voice key's file converted and held. A
  // file that cannot be played whole is named on the console; sounds that do not fit the
  // extended memory end the program with exit code 2.
  void LoadVoiceMemories();
  void PlayVoiceKey(int n);                  // voice key n of the current bank
  void PlayVoiceKeyOfBank(int bank, int n);  // nothing for a key without a file
  void PrepareCqVoice();                     // voice key 1 of bank 1, made ready
  void PlayVoiceFile(std::string_view name);
  void FillHalf(std::int32_t first, int half);
  void PlaybackBlockHandler();
  void RecordBlockHandler();
  void ReplayVoice();
  bool VoicePlaying();  // a playback runs or waits to start
  bool VoicePending() const { return pending_.load(); }
  void StartPending();  // the lock is held
  void StopVoice();
  bool StopVoiceIfPlaying();
  void RecordVoiceFile(std::string_view name);
  void SaveRecording(std::string_view name);
  void RecordVoiceKey(int n, const QsoRecord& record);

  std::int32_t totalSamples() const { return totalSamples_.load(); }
  bool soundLoaded() const { return currentHandle_.load() != 0; }
  // The note line's text (empty: none shown).
  const std::string& note() const { return note_; }
  // A changed file is being converted now (its sound not yet taken in).
  bool converting() const;

 private:
  struct Held {
    std::string name;     // as the voice key names it
    FileStamp stamp;      // the file as it was converted
    std::uint16_t handle = 0;
    std::int32_t samples = 0;
    ConvertedSound::Kind kind = ConvertedSound::Sound;
    std::string problem;  // the line for a damaged or foreign file
    std::int64_t bytesShort = 0;  // > 0: the sound did not fit the extended memory (its bytes)
  };
  struct Job;

  Held* heldFor(std::string_view name);
  Held& hold(std::string_view name, FileStamp stamp, ConvertedSound sound, bool fatalIfShort);
  void releaseHeld(Held& h);
  void startConversion(const Held& h, const FileStamp& now);
  void finishConversions(bool all);
  void checkFiles();
  Machine::IdleNext idle();
  void startPlayback(std::uint16_t handle, std::int32_t samples);
  void makeReady();  // the lock is held
  void showNote(std::string text);
  void clearNote();
  void freeDmaBuffer();
  void playbackChanged();
  [[noreturn]] void extendedMemoryShort(std::int64_t bytesRequired);
  // A block for `bytes`; 0 when it does not fit and `fatal` is false.
  std::uint16_t allocateSound(std::int64_t bytes, bool fatal);
  // Copies bytes from conventional memory at `far` into block `handle` at `offset`.
  void toSound(std::uint16_t handle, std::uint32_t far, std::uint32_t offset, std::uint32_t bytes);

  Machine& m_;
  Settings& s_;
  Screen& screen_;
  Keyboard& keyboard_;
  Popups& popups_;
  SoundBlaster sb_;
  BlasterSettings blaster_;
  std::function<void(const QsoRecord&)> drawMessageKeys_;
  std::function<void()> playbackChanged_;
  bool keyerStarts_ = false;

  std::map<std::string, Held> held_;  // by the file's resolved path
  std::vector<std::unique_ptr<Job>> jobs_;
  std::int64_t filesCheckedAt_ = 0;
  Machine::HookId hook_ = 0;

  std::string note_;                    // the note line's text as written
  std::vector<std::uint8_t> noteUnder_;  // the cells it covers

  std::atomic<std::uint16_t> currentHandle_{0};  // the block the card plays from
  std::atomic<std::uint16_t> recordHandle_{0};   // the block a recording goes to
  std::atomic<std::uint32_t> dmaBuffer_{0};      // far pointer; 0: none
  std::atomic<std::int32_t> totalSamples_{0};
  std::atomic<std::int32_t> playPosition_{0};
  std::atomic<std::int32_t> recordPosition_{0};
  std::atomic<std::int32_t> recordBytes_{0};
  std::atomic<bool> pending_{false};  // made ready, waiting for StartPending
  std::int32_t remainingAtStop_ = 0;  // remainingSamples when the recording was ended
};

}  // namespace zum
