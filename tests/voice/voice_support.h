// Test support for the voice keyer: sample files and their bytes, a sine, and a whole-program
// run of zum with the voice keyer, sample files for the sound card and a recorder behind
// COM1 (DTR the key line, RTS the PTT line).
#pragma once

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#ifdef ZUM_HAVE_SNDFILE
#include <sndfile.h>
#endif

#include "../e2e/logger_run.h"
#include "voice/voice_subsystems.h"

namespace zum::test {

using Samples = std::vector<std::int16_t>;

inline std::string sampleBytes(const Samples& s) {
  std::string out;
  for (std::int16_t v : s) {
    auto u = static_cast<std::uint16_t>(v);
    out.push_back(static_cast<char>(u & 0xFF));
    out.push_back(static_cast<char>(u >> 8));
  }
  return out;
}

inline Samples samplesOf(const std::string& bytes) {
  Samples out;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
    out.push_back(static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes[i]) |
                                                                       static_cast<std::uint8_t>(bytes[i + 1]) << 8)));
  return out;
}

// n samples that are never silence and never repeat within 30000: 1, 2, 3, ...
inline Samples ramp(std::size_t n, int from = 1) {
  Samples s(n);
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<std::int16_t>(from + static_cast<int>(i % 30000));
  return s;
}

inline bool allSilent(const Samples& s, std::size_t from = 0) {
  for (std::size_t i = from; i < s.size(); ++i)
    if (s[i] != 0) return false;
  return true;
}

// A sine of `hz` at `rate`, `seconds` long, at about a third of full scale.
inline std::vector<double> sine(double hz, int rate, double seconds) {
  std::vector<double> v(static_cast<std::size_t>(rate * seconds));
  for (std::size_t i = 0; i < v.size(); ++i) v[i] = 0.3 * std::sin(2 * M_PI * hz * static_cast<double>(i) / rate);
  return v;
}

// A 16-bit PCM WAV file of the frames (each channel the same).
inline std::string wavBytes(const std::vector<double>& frames, int rate, int channels) {
  auto le = [](std::string& s, std::uint32_t v, int n) {
    for (int i = 0; i < n; ++i) s.push_back(static_cast<char>(v >> (8 * i) & 0xFF));
  };
  const auto dataBytes = static_cast<std::uint32_t>(frames.size() * static_cast<std::size_t>(channels) * 2);
  std::string w = "RIFF";
  le(w, 36 + dataBytes, 4);
  w += "WAVEfmt ";
  le(w, 16, 4);
  le(w, 1, 2);
  le(w, static_cast<std::uint32_t>(channels), 2);
  le(w, static_cast<std::uint32_t>(rate), 4);
  le(w, static_cast<std::uint32_t>(rate * channels * 2), 4);
  le(w, static_cast<std::uint32_t>(channels * 2), 2);
  le(w, 16, 2);
  w += "data";
  le(w, dataBytes, 4);
  for (double f : frames)
    for (int c = 0; c < channels; ++c) le(w, static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(f * 32767))), 2);
  return w;
}

enum class SoundFormat { Wav, Flac, OggVorbis };

// A FLAC (16-bit, the samples wavBytes would hold) or Ogg Vorbis file of the frames (each
// channel the same), written by libsndfile; false when the libsndfile here cannot write it.
inline bool writeSoundFile(const std::filesystem::path& path, const std::vector<double>& frames, int rate, int channels,
                           SoundFormat format) {
#ifdef ZUM_HAVE_SNDFILE
  if (format == SoundFormat::Wav) return false;  // wavBytes writes those
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = format == SoundFormat::Flac ? SF_FORMAT_FLAC | SF_FORMAT_PCM_16 : SF_FORMAT_OGG | SF_FORMAT_VORBIS;
  if (!sf_format_check(&info)) return false;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  if (f == nullptr) return false;
  sf_count_t written = 0;
  const auto n = static_cast<sf_count_t>(frames.size());
  if (format == SoundFormat::Flac) {
    std::vector<short> pcm;
    for (double x : frames) pcm.insert(pcm.end(), static_cast<std::size_t>(channels), static_cast<short>(std::lround(x * 32767)));
    written = sf_writef_short(f, pcm.data(), n);
  } else {
    std::vector<double> pcm;
    for (double x : frames) pcm.insert(pcm.end(), static_cast<std::size_t>(channels), x);
    written = sf_writef_double(f, pcm.data(), n);
  }
  return sf_close(f) == 0 && written == n;
#else
  (void)path, (void)frames, (void)rate, (void)channels, (void)format;
  return false;
#endif
}

inline double rms(const Samples& s) {
  double sum = 0;
  for (std::int16_t v : s) sum += static_cast<double>(v) * v;
  return s.empty() ? 0 : std::sqrt(sum / static_cast<double>(s.size()));
}

// The best normalised correlation of b against a over shifts of up to `maxShift` samples.
inline double bestCorrelation(const Samples& a, const Samples& b, int maxShift = 8) {
  double best = -1;
  for (int shift = -maxShift; shift <= maxShift; ++shift) {
    double ab = 0, aa = 0, bb = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
      long j = static_cast<long>(i) + shift;
      if (j < 0 || j >= static_cast<long>(b.size())) continue;
      double x = a[i], y = b[static_cast<std::size_t>(j)];
      ab += x * y;
      aa += x * x;
      bb += y * y;
    }
    if (aa > 0 && bb > 0) best = std::max(best, ab / std::sqrt(aa * bb));
  }
  return best;
}

// zum with the voice keyer on the headless machine: SOUND ON, COM1 keyed, the card's
// samples into out.raw (and from in.raw when a test writes one).
struct VoiceRun : LoggerRun {
  std::string port;
  explicit VoiceRun(const std::string& cfg, std::vector<std::string> args = {"TEST"}) : LoggerRun(std::move(args)) {
    dir.write("zum.cfg", "SOUND ON\nCWPORT COM1\n" + cfg);
    dir.write("ttyFAKE", "");
    port = (dir.path() / "ttyFAKE").string();
    machine.setEnv("ZUM_COM1", port);
    machine.setEnv("ZUM_SOUND_OUT", (dir / "out.raw").string());
    machine.setEnv("ZUM_SOUND_IN", (dir / "in.raw").string());
  }
  void go() { runWith(makeVoiceSubsystems); }
  PortRecorder* rec() { return machine.portRecorder(port); }
  Samples played() const { return samplesOf(dir.read("out.raw")); }
  bool pttOn() { return rec() && (rec()->readControl() & 0x02) != 0; }
  // The moments RTS (PTT) changed, with its new state.
  std::vector<PortRecorder::Edge> pttEdges() {
    std::vector<PortRecorder::Edge> out;
    if (!rec()) return out;
    bool on = false;
    for (const auto& w : rec()->writes()) {
      if (w.reg != PortRecorder::Control) continue;
      bool p = (w.value & 0x02) != 0;
      if (p != on) out.push_back({w.when, p});
      on = p;
    }
    return out;
  }
};

}  // namespace zum::test
