// The entry line: typing and editing keys on both fields, the flow between them, the time
// stamp, dupes, the command keys and what they ask of the subsystems.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "logger_run.h"

namespace zum::test {
namespace {

constexpr std::uint16_t kSpace = 0x3920;

// The call and number fields of the entry line (screen row 23).
std::string callShown(const LoggerRun& r) { return r.text(12, 23, 10); }
std::string numberShown(const LoggerRun& r) { return r.text(26, 23, 4); }

TEST(EntryLine, EditingKeysOnTheCallField) {
  struct Case {
    const char* typed;
    std::vector<std::uint16_t> keys;
    const char* then;
    const char* call;
    int cursor;  // screen column of the cursor
  } cases[] = {
      {"ABCDEFGHIJK", {}, "", "ABCDEFGHIK", 21},          // the eleventh overwrites the tenth
      {"ABCDEFGHIJ", {keys::CtrlA}, "X", "XABCDEFGHI", 13}, // insert mode pushes the tenth out
      {"ABCDEFGHIJ", {keys::CtrlA, keys::Insert}, "X", "XBCDEFGHIJ", 13},
      {"JA1ABC", {keys::Backspace}, "", "JA1AB     ", 17},
      {"JA1ABC", {keys::CtrlA, keys::Backspace}, "", "JA1ABC    ", 12},
      {"JA1ABC", {keys::Left, keys::Left, keys::Delete}, "", "JA1AC     ", 16},
      {"JA1ABC", {keys::CtrlA, 0x2004}, "", "A1ABC     ", 12},                // Ctrl-D
      {"JA1ABC", {keys::CtrlA, keys::Right, keys::Right, 0x2E63}, "", "JA        ", 14},  // c
      {"JA1ABC", {keys::CtrlA, 0x2064, 0x2064}, "", "  1ABC    ", 14},         // d
      {"JA1ABC", {0x1177}, "K", "K         ", 13},                         // w
      {"JA1ABC", {keys::CtrlA, 0x1265}, "", "JA1ABC    ", 18},               // e
      {"", {0x1265}, "", "          ", 12},                                // e on an empty field
      {"ABCDEFGHIJ", {0x1265}, "", "ABCDEFGHIJ", 21},                      // e on a full field
      {"JA1ABC", {0x266C, 0x266C, 0x3002}, "X", "JA1XABC   ", 16},          // l, Ctrl-B
      {"JA1ABC", {keys::CtrlA, 0x1372, 0x2106}, "X", "JAX1ABC   ", 15},      // r, Ctrl-F
      {"JA1ABC", {keys::CtrlA, keys::Left}, "", "JA1ABC    ", 12},          // not below 1
      {"JA1ABC", {keys::CtrlK}, "", "          ", 12},                       // Ctrl-K
      {"JA1ABC", {0x256B}, "", "          ", 12},                           // k
  };
  for (const Case& c : cases) {
    LoggerRun run({"t"});
    run.machine.typeText(c.typed);
    run.machine.pushKeys(c.keys);
    run.machine.typeText(c.then);
    run.run();
    EXPECT_EQ(callShown(run), c.call) << c.typed << " " << c.then;
    EXPECT_EQ(run.machine.console().cursorScreenCol(), c.cursor) << c.typed << " " << c.then;
  }
}

TEST(EntryLine, TheNumberFieldTakesDigitsLettersSlashAndMinus) {
  LoggerRun run({"t"});
  run.machine.typeText("JA1ABC 1?-/Z");
  run.run();
  EXPECT_EQ(numberShown(run), "1-/Z");  // "?" is no number character
  EXPECT_EQ(run.machine.console().cursorScreenCol(), 29);
  LoggerRun edit({"t"});
  edit.machine.typeText("JA1ABC 1234");
  edit.machine.pushKeys({keys::CtrlA, keys::Delete, keys::Backspace, 0x2064});
  edit.run();
  EXPECT_EQ(numberShown(edit), " 34 ");
}

TEST(EntryLine, EnterOnAnEmptyCallLogsNothingAndSpaceMovesBetweenTheFields) {
  LoggerRun run({"t"});
  run.machine.pushKeys({keys::Enter, keys::Enter, kSpace});
  run.machine.typeText("12");
  run.machine.pushKeys({keys::Enter, kSpace, kSpace});
  run.machine.typeText("K");
  run.run();
  EXPECT_EQ(run.dir.read("T.bin"), "");
  // Still QSO 1; after Enter on the number field with no call the line runs again from the
  // call field: K went into the call.
  EXPECT_EQ(run.text(2, 23, 4), " 001");
  EXPECT_EQ(callShown(run), "K         ");
  EXPECT_EQ(numberShown(run), "12  ");
}

TEST(EntryLine, LeavingTheCallStampsTheTimeOnlyWhileNoNumberIsEntered) {
  LoggerRun run({"t"});
  HeadlessMachine& m = run.machine;
  m.typeText("JA1ABC");
  m.pushPause(60000);
  m.pushKey(kSpace);  // 0301
  m.pushPause(60000);
  m.pushKey(kSpace);  // back to the call, number blank
  m.pushPause(60000);
  m.pushKey(kSpace);  // 0303
  m.typeText("5");
  m.pushPause(60000);
  m.pushKey(kSpace);  // back to the call
  m.pushPause(60000);
  m.pushKey(kSpace);  // a number is there: the time stays
  m.pushKey(keys::Enter);
  run.run();
  std::vector<QsoRecord> got = run.records("T.bin");
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].time, 303);
}

TEST(EntryLine, ADupeIsRefusedWithItsDisplayAndTheLineCleared) {
  LoggerRun run({"t"});
  run.logQso("JA1ABC", "1");
  run.machine.typeText("JA1ABC/1");
  run.machine.pushKey(kSpace);
  run.machine.pushPause(500);
  run.machine.pushKey(keys::Enter);  // the key the DUPE display waits for
  run.machine.typeText("JA1ABC");
  run.machine.pushKey(0x3062);  // b: 7 MHz, no dupe there
  run.machine.pushKey(kSpace);
  run.machine.typeText("2");
  run.machine.pushKey(keys::Enter);
  run.run();
  std::vector<QsoRecord> got = run.records("T.bin");
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[1].band, 2);
  EXPECT_EQ(got[1].serial, 2);
  // The dupe tone sounded.
  bool tone = false;
  for (const auto& t : run.machine.tones()) tone = tone || t.hz == 750;
  EXPECT_TRUE(tone);
}

TEST(EntryLine, ABandChangeOnTheNumberFieldChecksTheDupeOnTheNewBand) {
  // K1ABC is logged on 3.5; the next K1ABC is started on 7 (no dupe there) and the band is
  // taken back to 3.5 on the number field: DUPE shows at once, the line is cleared, and
  // nothing is logged by the Enter that follows. Each band key does it, and a band change
  // that lands elsewhere logs the QSO there.
  constexpr std::uint16_t kB = 0x3062, kCtrlF1 = 0x5E00, kCtrlF2 = 0x5F00, kPlus = 0x272B;
  struct Case {
    const char* name;
    std::vector<std::uint16_t> keys;  // on the number field, from 7 MHz
    std::uint16_t logKey;
    int logged;  // QSOs in the file at the end
    int band;    // of the last one
  } cases[] = {
      {"b five times", {kB, kB, kB, kB, kB}, keys::Enter, 1, 1},
      {"Ctrl-F1", {kCtrlF1}, keys::Enter, 1, 1},
      {"Ctrl-F2 five times", {kCtrlF2, kCtrlF2, kCtrlF2, kCtrlF2, kCtrlF2}, kPlus, 1, 1},
      {"b to 14", {kB}, keys::Enter, 2, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoggerRun run({"t"});
    run.logQso("K1ABC", "001");
    run.machine.pushKey(kB);  // 7 MHz
    run.machine.typeText("K1ABC");
    run.machine.pushKey(kSpace);
    run.machine.typeText("002");
    run.machine.pushKeys(c.keys);
    run.machine.pushPause(500);
    std::string shown;
    std::uint8_t attr = 0;
    run.machine.pushAction([&] {
      shown = callShown(run);
      attr = run.attr(12, 23);
    });
    run.machine.pushKey(c.logKey);  // dismisses DUPE, or logs
    run.machine.pushPause(100);
    run.machine.pushKey(c.logKey);  // on the cleared line: nothing
    run.run();
    const bool dupe = c.logged == 1;
    EXPECT_EQ(shown, "K1ABC     ");
    EXPECT_EQ(attr, dupe ? 0x0D : 0x0F) << "the dupe colour while DUPE waits for its key";
    std::vector<QsoRecord> got = run.records("T.bin");
    ASSERT_EQ(got.size(), static_cast<std::size_t>(c.logged));
    EXPECT_EQ(got.back().band, c.band);
    if (dupe) {
      EXPECT_EQ(callShown(run), "          ");
      EXPECT_EQ(numberShown(run), "    ");
    }
  }
}

TEST(EntryLine, KeysTypedAheadOfTheDupeDisplayDoNotDismissIt) {
  LoggerRun run({"t"});
  run.logQso("SP1AA", "1");
  // Call, Space, number, Enter at contest speed: the dupe is found at the Space.
  run.machine.typeText("SP1AA");
  run.machine.pushKey(kSpace);
  run.machine.typeText("50");
  run.machine.pushKey(keys::Enter);
  run.machine.pushPause(500);
  ZumRun* at = &run;
  run.machine.pushAction([at] {
    // Still showing DUPE: nothing typed ahead dismissed it.
    EXPECT_EQ(at->text(12, 23, 10), "SP1AA     ");
    EXPECT_EQ(at->attr(12, 23), 0x0D);
  });
  run.machine.typeText("x");  // seen DUPE: this key dismisses it
  run.logQso("SP2BB", "2");
  run.run();
  std::vector<QsoRecord> got = run.records("T.bin");
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[1].callView(), "SP2BB     ");
  EXPECT_EQ(got[1].rcvdView(), "2   ");
}

TEST(EntryLine, BandAndReportKeysWrapAround) {
  LoggerRun run({"t"});
  // 3.5 MHz -> b x4 -> 28 MHz -> b -> 1.9 MHz; Ctrl-F1 -> 28 MHz; Ctrl-F2 -> 1.9 MHz.
  run.machine.pushKeys({0x3062, 0x3062, 0x3062, 0x3062});
  run.logQso("JA1A", "1");
  run.machine.pushKey(0x3062);
  run.logQso("JA1B", "1");
  run.machine.pushKey(keys::CtrlF1);
  run.logQso("JA1C", "1");
  run.machine.pushKey(0x5F00);
  run.machine.pushKeys({0x1F73});  // s: 59 -> 51
  run.logQso("JA1D", "1");
  run.run();
  std::vector<QsoRecord> got = run.records("T.bin");
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0].band, 5);
  EXPECT_EQ(got[1].band, 0);
  EXPECT_EQ(got[2].band, 5);
  EXPECT_EQ(got[3].band, 0);
  EXPECT_EQ(got[3].rstIndex, 0);
  EXPECT_EQ(got[2].rstIndex, 8);
}

TEST(EntryLine, SerialKeysStepTheCounterNotBelowOne) {
  LoggerRun run({"t"});
  run.machine.pushKeys({keys::CtrlF1 + 0x0200, 0x6000, 0x6000});  // Ctrl-F3 twice at serial 1
  run.logQso("JA1A", "1");
  run.machine.pushKeys({0x6100, 0x6100});
  run.logQso("JA1B", "1");
  run.run();
  std::vector<QsoRecord> got = run.records("T.bin");
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].serial, 1);
  EXPECT_EQ(got[1].serial, 4);
  EXPECT_EQ(run.text(3, 23, 4), "005 ");
}

TEST(EntryLine, MAltZAndF9ChangeNothingOnTheScreen) {
  LoggerRun plain({"t"});
  plain.machine.typeText("JA1ABC");
  plain.run();
  LoggerRun keyed({"t"});
  keyed.machine.typeText("JA1");
  keyed.machine.pushKeys({0x326D, keys::AltZ, 0x4300});
  keyed.machine.typeText("ABC");
  keyed.machine.pushKeys({0x326D, keys::AltZ, 0x4300});
  keyed.run();
  EXPECT_EQ(keyed.machine.video().bytes, plain.machine.video().bytes);
}

TEST(EntryLine, TheManualClockStampsTheContestDateAndFollowsTheSteps) {
  LoggerRun run({"/pc0305", "t"});
  run.machine.pushKeys({keys::CtrlP, keys::CtrlP});
  run.logQso("JA1A", "1");  // 0000 stepped to 0002, leaving the call restamps: 0002
  run.logQso("JA1B", "1");
  run.run();
  std::vector<QsoRecord> got = run.records("T.bin");
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].time, 2);
  EXPECT_EQ(got[0].month, 3);
  EXPECT_EQ(got[0].day, 5);
  EXPECT_EQ(got[1].time, 2);
}

TEST(EntryLine, TheScratchSheetNotesAStationAndHandsItToTheLine) {
  LoggerRun run({"t"});
  HeadlessMachine& m = run.machine;
  m.pushKeys({keys::AltS, keys::Enter});
  m.typeText("14025  JA1ABC  599");  // the field takes no commas
  m.pushKey(keys::Enter);
  m.pushKeys({keys::AltS, keys::GreyDown, keys::Enter, keys::Enter});
  run.run();
  std::vector<QsoRecord> got = run.records("T.bin");
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].callView(), "JA1ABC    ");
  EXPECT_EQ(got[0].rcvdView(), "599 ");
}

// Ctrl-L and Ctrl-J (the line feed of a terminal) bring back the call logged last.
TEST(EntryLine, CtrlLAndCtrlJCopyThePreviousCall) {
  for (const char* key : {"\x0c", "\n"}) {
    LoggerRun run({"t"});
    run.logQso("JA1ABC", "5");
    run.machine.typeText(key);
    run.run();
    EXPECT_EQ(callShown(run), "JA1ABC    ") << int(key[0]);
  }
}

// The sheet's lines stand inside its frame, one row each, and closing it leaves the entry
// screen as it was.
TEST(EntryLine, TheScratchSheetFramesItsLinesAndLeavesTheScreenWhole) {
  LoggerRun plain({"t"});
  plain.machine.typeText("JA1");
  plain.run();

  LoggerRun open({"t"});
  open.machine.typeText("JA1");
  open.machine.pushKeys({keys::AltS, keys::Enter});
  open.machine.typeText("14025 JA1ABC 599");
  open.machine.pushKeys({keys::Enter, keys::AltS});
  open.run();
  EXPECT_EQ(open.text(43, 4, 29), "          New  data          ");
  EXPECT_EQ(open.text(43, 5, 29), " 14025  JA1ABC      599      ");
  EXPECT_EQ(open.attr(43, 5), 0x0F);
  // The bottom frame below the last line.
  EXPECT_EQ(open.machine.video().charAt(42, 6), 0x03);
  EXPECT_EQ(open.machine.video().charAt(73, 6), 0x04);

  for (int noted : {0, 1}) {
    LoggerRun back({"t"});
    back.machine.typeText("JA1");
    if (noted) {
      back.machine.pushKeys({keys::AltS, keys::Enter});
      back.machine.typeText("14025 JA1ABC 599");
      back.machine.pushKey(keys::Enter);
    }
    back.machine.pushKeys({keys::AltS, keys::Esc});
    back.run();
    // The same cells; the call and number fields are drawn afresh in their own colours.
    for (int r = 1; r <= 25; ++r) {
      EXPECT_EQ(back.row(r), plain.row(r)) << noted << " row " << r;
      for (int c = 39; c <= 80; ++c) EXPECT_EQ(back.attr(c, r), plain.attr(c, r)) << noted << " " << c << "," << r;
    }
  }
}

TEST(EntryLine, TheSubScreenShowsItsPageAndAnyKeyRestoresTheScreen) {
  LoggerRun shown({"t"});
  shown.dir.write("ZUM.SUB", "first line\r\nsecond\nthird\n");
  shown.machine.typeText("JA1");
  shown.machine.pushKey(0x0C5F);
  shown.run();
  EXPECT_EQ(shown.text(1, 1, 12), "first line  ");
  EXPECT_EQ(shown.text(1, 3, 6), "third ");
  EXPECT_EQ(shown.row(4), std::string(80, ' '));
  EXPECT_EQ(shown.row(25), std::string(80, ' '));

  LoggerRun plain({"t"});
  plain.machine.typeText("JA1");
  plain.run();
  for (bool withFile : {true, false}) {
    LoggerRun back({"t"});
    if (withFile) back.dir.write("ZUM.SUB", "first line\r\n");
    back.machine.typeText("JA1");
    back.machine.pushKeys({0x0C5F, keys::Enter});
    back.run();
    EXPECT_EQ(back.machine.video().bytes, plain.machine.video().bytes) << withFile;
  }
}

// What the entry line asks of the subsystems around the log.
struct Recorder : Subsystems {
  explicit Recorder(std::vector<std::string>& log, int sendingAnswers = 0) : calls(log), sendingAnswers(sendingAnswers) {}
  std::vector<std::string>& calls;  // kept by the test: the recorder ends with the program
  int sendingAnswers;               // sending() answers true this many times
  void add(std::string s) { calls.push_back(std::move(s)); }
  void sendCwMessage(int bank, int n, const QsoRecord& q) override {
    add("cw " + std::to_string(bank) + "/" + std::to_string(n) + " " + std::string(q.callView()));
  }
  bool sending() override {
    if (sendingAnswers > 0) {
      --sendingAnswers;
      return true;
    }
    return false;
  }
  void renderExchange(const QsoRecord&, bool dupe) override { add(dupe ? "render dupe" : "render"); }
  void stopSending(bool ptt, bool slot) override { add(std::string("stop") + (ptt ? " ptt" : "") + (slot ? " slot" : "")); }
  void recordVoiceMessage(int n, const QsoRecord&) override { add("record " + std::to_string(n)); }
  void editMessage(int n) override { add("edit " + std::to_string(n)); }
  void runEditMode() override { add("edit mode"); }
  void startCqRepeat(const QsoRecord&) override { add("cq"); }
  void drawKeyerStatus() override { add("status"); }
  void startKeyer() override { add("start keyer"); }
  void stopKeyer() override { add("stop keyer"); }
  void startMemoFile() override { add("memo file"); }
  void startPacketTerminal() override { add("packet"); }
};

struct SeamRun : LoggerRun {
  using LoggerRun::LoggerRun;
  std::vector<std::string> calls;
  template <typename R = Recorder>
  void go(int sendingAnswers = 0) {
    runWith([this, sendingAnswers](ZumProgram&) { return std::make_unique<R>(calls, sendingAnswers); });
  }
};

TEST(EntryLine, FunctionKeysTabAndSendAndLogKeysSendTheirMessages) {
  SeamRun run({"t"});
  run.machine.typeText("JA1ABC");
  run.machine.pushKeys({keys::F1, keys::Tab});  // Tab: message 2, then (no call pending) the number field
  run.machine.typeText("5");
  run.machine.pushKeys({keys::Tab, 0x4E2B});  // keypad "+": message 3 and log
  run.machine.pushKey(keys::ShiftF1 + 0x0200);    // Shift-F3 on the call field of a phone QSO
  run.machine.pushKey(kSpace);
  run.machine.pushKey(keys::ShiftF1 + 0x0200);    // and on the number field
  run.go();
  std::vector<std::string> want = {"start keyer", "memo file", "status", "packet", "cw 1/1 JA1ABC    ",
                                   "cw 1/2 JA1ABC    ", "render", "cw 1/2 JA1ABC    ", "cw 1/3 JA1ABC    ",
                                   "record 3", "record 3"};
  EXPECT_EQ(run.calls, want);
  EXPECT_EQ(run.records("T.bin").size(), 1u);
}

struct SuperCheckRecorder : Recorder {
  using Recorder::Recorder;
  void showSuperCheckPartial(const QsoRecord& q) override { add("super check " + std::string(q.callView())); }
};

TEST(EntryLine, CharactersTypedOnAUsKeyboardReachTheirCommands) {
  // A terminal sends characters, not key positions: "^" and "+" arrive with US scan codes.
  SeamRun run({"t"});
  run.machine.typeText("JA1ABC^ 5+");
  run.go<SuperCheckRecorder>();
  std::vector<std::string> want = {"start keyer", "memo file", "status", "packet", "super check JA1ABC    ",
                                   "cw 1/3 JA1ABC    "};
  EXPECT_EQ(run.calls, want);
  EXPECT_EQ(run.records("T.bin").size(), 1u);
}

TEST(EntryLine, EscStopsASendingMessageAndASecondEscOpensTheMenu) {
  SeamRun run({"t"});
  run.machine.typeText("JA1");
  run.machine.pushKey(keys::Esc);
  run.machine.pushKey(keys::Esc);
  run.machine.pushKey(keys::Esc);  // leaves the menu
  run.machine.typeText("X");
  run.go(1);  // the first Esc finds the keyer sending
  std::vector<std::string> want = {"start keyer", "memo file", "status", "packet", "stop ptt slot", "status"};
  EXPECT_EQ(run.calls, want);
  EXPECT_EQ(callShown(run), "JA1X      ");
}

TEST(EntryLine, UpEntersEditModeOnlyWithAQsoInTheLog) {
  SeamRun run({"t"});
  run.machine.pushKey(keys::Up);
  run.logQso("JA1ABC", "1");
  run.machine.pushKey(keys::GreyUp);
  run.go();
  int editModes = 0;
  for (const auto& c : run.calls) editModes += c == "edit mode";
  EXPECT_EQ(editModes, 1);
}

TEST(EntryLine, ATabExchangeStillGoingOutIsSettledBeforeAWindowOpens) {
  SeamRun run({"t"});
  run.machine.typeText("JA1ABC");
  run.machine.pushKeys({keys::Tab, keys::AltZ});
  struct Pending : Recorder {
    using Recorder::Recorder;
    bool callSlotOpen() override { return true; }  // the call has not gone out yet
  };
  run.go<Pending>(1);
  std::vector<std::string> want = {"start keyer", "memo file", "status", "packet", "cw 1/2 JA1ABC    ", "render"};
  EXPECT_EQ(run.calls, want);
}

TEST(EntryLine, CtrlZMakesTheFirstTypedCharacterStopTheCqRepeat) {
  SeamRun run({"t"});
  run.machine.pushKey(keys::CtrlZ);
  run.machine.typeText("JA");
  run.go(5);
  // The stop drops PTT too (on a printer port it is not in the keying register).
  std::vector<std::string> want = {"start keyer", "memo file", "status", "packet", "cq", "stop ptt slot"};
  EXPECT_EQ(run.calls, want);
}

TEST(EntryLine, TabOnADupeSendsMessage8ThenShowsDupeAndClearsTheLine) {
  SeamRun run({"t"});
  run.logQso("JA1ABC", "1");
  run.machine.typeText("JA1ABC");
  run.machine.pushKey(keys::Tab);
  run.machine.pushPause(500);
  run.machine.pushKey(keys::Enter);  // the key the DUPE display waits for
  run.machine.typeText("K");
  run.go();
  std::vector<std::string> want = {"start keyer", "memo file", "status", "packet", "cw 1/8 JA1ABC    ", "render dupe"};
  EXPECT_EQ(run.calls, want);
  EXPECT_EQ(callShown(run), "K         ");  // the line was cleared, the call field goes on
  EXPECT_EQ(run.records("T.bin").size(), 1u);
}

TEST(EntryLine, PaddleCharactersEnterTheCallAndTheErrorSignErases) {
  struct Paddle : Recorder {
    using Recorder::Recorder;
    std::vector<PaddleCapture> captures = {
        {1, 0, 3, 0, 0xFF},                                // A
        {3, 0, 1, 0, 1, 0, 1, 0, 0xFF},                    // B
        {1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0},  // eight dits, not closed: "?"
        {1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 0xFF},        // six dits: the error sign
        {1, 0, 1, 0, 3, 0, 3, 0, 1, 0, 1, 0, 0xFF},        // not in the table: "?"
    };
    bool paddleCaptureOn() override { return true; }
    bool takePaddleCapture(PaddleCapture& out) override {
      if (captures.empty()) return false;
      out = captures.front();
      captures.erase(captures.begin());
      return true;
    }
  };
  SeamRun run({"t"});
  run.go<Paddle>();
  EXPECT_EQ(callShown(run), "AB?       ");
}

}  // namespace
}  // namespace zum::test
