// The sound card's backends: the sound device through ALSA, sample files (ZUM_SOUND_OUT,
// ZUM_SOUND_IN), and an in-memory recorder for tests.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/sound/sound_card.h"

namespace zum {

// Raw 16-bit little-endian mono files: every played sample is appended to `outPath`; a
// recording reads `inPath` from its start, with silence after its end (or when it cannot be
// read). An empty path: played samples are dropped, recordings are silence. A played
// sample that cannot be written is a device gone. The card paces the blocks by the clock.
class FileSoundBackend : public SoundBackend {
 public:
  FileSoundBackend(std::string outPath, std::string inPath);
  ~FileSoundBackend() override;
  bool open(SoundDirection dir, int rate) override;
  bool play(const std::int16_t* samples, int n) override;
  bool record(std::int16_t* samples, int n) override;
  void close(bool finished) override;

 private:
  std::string out_, in_;
  int fd_ = -1;
};

// The sound device: 16-bit mono at the transfer's rate, periods of 256 frames, opened for
// each transfer and closed at its end. play() returns once everything before the block
// handed over has been heard, so the card's interrupt after a block means the block before
// it is out of the speaker.
class AlsaSoundBackend : public SoundBackend {
 public:
  explicit AlsaSoundBackend(std::string device);
  ~AlsaSoundBackend() override;
  bool open(SoundDirection dir, int rate) override;
  bool play(const std::int16_t* samples, int n) override;
  bool record(std::int16_t* samples, int n) override;
  void close(bool finished) override;
  bool pacesItself() const override { return true; }

 private:
  std::string device_;
  void* pcm_ = nullptr;
};

// ALSA's own messages would land on the terminal the program draws on: they are dropped.
void quietAlsaMessages();

// True when the ALSA device can be opened for playback now (it is closed again at once).
bool alsaDeviceUsable(const std::string& device);

// The test backend: keeps every played sample, hands out the samples it was given for
// recordings (silence after them), and fails from a given block on, as a device that is
// pulled out would.
class MemorySoundBackend : public SoundBackend {
 public:
  bool open(SoundDirection dir, int rate) override;
  bool play(const std::int16_t* samples, int n) override;
  bool record(std::int16_t* samples, int n) override;
  void close(bool finished) override;

  std::vector<std::int16_t> played() const;
  void setInput(std::vector<std::int16_t> samples);
  // Blocks from the n-th on (0-based, counted over all transfers) fail; -1: none.
  void failFromBlock(long n);
  void failOpen(bool fail);
  int opens() const;
  int closes() const;
  // Called with every block as it is handed over (benchmarks stamp it).
  void onBlock(std::function<void(int n)> f);

 private:
  mutable std::mutex mu_;
  std::vector<std::int16_t> played_, input_;
  std::size_t inputPos_ = 0;
  long blocks_ = 0, failFrom_ = -1;
  bool failOpen_ = false;
  int opens_ = 0, closes_ = 0;
  std::function<void(int)> onBlock_;
};

}  // namespace zum
