#include "packet/packet_terminal.h"

#include <algorithm>
#include <cstdio>

#include "keyer/config.h"
#include "packet/dx_info.h"
#include "packet/serial_driver.h"

namespace zum {

namespace {

constexpr int kLeft = 1, kTop = 3, kRight = 80, kBottom = 23;
constexpr std::uint8_t kTitleAttr = 4, kFrameAttr = 4;
constexpr std::size_t kListWidth = 75;
constexpr int kLinkTextCol = 3;
constexpr int kLinkTextWidth = 50;  // the longest link text: the note of dropped bytes

}  // namespace

PacketTerminal::PacketTerminal(Machine& m, SerialPorts& serial, SerialDriver& driver, DxInfo& dxInfo, const Settings& settings,
                               const bool& showClock, Screen& screen, Keyboard& keyboard, Popups& popups)
    : m_(m), serial_(serial), driver_(driver), dxInfo_(dxInfo), settings_(settings), showClock_(showClock), screen_(screen),
      keyboard_(keyboard), popups_(popups), self_(std::make_shared<PacketTerminal*>(this)) {}

PacketTerminal::~PacketTerminal() {
  StopPacketTerminal();
  *self_ = nullptr;
}

void PacketTerminal::StartPacketTerminal() {
  if (hook_) return;
  captureWrite_ = displayRead_ = parseRead_ = 0;
  lines_.clear();
  driver_.SetupCOMPort(settings_.packetPort, settings_.packetSpeedCode, 8, 0, 1);
  driver_.InstallInt(settings_.packetPort);
  hook_ = m_.addIdleHook([this] { return PacketIdleHandler(); });
  std::weak_ptr<PacketTerminal*> self = self_;
  m_.addExitHandler([self] {
    if (auto p = self.lock(); p && *p) (*p)->StopPacketTerminal();
  });
}

void PacketTerminal::StopPacketTerminal() {
  if (!hook_) return;
  m_.removeIdleHook(hook_);
  hook_ = 0;
}

Machine::IdleNext PacketTerminal::PacketIdleHandler() {
  using Next = Machine::IdleNext;
  Next next = Next::whenWoken();
  {
    // Everything the driver's ring holds, up to what the capture ring takes before the
    // parser (which catches up below) would be overrun. An emptied ring wakes the waits
    // with its next byte; only a call that stopped at that limit has more at once.
    std::size_t taken = 0;
    for (;;) {
      // Up to the end of the capture ring's array in one go, then from its start.
      const std::size_t room = std::min(kCaptureSize - captureWrite_, kCaptureSize - 1 - taken);
      if (room == 0) break;
      const std::size_t n = driver_.ReceiveBytes(settings_.packetPort, capture_.data() + captureWrite_, room);
      taken += n;
      captureWrite_ = static_cast<std::uint16_t>((captureWrite_ + n) % kCaptureSize);
      if (n < room) break;
    }
    if (taken == kCaptureSize - 1) next = Next::now();
  }
  // The parser needs no lock: the capture ring and the lists are the main flow's own.
  {
    while (parseRead_ != captureWrite_) {
      std::uint8_t c = capture_[parseRead_];
      if (c == '\r') {
        int kept = lines_.endOfLine();
        if (onAccepted_ || spotSink_) {
          for (int k = 0; k < 2; ++k) {
            auto kind = static_cast<LineRings::Kind>(k);
            if (kept & (1 << k)) accepted_.emplace_back(kind, lines_.newest(kind).str());
          }
        }
      } else if (c != '\n') {
        lines_.append(c);
      }
      step(parseRead_);
    }
  }
  {
    InterruptGuard lock(m_.interruptLock());
    if (showClock_) {
      // The clock is drawn when its second changed, and the waits wake for the next one.
      DateTime t = m_.now();
      char text[16];
      std::snprintf(text, sizeof text, "%02d:%02d:%02d", t.hour % 100, t.minute % 100, t.second % 100);
      if (clockShown_ != text) {
        screen_.WriteAt(71, 2, 14, text);
        clockShown_ = text;
      }
      next = next.soonest(m_.atNextSecond());
    }
    if (paddlePoll_) next = next.soonest(paddlePoll_());
  }
  // The link's state in the terminal screen's frame changes on the link's own thread.
  if (inTerminal_) next = next.soonest(Next::at(m_.monotonicMicros() + 250000));
  if (!accepted_.empty()) {
    auto lines = std::move(accepted_);
    accepted_.clear();
    for (const auto& [kind, text] : lines) {
      if (onAccepted_) onAccepted_(kind, text);
      if (kind == LineRings::Spots && spotSink_) spotSink_(text);
    }
  }
  return next;
}

bool PacketTerminal::addLine(LineRings::Kind kind, std::string_view line) {
  const bool kept = lines_.addLine(kind, line);
  if (kept && kind == LineRings::Spots && spotSink_) spotSink_(lines_.newest(kind).str());
  return kept;
}

std::string PacketTerminal::captured() const {
  return std::string(reinterpret_cast<const char*>(capture_.data()), captureWrite_);
}

std::string_view PacketTerminal::speedText(int speedCode) {
  // 110, 150, 19200 and 38400 bit/s as their figures; the others as the 1999 screen had them.
  static constexpr std::string_view kTexts[] = {" 110", " 150", " 300", " 600", "1200",
                                                "2400", "4800", "9600", "19200", "38400"};
  if (speedCode < 0 || speedCode > 9) return {};
  return kTexts[speedCode];
}

std::string PacketTerminal::linkText() {
  if (std::size_t dropped = driver_.droppedBytes(settings_.packetPort)) {
    return "link not taking data: " + std::to_string(dropped) + (dropped == 1 ? " byte dropped" : " bytes dropped");
  }
  Uart* u = serial_.com(settings_.packetPort);
  std::string s = u ? u->stateText() : std::string();
  if (!s.empty()) return s;
  if (telnet_) return "telnet";
  return std::string(speedText(settings_.packetSpeedCode));
}

void PacketTerminal::send(std::string_view bytes) { driver_.IWriteCOM(settings_.packetPort, bytes); }

void PacketTerminal::showDisplay() {
  std::string chunk;
  while (displayRead_ != captureWrite_) {
    std::uint8_t b = capture_[displayRead_];
    if (b != 0) chunk.push_back(static_cast<char>(b));
    step(displayRead_);
  }
  if (!chunk.empty()) screen_.console().write(chunk);
}

void PacketTerminal::drawLinkText(std::string& shown) {
  std::string now = linkText();
  if (now == shown) return;
  // Cells the longer text covered get their frame back.
  for (std::size_t i = now.size(); i < shown.size() && i < frameCells_.size(); ++i) {
    int col = kLinkTextCol + static_cast<int>(i);
    screen_.PutCharAt(col, kBottom, kFrameAttr, frameCells_[i]);
  }
  screen_.WriteAt(kLinkTextCol, kBottom, 14, now);
  shown = now;
}

void PacketTerminal::OpenTerminal() {
  popups_.OpenPopup(kLeft, kTop, kRight, kBottom, "Terminal", kTitleAttr, kFrameAttr);
  frameCells_.clear();
  for (int col = kLinkTextCol; col < kLinkTextCol + kLinkTextWidth; ++col) frameCells_.push_back(screen_.video().charAt(col, kBottom));
  std::string shown = linkText();
  screen_.WriteAt(kLinkTextCol, kBottom, 14, shown);
  Console& c = screen_.console();
  c.clearWindow();
  if (terminalScreen_) {
    screen_.RestoreWindowRect(terminalScreen_->cells);
    c.setCursorRaw(terminalScreen_->cursorX, terminalScreen_->cursorY);
    c.setTextAttr(terminalScreen_->attr);
  }
  terminalLoop(shown);
  if (!terminalScreen_) terminalScreen_.emplace();
  terminalScreen_->cursorX = c.whereX();
  terminalScreen_->cursorY = c.whereY();
  terminalScreen_->attr = c.textAttr();
  screen_.SaveWindowRect(terminalScreen_->cells);
  popups_.ClosePopup();
}

void PacketTerminal::terminalLoop(std::string& shown) {
  bool echo = false;
  inTerminal_ = true;
  struct Leave {
    bool& in;
    ~Leave() { in = false; }
  } leave{inTerminal_};
  Console& c = screen_.console();
  // What came while the screen was closed shows before the first wait (which may sleep
  // until a key or the next byte).
  showDisplay();
  for (;;) {
    bool key = keyboard_.KeyAvailableIdle();
    showDisplay();
    drawLinkText(shown);
    if (!key) continue;
    const std::uint16_t code = keyboard_.ReadKeyCode();
    const std::uint8_t ch = keyChar(code), scan = keyScan(code);
    if ((ch == 0 || ch == 0xE0) && scan != 0) {  // an extended key: a 0 and its scan code
      if (scan == 0x12) {
        echo = !echo;  // Alt-E
      } else if (scan == 0x2D) {
        return;  // Alt-X
      } else {
        const char two[2] = {27, static_cast<char>(scan)};
        send(std::string_view(two, 2));
      }
      continue;
    }
    if (ch == 27) return;
    send(std::string_view(reinterpret_cast<const char*>(&ch), 1));
    if (!echo) continue;
    if (ch == 12) {
      c.clearWindow();
    } else if (ch == '\r') {
      c.writeLine();
    } else {
      c.write(static_cast<char>(ch));
    }
  }
}

void PacketTerminal::showList(LineRings::Kind kind, std::string_view title) {
  popups_.OpenPopup(kLeft, kTop, kRight, kBottom, title, kTitleAttr, kFrameAttr);
  Console& c = screen_.console();
  c.clearWindow();
  lines_.cutBeforeMark(kind);
  for (const std::string& line : lines_.keptLines(kind)) {
    const std::string shown = line.substr(0, std::min(line.size(), kListWidth));
    const int row = c.windowTop() + c.whereY();
    c.writeLine(shown);
    SpotCall spot;
    if (kind != LineRings::Spots || !spotMarks_ || !parseSpotLine(shown, spot)) continue;
    const std::size_t end = spot.callAt + spot.call.size();
    // The call's cells are found by their place in the line only where nothing before them
    // moved the cursor.
    if (std::any_of(shown.begin(), shown.begin() + static_cast<std::ptrdiff_t>(end),
                    [](char ch) { return static_cast<std::uint8_t>(ch) < 0x20; })) {
      continue;
    }
    SpotMark mark = spotMarks_(spot.call, spot.band);
    if (mark == SpotMark::None) continue;
    const auto attr = static_cast<std::uint8_t>((c.textAttr() & 0xF0) | (mark == SpotMark::Dupe ? kDupeColour : kNewPrefixColour));
    for (std::size_t i = spot.callAt; i < end; ++i) {
      screen_.PutCharAt(c.windowLeft() + 1 + static_cast<int>(i), row, attr, static_cast<std::uint8_t>(shown[i]));
    }
  }
  keyboard_.WaitKeyEsc();
  popups_.ClosePopup();
}

void PacketTerminal::ShowDxSpots() { showList(LineRings::Spots, "DX spots"); }

void PacketTerminal::ShowAnnouncements() { showList(LineRings::Announcements, "Announcements"); }

void PacketTerminal::PacketMenu(QsoRecord& record) {
  switch (popups_.ChooseFromMenu(2, popups_.packetMenuItems(), 5, 3)) {
    case 1: OpenTerminal(); break;
    case 2: ShowDxSpots(); break;
    case 3: ShowAnnouncements(); break;
    case 4: dxInfo_.SendDxInfo(record); break;
    default: break;
  }
}

}  // namespace zum
