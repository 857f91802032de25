#include "voice/voice_memories.h"

#include <algorithm>
#include <cmath>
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

VoiceMemories::VoiceMemories(Machine& m, Settings& s, Screen& screen, Keyboard& keyboard, Popups& popups)
    : m_(m), s_(s), screen_(screen), keyboard_(keyboard), popups_(popups), sb_(m) {}

VoiceMemories::~VoiceMemories() {
  sb_.SetBlockHandler({});
  if (std::uint16_t h = voiceHandle_.exchange(0)) sb_.XmsFree(h);
}

bool VoiceMemories::EnableVoiceKeyer() {
  Console& c = m_.console();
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
  return true;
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

void VoiceMemories::freeSound() {
  sb_.SetBlockHandler({});
  if (std::uint16_t h = voiceHandle_.exchange(0)) sb_.XmsFree(h);
  if (std::uint32_t buffer = dmaBuffer_.exchange(0)) sb_.FreeDmaBuffer(buffer);
}

void VoiceMemories::playbackChanged() {
  if (playbackChanged_) playbackChanged_();
}

void VoiceMemories::PlayVoiceFile(std::string_view name) {
  freeSound();
  LoadVoiceFile(name);
  dmaBuffer_.store(sb_.AllocDmaBuffer());
  FillHalf(0, 1);
  FillHalf(256, 2);
  playPosition_.store(512);
  sb_.SetBlockHandler([this] { PlaybackBlockHandler(); });
  sb_.SbInit(blaster_.A, blaster_.I, blaster_.H, SoundDirection::Playback, kVoiceSampleRate);
  InterruptGuard lock(m_.interruptLock());
  sb_.SbStart(totalSamples_.load());
  playbackChanged();
}

[[noreturn]] void VoiceMemories::extendedMemoryShort(std::int64_t bytesRequired) {
  Console& c = m_.console();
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

std::uint16_t VoiceMemories::allocateSound(std::int64_t bytes) {
  const std::int64_t kb = bytes / 1024 + 1;
  std::uint16_t h = 0;
  if (kb > 0xFFFF || !sb_.XmsAlloc(static_cast<std::uint16_t>(kb), h)) extendedMemoryShort(bytes);
  return h;
}

void VoiceMemories::toSound(std::uint32_t far, std::uint32_t offset, std::uint32_t bytes) {
  XmsMoveBlock mv;
  mv.length = bytes;
  mv.sourceHandle = 0;
  mv.sourceOffset = far;
  mv.destHandle = voiceHandle_.load();
  mv.destOffset = offset;
  sb_.XmsMove(mv);
}

void VoiceMemories::LoadVoiceFile(std::string_view name) {
  ConventionalMemory& low = sb_.lowMemory();
  SoundFileReader sound;
  if (!isRawName(name) && sound.open(m_.files().resolve(name), kVoiceSampleRate)) {
    // A sound file: converted as it is read into the same block a raw one would fill.
    const std::int64_t room = sound.estimatedSamples() + 256;
    voiceHandle_.store(allocateSound(room * 2));
    LowBuffer buffer(m_, low, kCopyPiece);
    std::vector<std::int16_t> piece(kCopyPiece / 2);
    std::int64_t total = 0;
    while (total < room) {
      long n = sound.read(piece.data(), static_cast<long>(std::min<std::int64_t>(static_cast<std::int64_t>(piece.size()), room - total)));
      if (n < 0) throw IoError(kReadFault, std::string(name));
      if (n == 0) break;
      std::vector<std::uint8_t> bytes(static_cast<std::size_t>(n) * 2);
      for (long i = 0; i < n; ++i) {
        auto u = static_cast<std::uint16_t>(piece[static_cast<std::size_t>(i)]);
        bytes[static_cast<std::size_t>(2 * i)] = static_cast<std::uint8_t>(u);
        bytes[static_cast<std::size_t>(2 * i + 1)] = static_cast<std::uint8_t>(u >> 8);
      }
      low.write(buffer.linear(), bytes.data(), bytes.size());
      toSound(buffer.far(), static_cast<std::uint32_t>(total * 2), static_cast<std::uint32_t>(bytes.size()));
      total += n;
    }
    totalSamples_.store(static_cast<std::int32_t>(total));
    return;
  }

  RecordFile f(m_.files(), 1);
  if (!f.openReadOnly(name)) throw IoError(f.lastError(), std::string(name));
  const std::int64_t samples = f.sizeInBytes() / 2;
  // Whole samples only: the last byte of a file of odd length is left out.
  const std::int64_t bytes = samples * 2;
  voiceHandle_.store(allocateSound(bytes));
  totalSamples_.store(static_cast<std::int32_t>(samples));
  LowBuffer buffer(m_, low, kCopyPiece);
  std::vector<std::uint8_t> piece(kCopyPiece);
  for (std::int64_t offset = 0; offset < bytes;) {
    auto n = static_cast<std::uint32_t>(std::min<std::int64_t>(kCopyPiece, bytes - offset));
    std::size_t got = f.readBytes(piece.data(), n);
    if (got < n) throw IoError(kReadFault, std::string(name));  // the file shrank under us
    low.write(buffer.linear(), piece.data(), n);
    toSound(buffer.far(), static_cast<std::uint32_t>(offset), n);
    offset += n;
  }
  f.close();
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
    mv.sourceHandle = voiceHandle_.load();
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
  mv.destHandle = voiceHandle_.load();
  mv.destOffset = static_cast<std::uint32_t>(pos);
  sb_.XmsMove(mv);
  recordPosition_.store(pos + static_cast<std::int32_t>(kHalfBytes));
}

// The sound played again from its beginning: both halves are filled anew first, so a replay
// after a finished playback (whose halves hold silence) starts with the sound's first
// sample. A playback still in its first half is at its beginning already and goes on.
void VoiceMemories::ReplayVoice() {
  InterruptGuard lock(m_.interruptLock());
  if (voiceHandle_.load() == 0 || dmaBuffer_.load() == 0 || sb_.direction() != SoundDirection::Playback) return;
  if (VoicePlaying() && sb_.remainingSamples() == totalSamples_.load() && playPosition_.load() == 512) return;
  FillHalf(0, 1);
  FillHalf(256, 2);
  playPosition_.store(512);
  sb_.SetBlockHandler([this] { PlaybackBlockHandler(); });
  sb_.SbStart(totalSamples_.load());
  playbackChanged();
}

bool VoiceMemories::VoicePlaying() { return sb_.direction() == SoundDirection::Playback && !sb_.transferDone(); }

void VoiceMemories::StopVoice() {
  sb_.SbShutdown();
  freeSound();
  sb_.setTransferDone(true);
  InterruptGuard lock(m_.interruptLock());
  playbackChanged();
}

bool VoiceMemories::StopVoiceIfPlaying() {
  if (!VoicePlaying()) return false;
  StopVoice();
  return true;
}

void VoiceMemories::RecordVoiceFile(std::string_view name) {
  freeSound();
  dmaBuffer_.store(sb_.AllocDmaBuffer());
  const auto samples = static_cast<std::int32_t>(std::lround(kVoiceSampleRate * static_cast<double>(kRecordSeconds)));
  totalSamples_.store(samples);
  recordBytes_.store(2 * samples);
  voiceHandle_.store(allocateSound(2 * static_cast<std::int64_t>(samples)));
  recordPosition_.store(0);
  sb_.lowMemory().fill(ConventionalMemory::linearOf(dmaBuffer_.load()), 0xFF, 2 * kHalfBytes);
  sb_.SetBlockHandler([this] { RecordBlockHandler(); });
  sb_.SbInit(blaster_.A, blaster_.I, blaster_.H, SoundDirection::Recording, kVoiceSampleRate);
  sb_.SbStart(samples);

  int counter = 0;
  int lastSecond = m_.now().second;
  // The waits wake for each second counted on the screen; the end of the transfer wakes
  // them itself.
  ScopedIdleHook seconds(m_, [this] { return m_.atNextSecond(); });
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
  m_.delay(1000);
}

void VoiceMemories::SaveRecording(std::string_view name) {
  RecordFile f(m_.files(), 1);
  if (!f.create(name)) throw IoError(f.lastError() != 0 ? f.lastError() : kAccessDenied, std::string(name));
  std::int64_t bytes = recordBytes_.load() - 2 * static_cast<std::int64_t>(remainingAtStop_);
  bytes = std::max<std::int64_t>(0, std::min<std::int64_t>({bytes, recordPosition_.load(), recordBytes_.load()}));
  ConventionalMemory& low = sb_.lowMemory();
  LowBuffer buffer(m_, low, kCopyPiece);
  std::vector<std::uint8_t> piece(kCopyPiece);
  for (std::int64_t offset = 0; offset < bytes;) {
    auto n = static_cast<std::uint32_t>(std::min<std::int64_t>(kCopyPiece, bytes - offset));
    XmsMoveBlock mv;
    mv.length = n;
    mv.sourceHandle = voiceHandle_.load();
    mv.sourceOffset = static_cast<std::uint32_t>(offset);
    mv.destHandle = 0;
    mv.destOffset = buffer.far();
    sb_.XmsMove(mv);
    low.read(buffer.linear(), piece.data(), n);
    f.writeBytes(piece.data(), n);
    offset += n;
  }
  f.close();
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
