// Sound files of the formats libsndfile reads (WAV, FLAC, Ogg Vorbis, AIFF, ...), at any
// rate and channel count, read as 16-bit mono at the rate asked for: the channels are mixed
// down and the sound resampled with libsamplerate as it is read. A headerless raw file is
// not one of them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>

namespace zum {

class SoundFileReader {
 public:
  SoundFileReader();
  ~SoundFileReader();
  SoundFileReader(const SoundFileReader&) = delete;
  SoundFileReader& operator=(const SoundFileReader&) = delete;

  // False when the file is not a sound file the library knows (or cannot be read).
  bool open(const std::filesystem::path& path, int rate);
  // About how many samples the whole file gives at the rate; resampling may end a few off.
  std::int64_t estimatedSamples() const;
  // Up to `max` samples; 0 at the end, -1 on a read fault.
  long read(std::int16_t* out, long max);
  // After the end: the file gave fewer frames than its header promised, or its decoding
  // failed on the way (a file cut short, a damaged block). What came before still counts.
  bool damaged() const;
  // Seconds of sound the header promises, and those decoded so far.
  double secondsExpected() const;
  double secondsDecoded() const;
  void close();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace zum
