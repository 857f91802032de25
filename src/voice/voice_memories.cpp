#include "voice/voice_memories.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "platform/files.h"
#include "platform/sound/sound_file.h"
#include "screen/keyboard.h"
#include "screen/popups.h"
#include "screen/screen.h"

namespace zum {

namespace {

constexpr std::uint32_t kCopyPiece = 8192;  // the conventional buffer of file copies
constexpr std::uint32_t kHalfBytes = 512;

// True for a name whose last component ends in ".RAW" (any case): such a file is raw sound
// whatever its bytes look like.
bool isRawName(std::string_view name) {
  std::size_t slash = name.find_last_of("/\\");
  std::string_view last = slash == std::string_view::npos ? name : name.substr(slash + 1);
  std::size_t dot = last.rfind('.');
  if (dot == std::string_view::npos) return false;
  std::string ext(last.substr(dot));
  for (char& c : ext) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  return ext == ".RAW";
}

void putSamples(std::vector<std::int16_t>& out, const std::uint8_t* bytes, std::size_t n) {
  for (std::size_t i = 0; i + 1 < n; i += 2)
    out.push_back(static_cast<std::int16_t>(static_cast<std::uint16_t>(bytes[i] | bytes[i + 1] << 8)));
}

std::string seconds(double s) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", s);
  return buf;
}

std::string troubleText(DeviceTrouble t) {
  switch (t) {
    case DeviceTrouble::CannotOpen: return "sound device cannot be opened";
    case DeviceTrouble::NotAnswering: return "sound device not answering";
    case DeviceTrouble::Gone: return "sound device lost";
    case DeviceTrouble::None: break;
  }
  return {};
}

// The note line: the screen's bottom row but one, from column 2, over the windows' frames.
constexpr int kNoteRow = 24, kNoteColumn = 2, kNoteWidth = 78;
constexpr std::uint8_t kNoteAttr = 0x4F;  // bright white on red

// How often the held files are looked at for changes, at most, while keys are typed.
constexpr std::int64_t kFileCheckMicros = 1000000;

// A copy buffer in conventional memory for as long as it lives.
class LowBuffer {
 public:
  LowBuffer(Machine& m, ConventionalMemory& low, std::uint32_t bytes) : low_(low), linear_(low.allocate(bytes)) {
    if (linear_ == 0) m.exitProgram(0);
  }
  ~LowBuffer() { low_.release(linear_); }
  LowBuffer(const LowBuffer&) = delete;
  LowBuffer& operator=(const LowBuffer&) = delete;
  std::uint32_t linear() const { return linear_; }
  std::uint32_t far() const { return ConventionalMemory::farPointer(linear_); }

 private:
  ConventionalMemory& low_;
  std::uint32_t linear_;
};

}  // namespace

std::string defaultVoiceFileName(int n, int bank) {
  return "ZVOICE" + std::to_string(n) + (bank == 1 ? "A" : "B") + ".RAW";
}

ConvertedSound convertVoiceFile(const FileSystem& files, std::string_view name, const std::atomic<bool>* cancel) {
  ConvertedSound out;
  auto cancelled = [&] { return cancel != nullptr && cancel->load(); };
  auto unreadable = [&](int code) {
    out.kind = ConvertedSound::Unreadable;
    out.ioCode = code;
    out.samples.clear();
    return out;
  };
  if (isRawName(name)) {
    RecordFile f(files, 1);
    if (!f.openReadOnly(name)) return unreadable(f.lastError() != 0 ? f.lastError() : kFileNotFound);
    // Whole samples only: the last byte of a file of odd length is left out.
    const std::int64_t bytes = f.sizeInBytes() / 2 * 2;
    out.samples.reserve(static_cast<std::size_t>(bytes / 2));
    std::vector<std::uint8_t> piece(kCopyPiece);
    for (std::int64_t at = 0; at < bytes;) {
      if (cancelled()) return unreadable(kReadFault);
      auto n = static_cast<std::size_t>(std::min<std::int64_t>(kCopyPiece, bytes - at));
      if (f.readBytes(piece.data(), n) < n) return unreadable(kReadFault);  // the file shrank under us
      putSamples(out.samples, piece.data(), n);
      at += static_cast<std::int64_t>(n);
    }
    return out;
  }
  SoundFileReader sound;
  if (!sound.open(files.resolve(name), kVoiceSampleRate)) {
    const FileStamp st = files.stamp(name);
    if (!st.regular) return unreadable(st.exists ? kAccessDenied : kFileNotFound);
    // A sound file's name on something else (a text, a damaged header): never played as
    // noise.
    out.kind = ConvertedSound::NotSound;
    out.problem = std::string(name) + " is not a sound file";
    return out;
  }
  out.samples.reserve(static_cast<std::size_t>(std::max<std::int64_t>(0, sound.estimatedSamples())));
  std::vector<std::int16_t> piece(kCopyPiece / 2);
  for (;;) {
    if (cancelled()) return unreadable(kReadFault);
    long n = sound.read(piece.data(), static_cast<long>(piece.size()));
    if (n <= 0) break;  // the end, or a fault: what came before is kept
    out.samples.insert(out.samples.end(), piece.begin(), piece.begin() + n);
  }
  if (sound.damaged()) {
    out.kind = ConvertedSound::Damaged;
    out.problem = std::string(name) + " damaged: " + seconds(sound.secondsDecoded()) + " s";
    if (sound.secondsExpected() > 0) out.problem += " of " + seconds(sound.secondsExpected()) + " s";
    out.problem += " decoded";
  }
  return out;
}

// A conversion of a changed file on a thread of its own.
struct VoiceMemories::Job {
  std::string key, name;
  FileStamp stamp;
  std::atomic<bool> cancel{false}, done{false};
  ConvertedSound result;
  std::thread thread;
};

VoiceMemories::VoiceMemories(Machine& m, PcBus& bus, SoundCard& card, Settings& s, Screen& screen, Keyboard& keyboard,
                             Popups& popups)
    : m_(m), s_(s), screen_(screen), keyboard_(keyboard), popups_(popups), sb_(m, bus, card) {}

VoiceMemories::~VoiceMemories() {
  if (hook_) m_.removeIdleHook(hook_);
  finishConversions(true);
  sb_.SetBlockHandler({});
  for (auto& [key, h] : held_) releaseHeld(h);
  if (std::uint16_t h = recordHandle_.exchange(0)) sb_.XmsFree(h);
}

bool VoiceMemories::EnableVoiceKeyer() {
  Console& c = screen_.console();
  if (!sb_.ReadBlasterSettings(blaster_)) {
    c.write("Invalid or non-existant BLASTER environment variable");
    c.writeLine();
    m_.readingPause(1000);
    return false;
  }
  // A card that does not answer at the settings leaves the voice keyer off, as a missing
  // variable does.
  if (!sb_.SbInit(blaster_.A, blaster_.I, blaster_.H, SoundDirection::Playback, kVoiceSampleRate)) {
    c.write("No sound card answers at the BLASTER settings");
    c.writeLine();
    m_.readingPause(1000);
    return false;
  }
  sb_.registerExitHandler();
  sb_.SetBlockHandler({});
  sb_.XmsInit();
  if (!hook_) hook_ = m_.addIdleHook([this] { return idle(); });
  return true;
}

void VoiceMemories::LoadVoiceMemories() {
  Console& c = screen_.console();
  bool told = false;
  for (const auto& bank : s_.voiceKeys) {
    for (const VoiceKey& key : bank) {
      if (key.file.empty() || heldFor(key.file.view())) continue;
      const std::string name = key.file.str();
      Held& h = hold(name, m_.files().stamp(name), convertVoiceFile(m_.files(), name), true);
      if (!h.problem.empty()) {
        c.write(h.kind == ConvertedSound::Unreadable ? h.problem : "Voice file " + h.problem);
        c.writeLine();
        told = true;
      }
    }
  }
  if (told) m_.readingPause(2000);
}

void VoiceMemories::PlayVoiceKey(int n) { PlayVoiceKeyOfBank(s_.voiceBank, n); }

void VoiceMemories::PlayVoiceKeyOfBank(int bank, int n) {
  if (bank < 1 || bank > 2 || n < 1 || n > 9) return;
  const VoiceKey& key = s_.voiceKeys[static_cast<std::size_t>(bank - 1)][static_cast<std::size_t>(n - 1)];
  if (!key.file.empty()) PlayVoiceFile(key.file.view());
}

// Voice key 1 of bank 1 without a file plays nothing (rather than ending the program on a
// file that cannot be opened): the repeat then runs its pauses in silence.
void VoiceMemories::PrepareCqVoice() { PlayVoiceKeyOfBank(1, 1); }

// ---------------------------------------------------------------- the held sounds

VoiceMemories::Held* VoiceMemories::heldFor(std::string_view name) {
  auto it = held_.find(m_.files().resolve(name).string());
  return it == held_.end() ? nullptr : &it->second;
}

VoiceMemories::Held& VoiceMemories::hold(std::string_view name, FileStamp stamp, ConvertedSound sound, bool fatalIfShort) {
  Held h;
  h.name = std::string(name);
  h.stamp = stamp;
  h.kind = sound.kind;
  h.problem = sound.kind == ConvertedSound::Unreadable ? formatIoErrorReport(IoError(sound.ioCode, h.name)) : sound.problem;
  if (!sound.samples.empty()) {
    const auto bytes = static_cast<std::int64_t>(sound.samples.size()) * 2;
    h.handle = allocateSound(bytes, fatalIfShort);
    if (h.handle == 0) {
      h.bytesShort = bytes;
    } else {
      h.samples = static_cast<std::int32_t>(sound.samples.size());
      ConventionalMemory& low = sb_.lowMemory();
      LowBuffer buffer(m_, low, kCopyPiece);
      std::vector<std::uint8_t> piece(kCopyPiece);
      for (std::int64_t at = 0; at < bytes;) {
        auto n = static_cast<std::uint32_t>(std::min<std::int64_t>(kCopyPiece, bytes - at));
        for (std::uint32_t i = 0; i < n; i += 2) {
          auto u = static_cast<std::uint16_t>(sound.samples[static_cast<std::size_t>((at + i) / 2)]);
          piece[i] = static_cast<std::uint8_t>(u);
          piece[i + 1] = static_cast<std::uint8_t>(u >> 8);
        }
        low.write(buffer.linear(), piece.data(), n);
        toSound(h.handle, buffer.far(), static_cast<std::uint32_t>(at), n);
        at += n;
      }
    }
  }
  Held& slot = held_[m_.files().resolve(name).string()];
  releaseHeld(slot);
  slot = std::move(h);
  return slot;
}

void VoiceMemories::releaseHeld(Held& h) {
  if (h.handle == 0) return;
  if (currentHandle_.load() == h.handle) {
    // The card may still read it: it stops first.
    sb_.SbShutdown();
    sb_.SetBlockHandler({});
    currentHandle_.store(0);
    sb_.setTransferDone(true);
    InterruptGuard lock(m_.interruptLock());
    pending_.store(false);
    playbackChanged();
  }
  sb_.XmsFree(h.handle);
  h.handle = 0;
}

void VoiceMemories::startConversion(const Held& h, const FileStamp& now) {
  const std::string key = m_.files().resolve(h.name).string();
  for (const auto& j : jobs_)
    if (j->key == key) return;  // one at a time; a change meanwhile is seen when it is done
  auto job = std::make_unique<Job>();
  job->key = key;
  job->name = h.name;
  job->stamp = now;
  Job* j = job.get();
  job->thread = std::thread([this, j] {
    j->result = convertVoiceFile(m_.files(), j->name, &j->cancel);
    j->done.store(true);
    m_.wakeWaits();  // the idle hook takes the sound in
  });
  jobs_.push_back(std::move(job));
}

// Takes in the sounds of finished conversions, as long as the card is not playing the
// sound they replace; `all`: every conversion is stopped and dropped (the end).
void VoiceMemories::finishConversions(bool all) {
  for (auto it = jobs_.begin(); it != jobs_.end();) {
    Job& j = **it;
    if (all) j.cancel.store(true);
    if (!all && !j.done.load()) {
      ++it;
      continue;
    }
    auto held = held_.find(j.key);
    const bool inUse = held != held_.end() && held->second.handle != 0 && held->second.handle == currentHandle_.load() && VoicePlaying();
    if (!all && inUse) {
      ++it;
      continue;
    }
    j.thread.join();
    // A file that went away meanwhile keeps its old sound (its key says so when pressed).
    if (!all && j.result.kind != ConvertedSound::Unreadable) hold(j.name, j.stamp, std::move(j.result), false);
    it = jobs_.erase(it);
  }
}

bool VoiceMemories::converting() const {
  for (const auto& j : jobs_)
    if (!j->done.load()) return true;
  return false;
}

void VoiceMemories::checkFiles() {
  const std::int64_t now = m_.monotonicMicros();
  if (filesCheckedAt_ != 0 && now - filesCheckedAt_ < kFileCheckMicros) return;
  filesCheckedAt_ = now;
  for (const auto& [key, h] : held_) {
    FileStamp st = m_.files().stamp(h.name);
    if (st.regular && st != h.stamp) startConversion(h, st);
  }
}

Machine::IdleNext VoiceMemories::idle() {
  if (PcSound* card = sb_.card()) {
    DeviceTrouble t = card->takeDeviceTrouble();
    if (t != DeviceTrouble::None) showNote(troubleText(t));
  }
  finishConversions(false);
  checkFiles();
  // The conversions and the card's transfers wake the waits when they have news.
  return Machine::IdleNext::whenWoken();
}

// ---------------------------------------------------------------- the note line

void VoiceMemories::showNote(std::string text) {
  clearNote();
  text = " " + text + " ";
  if (text.size() > static_cast<std::size_t>(kNoteWidth)) text.resize(static_cast<std::size_t>(kNoteWidth));
  const VideoMemory& v = screen_.video();
  noteUnder_.clear();
  for (std::size_t i = 0; i < text.size(); ++i) {
    const int col = kNoteColumn + static_cast<int>(i);
    noteUnder_.push_back(v.charAt(col, kNoteRow));
    noteUnder_.push_back(v.attrAt(col, kNoteRow));
  }
  screen_.WriteAt(kNoteColumn, kNoteRow, kNoteAttr, text);
  note_ = text;
}

void VoiceMemories::clearNote() {
  if (note_.empty()) return;
  // Put back what it covered, unless something has drawn there since (a window closed
  // over it puts back its own cells).
  const VideoMemory& v = screen_.video();
  bool standing = true;
  for (std::size_t i = 0; i < note_.size() && standing; ++i) {
    const int col = kNoteColumn + static_cast<int>(i);
    standing = v.charAt(col, kNoteRow) == static_cast<std::uint8_t>(note_[i]) && v.attrAt(col, kNoteRow) == kNoteAttr;
  }
  if (standing) {
    for (std::size_t i = 0; i < note_.size(); ++i)
      screen_.PutCharAt(kNoteColumn + static_cast<int>(i), kNoteRow, noteUnder_[2 * i + 1], noteUnder_[2 * i]);
  }
  note_.clear();
  noteUnder_.clear();
}

// ---------------------------------------------------------------- playback

void VoiceMemories::freeDmaBuffer() {
  if (std::uint32_t buffer = dmaBuffer_.exchange(0)) sb_.FreeDmaBuffer(buffer);
}

void VoiceMemories::playbackChanged() {
  if (playbackChanged_) playbackChanged_();
}

void VoiceMemories::PlayVoiceFile(std::string_view name) {
  clearNote();
  finishConversions(false);
  // Only a look at the file: a key press never converts a sound that is held.
  const FileStamp now = m_.files().stamp(name);
  if (!now.regular) {
    showNote(formatIoErrorReport(IoError(now.exists ? kAccessDenied : kFileNotFound, std::string(name))));
    return;
  }
  Held* h = heldFor(name);
  if (h == nullptr) {
    // A file no voice key named when the memories were loaded: converted now, once.
    h = &hold(name, now, convertVoiceFile(m_.files(), name), false);
  } else if (h->stamp != now) {
    startConversion(*h, now);  // the sound held so far plays until the new one is ready
  }
  if (h->kind == ConvertedSound::Unreadable || h->kind == ConvertedSound::NotSound) {
    showNote(h->problem);
    return;
  }
  if (h->bytesShort > 0) {
    showNote("Not enough free XMS for " + h->name + ": " + std::to_string(h->bytesShort) + " bytes required, " +
             std::to_string(static_cast<std::uint32_t>(sb_.XmsFreeKb()) * 1024u) + " free");
    return;
  }
  if (!h->problem.empty()) showNote(h->problem);  // damaged: what was decoded plays
  if (h->samples == 0) return;
  startPlayback(h->handle, h->samples);
}

void VoiceMemories::startPlayback(std::uint16_t handle, std::int32_t samples) {
  sb_.SetBlockHandler({});
  pending_.store(false);
  // The card stops what it plays; the device is opened before PTT goes on, so that a device
  // that cannot be had never keys the transmitter.
  sb_.SbInit(blaster_.A, blaster_.I, blaster_.H, SoundDirection::Playback, kVoiceSampleRate);
  PcSound* card = sb_.card();
  const DeviceTrouble t = card ? card->openDevice(SoundDirection::Playback, kVoiceSampleRate) : DeviceTrouble::CannotOpen;
  if (t != DeviceTrouble::None) {
    sb_.setTransferDone(true);
    {
      InterruptGuard lock(m_.interruptLock());
      playbackChanged();
    }
    showNote(troubleText(t));
    return;
  }
  if (dmaBuffer_.load() == 0) dmaBuffer_.store(sb_.AllocDmaBuffer());
  currentHandle_.store(handle);
  totalSamples_.store(samples);
  FillHalf(0, 1);
  FillHalf(256, 2);
  playPosition_.store(512);
  sb_.SetBlockHandler([this] { PlaybackBlockHandler(); });
  InterruptGuard lock(m_.interruptLock());
  makeReady();
}

void VoiceMemories::makeReady() {
  pending_.store(true);
  playbackChanged();
  if (!keyerStarts_) StartPending();
}

void VoiceMemories::StartPending() {
  InterruptGuard lock(m_.interruptLock());
  if (!pending_.exchange(false)) return;
  sb_.SbStart(totalSamples_.load());
}

void VoiceMemories::toSound(std::uint16_t handle, std::uint32_t far, std::uint32_t offset, std::uint32_t bytes) {
  XmsMoveBlock mv;
  mv.length = bytes;
  mv.sourceHandle = 0;
  mv.sourceOffset = far;
  mv.destHandle = handle;
  mv.destOffset = offset;
  sb_.XmsMove(mv);
}

[[noreturn]] void VoiceMemories::extendedMemoryShort(std::int64_t bytesRequired) {
  Console& c = screen_.console();
  const std::string required = std::to_string(bytesRequired);
  const std::string free = std::to_string(static_cast<std::uint32_t>(sb_.XmsFreeKb()) * 1024u);
  c.write("ERROR:  Not enough free XMS");
  c.writeLine();
  c.write("        Bytes required:  " + required);
  c.writeLine();
  c.write("        Bytes free:      " + free);
  c.writeLine();
  // The program's screen is gone once it has ended: the terminal shows the lines again.
  m_.setEndReport("ERROR:  Not enough free XMS\n        Bytes required:  " + required + "\n        Bytes free:      " + free);
  m_.exitProgram(2);
}

std::uint16_t VoiceMemories::allocateSound(std::int64_t bytes, bool fatal) {
  const std::int64_t kb = bytes / 1024 + 1;
  std::uint16_t h = 0;
  if (kb > 0xFFFF || !sb_.XmsAlloc(static_cast<std::uint16_t>(kb), h)) {
    if (fatal) extendedMemoryShort(bytes);
    return 0;
  }
  return h;
}

void VoiceMemories::FillHalf(std::int32_t first, int half) {
  const std::int32_t total = totalSamples_.load();
  std::uint32_t bytes = 0;
  if (first + 256 <= total) bytes = kHalfBytes;
  else if (first < total) bytes = static_cast<std::uint32_t>(total - first) * 2;
  const std::uint32_t far = dmaBuffer_.load() + static_cast<std::uint32_t>(half - 1) * kHalfBytes;
  if (bytes > 0) {
    XmsMoveBlock mv;
    mv.length = bytes;
    mv.sourceHandle = currentHandle_.load();
    mv.sourceOffset = static_cast<std::uint32_t>(first) * 2;
    mv.destHandle = 0;
    mv.destOffset = far;
    sb_.XmsMove(mv);
  }
  if (bytes < kHalfBytes) sb_.lowMemory().fill(ConventionalMemory::linearOf(far) + bytes, 0, kHalfBytes - bytes);
}

void VoiceMemories::PlaybackBlockHandler() {
  const int half = sb_.currentHalf();
  const std::int32_t pos = playPosition_.load();
  if (pos < totalSamples_.load()) {
    FillHalf(pos, half);
    playPosition_.store(pos + 256);
  } else {
    sb_.lowMemory().fill(ConventionalMemory::linearOf(dmaBuffer_.load()) + static_cast<std::uint32_t>(half - 1) * kHalfBytes, 0,
                         kHalfBytes);
  }
}

void VoiceMemories::RecordBlockHandler() {
  const std::int32_t pos = recordPosition_.load(), limit = recordBytes_.load();
  if (pos >= limit) return;
  XmsMoveBlock mv;
  mv.length = static_cast<std::uint32_t>(std::min<std::int32_t>(static_cast<std::int32_t>(kHalfBytes), limit - pos));
  mv.sourceHandle = 0;
  mv.sourceOffset = dmaBuffer_.load() + static_cast<std::uint32_t>(sb_.currentHalf() - 1) * kHalfBytes;
  mv.destHandle = recordHandle_.load();
  mv.destOffset = static_cast<std::uint32_t>(pos);
  sb_.XmsMove(mv);
  recordPosition_.store(pos + static_cast<std::int32_t>(kHalfBytes));
}

// The sound played again from its beginning: both halves are filled anew first, so a replay
// after a finished playback (whose halves hold silence) starts with the sound's first
// sample. A playback still in its first half, or still waiting to start, is at its
// beginning already and goes on.
void VoiceMemories::ReplayVoice() {
  InterruptGuard lock(m_.interruptLock());
  if (currentHandle_.load() == 0 || dmaBuffer_.load() == 0 || sb_.direction() != SoundDirection::Playback) return;
  if (pending_.load()) return;
  if (VoicePlaying() && sb_.remainingSamples() == totalSamples_.load() && playPosition_.load() == 512) return;
  FillHalf(0, 1);
  FillHalf(256, 2);
  playPosition_.store(512);
  sb_.SetBlockHandler([this] { PlaybackBlockHandler(); });
  makeReady();
}

bool VoiceMemories::VoicePlaying() {
  return pending_.load() || (sb_.direction() == SoundDirection::Playback && !sb_.transferDone());
}

void VoiceMemories::StopVoice() {
  sb_.SbShutdown();
  sb_.SetBlockHandler({});
  currentHandle_.store(0);
  freeDmaBuffer();
  sb_.setTransferDone(true);
  InterruptGuard lock(m_.interruptLock());
  pending_.store(false);
  playbackChanged();
}

bool VoiceMemories::StopVoiceIfPlaying() {
  if (!VoicePlaying()) return false;
  StopVoice();
  return true;
}

void VoiceMemories::RecordVoiceFile(std::string_view name) {
  StopVoice();
  dmaBuffer_.store(sb_.AllocDmaBuffer());
  const auto samples = static_cast<std::int32_t>(std::lround(kVoiceSampleRate * static_cast<double>(kRecordSeconds)));
  totalSamples_.store(samples);
  recordBytes_.store(2 * samples);
  recordHandle_.store(allocateSound(2 * static_cast<std::int64_t>(samples), true));
  recordPosition_.store(0);
  sb_.lowMemory().fill(ConventionalMemory::linearOf(dmaBuffer_.load()), 0xFF, 2 * kHalfBytes);
  sb_.SetBlockHandler([this] { RecordBlockHandler(); });
  sb_.SbInit(blaster_.A, blaster_.I, blaster_.H, SoundDirection::Recording, kVoiceSampleRate);
  sb_.SbStart(samples);

  int counter = 0;
  int lastSecond = m_.now().second;
  // The waits wake for each second counted on the screen; the end of the transfer wakes
  // them itself.
  ScopedIdleHook secondsHook(m_, [this] { return m_.atNextSecond(); });
  for (;;) {
    if (sb_.transferDone()) break;
    if (keyboard_.KeyAvailableIdle()) {
      keyboard_.ReadKeyCode();
      break;
    }
    int second = m_.now().second;
    if (second != lastSecond) {
      lastSecond = second;
      ++counter;
      screen_.WriteAt(22, 12, 14, "Recording... " + std::to_string(counter) + " sec");
    }
  }
  // What is saved ends here: the card records on to its ten seconds, unsaved.
  remainingAtStop_ = sb_.remainingSamples();
  screen_.WriteAt(22, 12, 10, "Recording finished.");
  screen_.WriteAt(22, 13, 10, "Hit ESC to cancel recording.");
  if (keyboard_.WaitKeyEsc()) {
    screen_.WriteAt(22, 14, 14, "Recording cancelled");
  } else {
    SaveRecording(name);
    screen_.WriteAt(22, 14, 14, "Recording saved.");
  }
  StopVoice();
  if (std::uint16_t h = recordHandle_.exchange(0)) sb_.XmsFree(h);
  m_.delay(1000);
}

// The recording is written to the file and becomes the sound held for it.
void VoiceMemories::SaveRecording(std::string_view name) {
  RecordFile f(m_.files(), 1);
  if (!f.create(name)) throw IoError(f.lastError() != 0 ? f.lastError() : kAccessDenied, std::string(name));
  std::int64_t bytes = recordBytes_.load() - 2 * static_cast<std::int64_t>(remainingAtStop_);
  bytes = std::max<std::int64_t>(0, std::min<std::int64_t>({bytes, recordPosition_.load(), recordBytes_.load()}));
  ConventionalMemory& low = sb_.lowMemory();
  LowBuffer buffer(m_, low, kCopyPiece);
  std::vector<std::uint8_t> piece(kCopyPiece);
  ConvertedSound sound;
  sound.samples.reserve(static_cast<std::size_t>(bytes / 2));
  for (std::int64_t offset = 0; offset < bytes;) {
    auto n = static_cast<std::uint32_t>(std::min<std::int64_t>(kCopyPiece, bytes - offset));
    XmsMoveBlock mv;
    mv.length = n;
    mv.sourceHandle = recordHandle_.load();
    mv.sourceOffset = static_cast<std::uint32_t>(offset);
    mv.destHandle = 0;
    mv.destOffset = buffer.far();
    sb_.XmsMove(mv);
    low.read(buffer.linear(), piece.data(), n);
    f.writeBytes(piece.data(), n);
    putSamples(sound.samples, piece.data(), n);
    offset += n;
  }
  f.close();
  // The card records on unsaved: it lets go of the recording's block, which is freed
  // first, so that the held sound has its room.
  sb_.SetBlockHandler({});
  if (std::uint16_t h = recordHandle_.exchange(0)) sb_.XmsFree(h);
  hold(name, m_.files().stamp(name), std::move(sound), true);
}

void VoiceMemories::RecordVoiceKey(int n, const QsoRecord& record) {
  if (n < 1 || n > 9) return;
  screen_.HideCursor();
  screen_.SetHighlightMode(false);
  const int bank = s_.voiceBank == 2 ? 2 : 1;
  popups_.OpenPopup(20, 8, 61, 16, "Voice Memory #" + std::to_string(n) + (bank == 1 ? "a" : "b"), 14, 4);
  screen_.console().clearWindow();
  VoiceKey& key = s_.voiceKeys[static_cast<std::size_t>(bank - 1)][static_cast<std::size_t>(n - 1)];
  const std::string name = key.file.empty() ? defaultVoiceFileName(n, bank) : key.file.str();
  screen_.WriteAt(22, 9, 15, "Press any key to start, ESC to cancel.");
  if (!keyboard_.WaitKeyEsc()) {
    screen_.WriteAt(22, 10, 15, "10 seconds maximum. Press any key to");
    screen_.WriteAt(22, 11, 15, "terminate.");
    RecordVoiceFile(name);
    key.file = name;
  }
  if (drawMessageKeys_) drawMessageKeys_(record);
  popups_.ClosePopup();
  if (popups_.editModeActive()) screen_.SetHighlightMode(true);
  screen_.ShowCursor();
}

}  // namespace zum
