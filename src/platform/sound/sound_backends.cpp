#include "platform/sound/sound_backends.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#ifdef ZUM_HAVE_ALSA
#include <alsa/asoundlib.h>
#endif

namespace zum {

// ---------------------------------------------------------------- files

FileSoundBackend::FileSoundBackend(std::string outPath, std::string inPath)
    : out_(std::move(outPath)), in_(std::move(inPath)) {}

FileSoundBackend::~FileSoundBackend() { close(false); }

bool FileSoundBackend::open(SoundDirection dir, int /*rate*/) {
  close(false);
  if (dir == SoundDirection::Playback) {
    if (out_.empty()) return true;
    fd_ = ::open(out_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    return fd_ >= 0;
  }
  if (!in_.empty()) fd_ = ::open(in_.c_str(), O_RDONLY | O_CLOEXEC);
  return true;
}

bool FileSoundBackend::play(const std::int16_t* samples, int n) {
  if (out_.empty()) return true;
  if (fd_ < 0) return false;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(n) * 2);
  for (int i = 0; i < n; ++i) {
    auto u = static_cast<std::uint16_t>(samples[i]);
    bytes[static_cast<std::size_t>(2 * i)] = static_cast<std::uint8_t>(u);
    bytes[static_cast<std::size_t>(2 * i + 1)] = static_cast<std::uint8_t>(u >> 8);
  }
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t w = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    done += static_cast<std::size_t>(w);
  }
  return true;
}

bool FileSoundBackend::record(std::int16_t* samples, int n) {
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(n) * 2, 0);
  std::size_t got = 0;
  while (fd_ >= 0 && got < bytes.size()) {
    ssize_t r = ::read(fd_, bytes.data() + got, bytes.size() - got);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;  // the end of the file (or a fault): silence from here
    got += static_cast<std::size_t>(r);
  }
  got &= ~std::size_t{1};
  std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(got), bytes.end(), std::uint8_t{0});
  for (int i = 0; i < n; ++i)
    samples[i] = static_cast<std::int16_t>(static_cast<std::uint16_t>(bytes[static_cast<std::size_t>(2 * i)] |
                                                                      bytes[static_cast<std::size_t>(2 * i + 1)] << 8));
  return true;
}

void FileSoundBackend::close(bool /*finished*/) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

// ---------------------------------------------------------------- ALSA

#ifdef ZUM_HAVE_ALSA

namespace {
void quietAlsa(const char*, int, const char*, int, const char*, ...) {}
constexpr snd_pcm_uframes_t kPeriodFrames = 256;
}  // namespace

void quietAlsaMessages() { snd_lib_error_set_handler(quietAlsa); }

AlsaSoundBackend::AlsaSoundBackend(std::string device) : device_(std::move(device)) {}

AlsaSoundBackend::~AlsaSoundBackend() { close(false); }

bool AlsaSoundBackend::open(SoundDirection dir, int rate) {
  close(false);
  quietAlsaMessages();
  snd_pcm_t* pcm = nullptr;
  const bool out = dir == SoundDirection::Playback;
  // Opened without waiting (a device another program holds is refused at once, never waited
  // for), then switched to blocking reads and writes.
  if (snd_pcm_open(&pcm, device_.c_str(), out ? SND_PCM_STREAM_PLAYBACK : SND_PCM_STREAM_CAPTURE, SND_PCM_NONBLOCK) < 0)
    return false;
  if (snd_pcm_nonblock(pcm, 0) < 0) {
    snd_pcm_close(pcm);
    return false;
  }
  snd_pcm_hw_params_t* hw = nullptr;
  snd_pcm_hw_params_alloca(&hw);
  unsigned int r = static_cast<unsigned int>(rate);
  snd_pcm_uframes_t period = kPeriodFrames, buffer = 4 * kPeriodFrames;
  bool ok = snd_pcm_hw_params_any(pcm, hw) >= 0 && snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED) >= 0 &&
            snd_pcm_hw_params_set_format(pcm, hw, SND_PCM_FORMAT_S16_LE) >= 0 &&
            snd_pcm_hw_params_set_channels(pcm, hw, 1) >= 0 && snd_pcm_hw_params_set_rate_near(pcm, hw, &r, nullptr) >= 0 &&
            snd_pcm_hw_params_set_period_size_near(pcm, hw, &period, nullptr) >= 0 &&
            snd_pcm_hw_params_set_buffer_size_near(pcm, hw, &buffer) >= 0 && snd_pcm_hw_params(pcm, hw) >= 0;
  if (ok) {
    snd_pcm_sw_params_t* sw = nullptr;
    snd_pcm_sw_params_alloca(&sw);
    snd_pcm_get_params(pcm, &buffer, &period);
    // Playback starts with the first block; a wait returns when at most one block is queued.
    ok = snd_pcm_sw_params_current(pcm, sw) >= 0 && snd_pcm_sw_params_set_start_threshold(pcm, sw, out ? kPeriodFrames : 1) >= 0 &&
         snd_pcm_sw_params_set_avail_min(pcm, sw, out && buffer > kPeriodFrames ? buffer - kPeriodFrames : period) >= 0 &&
         snd_pcm_sw_params(pcm, sw) >= 0 && snd_pcm_prepare(pcm) >= 0;
  }
  if (!ok) {
    snd_pcm_close(pcm);
    return false;
  }
  if (!out) snd_pcm_start(pcm);
  pcm_ = pcm;
  return true;
}

bool AlsaSoundBackend::play(const std::int16_t* samples, int n) {
  auto* pcm = static_cast<snd_pcm_t*>(pcm_);
  if (pcm == nullptr) return false;
  int done = 0;
  while (done < n) {
    snd_pcm_sframes_t w = snd_pcm_writei(pcm, samples + done, static_cast<snd_pcm_uframes_t>(n - done));
    if (w == -EAGAIN) continue;
    if (w < 0) {
      if (snd_pcm_recover(pcm, static_cast<int>(w), 1) < 0) return false;  // the device is gone
      continue;
    }
    done += static_cast<int>(w);
  }
  // Back only when what came before this block has been heard.
  for (;;) {
    snd_pcm_sframes_t delay = 0;
    if (snd_pcm_delay(pcm, &delay) < 0 || delay <= n) return true;
    int w = snd_pcm_wait(pcm, 1000);
    if (w == 0) return false;  // a device that stopped taking samples
    if (w < 0) return snd_pcm_recover(pcm, w, 1) >= 0;
  }
}

bool AlsaSoundBackend::record(std::int16_t* samples, int n) {
  auto* pcm = static_cast<snd_pcm_t*>(pcm_);
  if (pcm == nullptr) return false;
  int done = 0;
  while (done < n) {
    snd_pcm_sframes_t r = snd_pcm_readi(pcm, samples + done, static_cast<snd_pcm_uframes_t>(n - done));
    if (r == -EAGAIN) continue;
    if (r < 0) {
      if (snd_pcm_recover(pcm, static_cast<int>(r), 1) < 0) return false;
      continue;
    }
    done += static_cast<int>(r);
  }
  return true;
}

void AlsaSoundBackend::close(bool finished) {
  auto* pcm = static_cast<snd_pcm_t*>(pcm_);
  if (pcm == nullptr) return;
  if (finished) snd_pcm_drain(pcm);
  else snd_pcm_drop(pcm);
  snd_pcm_close(pcm);
  pcm_ = nullptr;
}

bool alsaDeviceUsable(const std::string& device) {
  quietAlsaMessages();
  snd_pcm_t* pcm = nullptr;
  if (snd_pcm_open(&pcm, device.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) return false;
  snd_pcm_close(pcm);
  return true;
}

#else

void quietAlsaMessages() {}
AlsaSoundBackend::AlsaSoundBackend(std::string device) : device_(std::move(device)) {}
AlsaSoundBackend::~AlsaSoundBackend() = default;
bool AlsaSoundBackend::open(SoundDirection, int) { return false; }
bool AlsaSoundBackend::play(const std::int16_t*, int) { return false; }
bool AlsaSoundBackend::record(std::int16_t*, int) { return false; }
void AlsaSoundBackend::close(bool) {}
bool alsaDeviceUsable(const std::string&) { return false; }

#endif

// ---------------------------------------------------------------- memory

bool MemorySoundBackend::open(SoundDirection dir, int /*rate*/) {
  std::lock_guard lock(mu_);
  ++opens_;
  if (dir == SoundDirection::Recording) inputPos_ = 0;
  return !failOpen_;
}

bool MemorySoundBackend::play(const std::int16_t* samples, int n) {
  std::function<void(int)> f;
  {
    std::lock_guard lock(mu_);
    if (failFrom_ >= 0 && blocks_ >= failFrom_) return false;
    ++blocks_;
    played_.insert(played_.end(), samples, samples + n);
    f = onBlock_;
  }
  if (f) f(n);
  return true;
}

bool MemorySoundBackend::record(std::int16_t* samples, int n) {
  std::lock_guard lock(mu_);
  if (failFrom_ >= 0 && blocks_ >= failFrom_) return false;
  ++blocks_;
  for (int i = 0; i < n; ++i) samples[i] = inputPos_ < input_.size() ? input_[inputPos_++] : 0;
  return true;
}

void MemorySoundBackend::close(bool /*finished*/) {
  std::lock_guard lock(mu_);
  ++closes_;
}

std::vector<std::int16_t> MemorySoundBackend::played() const {
  std::lock_guard lock(mu_);
  return played_;
}

void MemorySoundBackend::setInput(std::vector<std::int16_t> samples) {
  std::lock_guard lock(mu_);
  input_ = std::move(samples);
  inputPos_ = 0;
}

void MemorySoundBackend::failFromBlock(long n) {
  std::lock_guard lock(mu_);
  failFrom_ = n;
}

void MemorySoundBackend::failOpen(bool fail) {
  std::lock_guard lock(mu_);
  failOpen_ = fail;
}

int MemorySoundBackend::opens() const {
  std::lock_guard lock(mu_);
  return opens_;
}

int MemorySoundBackend::closes() const {
  std::lock_guard lock(mu_);
  return closes_;
}

void MemorySoundBackend::onBlock(std::function<void(int)> f) {
  std::lock_guard lock(mu_);
  onBlock_ = std::move(f);
}

}  // namespace zum
