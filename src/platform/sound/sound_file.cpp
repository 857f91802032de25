/*
 * Decodes a sound file piece by piece through a pull chain: read drains the `out` buffer, produce
 * refills it, and readInput feeds produce with mono frames. The buffers and their positions
 * outlive each call, so a caller may take the samples in portions of any size. A resampler takes
 * part only when the file's rate differs from the one asked for. Without libsndfile the same
 * methods are stubs, and open always fails.
 */
#include "platform/sound/sound_file.h"

#include <algorithm>
#include <cmath>
#include <vector>

#ifdef ZUM_HAVE_SNDFILE
#include <samplerate.h>
#include <sndfile.h>
#endif

namespace zum {

#ifdef ZUM_HAVE_SNDFILE

namespace {
constexpr sf_count_t kChunkFrames = 4096;
}  // namespace

struct SoundFileReader::Impl {
  SNDFILE* file = nullptr;
  SF_INFO info{};
  SRC_STATE* resampler = nullptr;
  double ratio = 1.0;
  int rate = 0;
  std::vector<float> frames, in, out;
  std::size_t inPos = 0, outPos = 0;
  // `eof` means the file gives no more input, `finished` that no output is left either; the
  // resampler can still hold a tail between the two.
  bool eof = false, finished = false, failed = false;
  sf_count_t framesRead = 0;

  // More mono input; false at the end of the file.
  bool readInput() {
    frames.resize(static_cast<std::size_t>(kChunkFrames * info.channels));
    sf_count_t got = sf_readf_float(file, frames.data(), kChunkFrames);
    if (got <= 0) {
      // Zero frames can be a normal end or a decoding error; only the library's error state tells
      // them apart, and damaged() needs to know.
      if (sf_error(file) != SF_ERR_NO_ERROR) failed = true;
      return false;
    }
    framesRead += got;
    in.resize(static_cast<std::size_t>(got));
    for (sf_count_t f = 0; f < got; ++f) {
      float sum = 0;
      for (int c = 0; c < info.channels; ++c) sum += frames[static_cast<std::size_t>(f * info.channels + c)];
      // The average, not the sum, keeps the mix within the channels' own range: 0.5 and -0.1 give
      // 0.2.
      in[static_cast<std::size_t>(f)] = sum / static_cast<float>(info.channels);
    }
    inPos = 0;
    return true;
  }

  // The next output samples into `out`; false when there are no more.
  bool produce() {
    // Loops because the resampler may swallow a whole chunk before it gives its first sample.
    while (!finished) {
      if (inPos >= in.size() && !eof) {
        in.clear();
        inPos = 0;
        if (!readInput()) eof = true;
      }
      if (!resampler) {
        if (inPos >= in.size()) {
          finished = eof;
          if (finished) return false;
          continue;
        }
        out.assign(in.begin() + static_cast<std::ptrdiff_t>(inPos), in.end());
        inPos = in.size();
        outPos = 0;
        return true;
      }
      // Raising the rate can need more room than this: at a ratio of 6, 4096 frames make 24576
      // samples, but 8192 fit. The resampler then uses part of the input and inPos keeps the rest
      // for the next round.
      out.resize(kChunkFrames * 2);
      SRC_DATA d{};
      d.data_in = in.data() + inPos;
      d.input_frames = static_cast<long>(in.size() - inPos);
      d.data_out = out.data();
      d.output_frames = static_cast<long>(out.size());
      d.src_ratio = ratio;
      // Set only once `in` is empty, this makes the resampler give up the samples it still holds.
      d.end_of_input = eof ? 1 : 0;
      if (src_process(resampler, &d) != 0) {
        finished = failed = true;
        return false;
      }
      inPos += static_cast<std::size_t>(d.input_frames_used);
      out.resize(static_cast<std::size_t>(d.output_frames_gen));
      outPos = 0;
      if (!out.empty()) return true;
      if (eof && inPos >= in.size()) finished = true;
    }
    return false;
  }
};

SoundFileReader::SoundFileReader() : impl_(std::make_unique<Impl>()) {}
SoundFileReader::~SoundFileReader() { close(); }

bool SoundFileReader::open(const std::filesystem::path& path, int rate) {
  close();
  Impl& d = *impl_;
  // Runs after close(), or the old handles would be lost. It also zeroes `info`, as sf_open
  // expects for reading, and clears the counts of the previous file.
  d = Impl{};
  d.file = sf_open(path.c_str(), SFM_READ, &d.info);
  if (d.file == nullptr) return false;
  if (d.info.channels < 1 || d.info.samplerate < 1) {
    close();
    return false;
  }
  d.rate = rate;
  if (d.info.samplerate != rate) {
    int err = 0;
    d.resampler = src_new(SRC_SINC_MEDIUM_QUALITY, 1, &err);
    if (d.resampler == nullptr) {
      close();
      return false;
    }
    // Output rate over input rate: 44100 to 48000 gives about 1.088.
    d.ratio = static_cast<double>(rate) / d.info.samplerate;
  }
  return true;
}

std::int64_t SoundFileReader::estimatedSamples() const {
  const Impl& d = *impl_;
  if (d.file == nullptr) return 0;
  // Rounded up: 100 frames at 44100 make 108.8 samples at 48000, so 109.
  return static_cast<std::int64_t>(std::ceil(static_cast<double>(d.info.frames) * d.rate / d.info.samplerate));
}

long SoundFileReader::read(std::int16_t* out, long max) {
  Impl& d = *impl_;
  if (d.file == nullptr) return -1;
  long n = 0;
  while (n < max) {
    if (d.outPos >= d.out.size() && !d.produce()) break;
    while (n < max && d.outPos < d.out.size()) {
      // Resampling can overshoot full scale, and 1.2 would become 39320, which 16 bits cannot
      // hold.
      float v = std::clamp(d.out[d.outPos++], -1.0f, 1.0f);
      out[n++] = static_cast<std::int16_t>(std::lround(v * 32767.0f));
    }
  }
  // A fault after some samples still returns those; the next call finds none and reports it.
  if (n == 0 && sf_error(d.file) != SF_ERR_NO_ERROR) {
    d.failed = true;
    return -1;
  }
  return n;
}

bool SoundFileReader::damaged() const {
  const Impl& d = *impl_;
  // A header may not know the length (a stream): then only a failure counts.
  const bool promised = d.info.frames > 0 && d.info.frames != SF_COUNT_MAX;
  return d.failed || (promised && d.framesRead < d.info.frames);
}

double SoundFileReader::secondsExpected() const {
  const Impl& d = *impl_;
  if (d.info.samplerate < 1 || d.info.frames <= 0 || d.info.frames == SF_COUNT_MAX) return 0;
  return static_cast<double>(d.info.frames) / d.info.samplerate;
}

double SoundFileReader::secondsDecoded() const {
  const Impl& d = *impl_;
  return d.info.samplerate < 1 ? 0 : static_cast<double>(d.framesRead) / d.info.samplerate;
}

// Leaves `info` and framesRead alone, so damaged() and the two lengths in seconds still answer
// after closing. Nulling the handles lets open and the destructor call it again.
void SoundFileReader::close() {
  Impl& d = *impl_;
  if (d.resampler) src_delete(d.resampler);
  if (d.file) sf_close(d.file);
  d.resampler = nullptr;
  d.file = nullptr;
}

#else

struct SoundFileReader::Impl {};
SoundFileReader::SoundFileReader() : impl_(std::make_unique<Impl>()) {}
SoundFileReader::~SoundFileReader() = default;
bool SoundFileReader::open(const std::filesystem::path&, int) { return false; }
std::int64_t SoundFileReader::estimatedSamples() const { return 0; }
long SoundFileReader::read(std::int16_t*, long) { return -1; }
bool SoundFileReader::damaged() const { return false; }
double SoundFileReader::secondsExpected() const { return 0; }
double SoundFileReader::secondsDecoded() const { return 0; }
void SoundFileReader::close() {}

#endif

}  // namespace zum
