// Edit mode, memos and super check partial driven through the whole logger: a log of 50
// QSOs in a temporary folder, keys in, then the screen, the log file, the memo file and the
// log in memory checked.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "converter_support.h"
#include "logger/program.h"
#include "logger_run.h"
#include "platform/term/key_decoder.h"
#include "tools/tool_subsystems.h"

namespace zum::test {
namespace {

constexpr std::uint16_t kSpace = 0x3920, kB = 0x3062, kW = 0x1177, kComma = 0x332C, kCaret = 0x0D5E,
                        kCtrlN = 0x310E, kPause = 0;
constexpr std::uint8_t kBand21 = 4, kBand14 = 3;

std::string callOf(int i) {
  static const char* const kPrefixes[] = {"JA1", "JA2", "JA1", "K1", "DL1", "JA3", "W6", "JA1", "G3", "VK2"};
  std::string call = kPrefixes[i % 10];
  call += static_cast<char>('A' + i / 26);
  call += static_cast<char>('A' + i % 26);
  return call;
}

// n QSOs on 21 MHz CW, serials 1..n; points and prefixes are left for the program to work out.
std::string logBytes(int n) {
  std::string out;
  for (int i = 0; i < n; ++i) {
    QsoRecord r;
    r.month = 11;
    r.day = 27;
    r.time = static_cast<std::int16_t>(1000 + i);
    r.setCall(callOf(i));
    r.setRcvdNumber(std::to_string(i + 1));
    r.band = kBand21;
    r.mode = kModeCw;
    r.serial = static_cast<std::uint16_t>(i + 1);
    QsoBytes b = encodeQso(r);
    out.append(reinterpret_cast<const char*>(b.data()), b.size());
  }
  return out;
}

// The frequency of QSO i of logBytes: 21000.0 + i kHz.
QsoFrequency frequencyOf(int i) { return static_cast<QsoFrequency>(210000 + 10 * i); }

std::string logFrequencyBytes(int n) {
  std::vector<QsoFrequency> fs;
  for (int i = 0; i < n; ++i) fs.push_back(frequencyOf(i));
  return frequencyBytes(fs);
}

// One whole-program run on the log LOG in the folder; the program stays for inspection.
struct Session {
  explicit Session(const TempDir& dir) : machine({"LOG"}, dir.path()) {}
  void go() {
    program = std::make_unique<ZumProgram>(machine);
    tools = std::make_unique<ToolSubsystems>(*program);
    program->setSubsystems(*tools);
    try {
      exitCode = machine.runProgram([this] { program->run(); });
    } catch (const KeysExhausted&) {
      keysRanOut = true;
    }
    // The program stays for inspection, but gives up its log as a zum that ends does, so
    // that the next session can open it.
    program->logFile().close();
  }
  std::string text(int col, int row, int len) const { return machine.text(col, row, len); }
  int cursorRow() { return machine.console().cursorScreenRow(); }
  int cursorCol() { return machine.console().cursorScreenCol(); }
  // The serial shown on a log-window row (1..21).
  std::string serialOn(int row) const { return machine.text(3, row + 2, 3); }

  HeadlessMachine machine;
  std::unique_ptr<ZumProgram> program;
  std::unique_ptr<ToolSubsystems> tools;  // ends before the program it holds references into
  int exitCode = -1;
  bool keysRanOut = false;
};

struct EditModeTest : ::testing::Test {
  TempDir dir;

  // The log of n QSOs as the program keeps it: written once, then loaded and saved by a
  // quit, so that its points and prefixes are the program's own.
  void makeLog(int n) {
    copyCountryFile(dir.path());
    dir.write("LOG.bin", logBytes(n));
    dir.write("LOG.frq", logFrequencyBytes(n));
    Session warmup(dir);
    warmup.machine.pushKey(keys::AltX);
    warmup.machine.pushKey(keys::Enter);
    warmup.go();
    ASSERT_EQ(warmup.exitCode, 1);
    std::filesystem::remove(dir / "LOG.bak");
    std::filesystem::remove(dir / "LOG.frq.bak");
  }
  // A run that types `keys` and ends where it waits for the next one.
  // The keys in order; kPause stands for half a second without keys (the operator reads the
  // screen).
  std::unique_ptr<Session> run(const std::vector<std::uint16_t>& keys) {
    auto r = std::make_unique<Session>(dir);
    for (std::uint16_t k : keys) k == kPause ? r->machine.pushPause(500) : r->machine.pushKey(k);
    r->go();
    EXPECT_TRUE(r->keysRanOut);
    return r;
  }

  std::vector<QsoRecord> records(const std::string& name) const {
    std::string bytes = dir.read(name);
    EXPECT_EQ(bytes.size() % kQsoRecordSize, 0u) << name;
    std::vector<QsoRecord> out;
    for (std::size_t i = 0; i + kQsoRecordSize <= bytes.size(); i += kQsoRecordSize)
      out.push_back(decodeQso(reinterpret_cast<const std::uint8_t*>(bytes.data() + i)));
    return out;
  }
  static std::vector<QsoRecord> inMemory(Session& r) {
    std::vector<QsoRecord> out;
    for (const LogEntry& e : r.program->log()) out.push_back(e.qso);
    return out;
  }
  std::vector<QsoFrequency> frequencies() const {
    EXPECT_EQ(dir.read("LOG.frq").size() % kFrequencyRecordSize, 0u);
    return frequenciesIn(dir, "LOG.frq");
  }
  // The files hold the log in memory record for record and frequency for frequency, and
  // the log's computed fields and the score are those of a fresh recalculation.
  void expectFileEqualsLogAndScoreRecalculated(Session& r) {
    std::vector<QsoRecord> disk = records("LOG.bin");
    std::vector<QsoRecord> memory = inMemory(r);
    ASSERT_EQ(disk.size(), memory.size());
    std::vector<QsoFrequency> onDisk = frequencies();
    ASSERT_EQ(onDisk.size(), memory.size());
    for (std::size_t i = 0; i < onDisk.size(); ++i) EXPECT_EQ(onDisk[i], r.program->log().frequency(i)) << "frequency " << i;
    for (std::size_t i = 0; i < disk.size(); ++i) EXPECT_EQ(encodeQso(disk[i]), encodeQso(memory[i])) << "record " << i;
    for (const LogEntry& e : r.program->log()) EXPECT_EQ(e.callText.view(), makeEntry(e.qso).callText.view());
    QsoLog fresh = r.program->log();
    ScoreTables tables(r.program->countries());
    tables.recalculate(fresh);
    for (std::size_t i = 0; i < fresh.size(); ++i) EXPECT_EQ(fresh[i].qso, memory[i]) << "computed fields of " << i;
    const ScoreTables& now = r.program->score().tables();
    EXPECT_EQ(now.totalQsos(), tables.totalQsos());
    EXPECT_EQ(now.totalPoints(), tables.totalPoints());
    EXPECT_EQ(now.totalPrefixes(), tables.totalPrefixes());
    EXPECT_EQ(now.bandQsos(), tables.bandQsos());
  }
  static std::vector<std::uint16_t> repeat(std::uint16_t key, int n) { return std::vector<std::uint16_t>(static_cast<std::size_t>(n), key); }
  static std::vector<std::uint16_t> join(std::initializer_list<std::vector<std::uint16_t>> parts) {
    std::vector<std::uint16_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  }
  static std::vector<std::uint16_t> typed(const std::string& s) {
    std::vector<std::uint16_t> out;
    for (char c : s) out.push_back(keyCodeForChar(static_cast<std::uint8_t>(c)));
    return out;
  }
};

// ---------------------------------------------------------------- browsing

TEST_F(EditModeTest, BrowsingStopsAtTheEdgesAndPagesByTwenty) {
  makeLog(50);
  struct Step {
    std::vector<std::uint16_t> keys;
    std::int64_t selected;
    int row;          // log-window row of the cursor
    const char* top;  // serial shown on row 1
  } steps[] = {
      {{keys::Up}, 49, 20, "031"},
      {{keys::Up, keys::Down}, 49, 20, "031"},  // Down on the last QSO
      {join({{keys::Up}, repeat(keys::Up, 19)}), 30, 1, "031"},
      {join({{keys::Up}, repeat(keys::GreyUp, 19), {keys::CtrlP}}), 29, 1, "030"},  // scrolls
      {join({{keys::Up}, repeat(keys::Up, 20), repeat(kCtrlN, 19), {keys::Down}}), 49, 20, "031"},
      {{keys::Up, keys::Home}, 0, 1, "001"},
      {{keys::Up, keys::Home, keys::Up}, 0, 1, "001"},  // Up on the first QSO
      {{keys::Up, keys::Home, keys::PageDown}, 20, 1, "021"},
      {{keys::Up, keys::Home, keys::PageDown, keys::GreyPageDown}, 30, 1, "031"},  // the last page
      {{keys::Up, keys::Home, keys::PageDown, keys::PageDown, keys::PageDown}, 30, 1, "031"},
      {{keys::Up, keys::PageUp}, 29, 20, "011"},
      {{keys::Up, keys::PageUp, keys::GreyPageUp}, 19, 20, "001"},
      {{keys::Up, keys::PageUp, keys::PageUp, keys::PageUp}, 19, 20, "001"},
      {{keys::Up, keys::Up, keys::PageUp}, 28, 19, "011"},
  };
  for (const Step& s : steps) {
    auto r = run(s.keys);
    SCOPED_TRACE(testing::Message() << "after " << s.keys.size() << " keys, expecting " << s.selected);
    EXPECT_EQ(r->tools->tools().editMode().selected(), s.selected);
    EXPECT_EQ(r->program->state().entryRow, s.row);
    EXPECT_EQ(r->serialOn(1), s.top);
    EXPECT_EQ(r->serialOn(s.row), SerialText(static_cast<int>(s.selected) + 1).substr(0, 3));
    EXPECT_EQ(r->cursorRow(), s.row + 2);
    EXPECT_EQ(r->cursorCol(), 12);
    EXPECT_TRUE(r->machine.cursorVisible());
  }
}

TEST_F(EditModeTest, HomeAndPagesDoNothingOnAShortLog) {
  makeLog(20);
  for (std::uint16_t key : {keys::Home, keys::PageUp, keys::PageDown}) {
    auto r = run({keys::Up, keys::Up, key});
    EXPECT_EQ(r->tools->tools().editMode().selected(), 18);
    EXPECT_EQ(r->program->state().entryRow, 19);
    EXPECT_EQ(r->serialOn(1), "001");
  }
}

TEST_F(EditModeTest, EscLeavesWithTheLastQsosAndTheEntryLine) {
  makeLog(50);
  auto r = run({keys::Up, keys::Home, keys::Esc});
  EXPECT_FALSE(r->program->state().editMode);
  EXPECT_EQ(r->program->state().entryRow, 21);
  EXPECT_EQ(r->serialOn(1), "031");
  EXPECT_EQ(r->serialOn(20), "050");
  EXPECT_EQ(r->serialOn(21), "051");  // the QSO in hand goes on
  EXPECT_EQ(r->cursorRow(), 23);
}

// ---------------------------------------------------------------- change

TEST_F(EditModeTest, ChangeWritesTheQsoAndRecalculates) {
  makeLog(50);
  const std::vector<QsoRecord> before = records("LOG.bin");
  ASSERT_EQ(before[8].newPrefixView(), "G3");  // QSO 9, G3AI, is the first G3
  ASSERT_EQ(before[18].isNewPrefix, 0);
  // QSO 9 becomes K1ZZZ: the next G3 QSO (QSO 19) now brings the new prefix.
  auto r = run(join({{keys::Up, keys::Home}, repeat(keys::Down, 8), {keys::Enter, kW}, typed("K1ZZZ"), {keys::Enter}}));
  std::vector<QsoRecord> after = records("LOG.bin");
  ASSERT_EQ(after.size(), 50u);
  EXPECT_EQ(after[8].callView(), "K1ZZZ     ");
  EXPECT_EQ(after[8].isNewPrefix, 0);
  EXPECT_EQ(after[18].isNewPrefix, 1);
  EXPECT_EQ(after[18].newPrefixView(), "G3");
  for (std::size_t i = 0; i < 50; ++i) {
    if (i != 8) {
      EXPECT_EQ(after[i].callView(), before[i].callView());
    }
  }
  EXPECT_EQ(r->program->log()[8].callText.view(), "K1ZZZ");
  expectFileEqualsLogAndScoreRecalculated(*r);
  // The row is drawn normally again, the cursor back on the call.
  EXPECT_EQ(r->text(12, 11, 10), "K1ZZZ     ");
  EXPECT_EQ(r->machine.video().attrAt(12, 11), 0x0F);
  EXPECT_EQ(r->cursorRow(), 11);
  EXPECT_FALSE(dir.exists("LOG.bak"));  // a change is written in place
  EXPECT_EQ(frequencies()[8], frequencyOf(8));  // the same QSO, the same frequency

  // The band key on a logged QSO: its 21 MHz frequency no longer applies.
  auto moved = run(join({{keys::Up, keys::Home}, repeat(keys::Down, 8), {keys::Enter, kB, keys::Enter}}));
  EXPECT_EQ(records("LOG.bin")[8].band, kBand21 + 1);
  std::vector<QsoFrequency> f = frequencies();
  EXPECT_EQ(f[8], 0u);
  EXPECT_EQ(f[7], frequencyOf(7));
  EXPECT_EQ(f[9], frequencyOf(9));
  expectFileEqualsLogAndScoreRecalculated(*moved);
}

TEST_F(EditModeTest, ChangeHighlightsTheRowAndEnterUnchangedWritesNothing) {
  makeLog(50);
  auto waiting = run({keys::Up, keys::Enter});
  for (int col = 2; col <= 36; ++col) EXPECT_EQ(waiting->machine.video().attrAt(col, 22) & 0xF0, 0x40) << col;
  EXPECT_TRUE(waiting->machine.video().attrAt(12, 22) == 0x4F);

  const std::string file = dir.read("LOG.bin");
  auto r = run({keys::Up, keys::Enter, keys::Enter});
  EXPECT_EQ(dir.read("LOG.bin"), file);
  RowCells expected = layoutRow(records("LOG.bin")[49], false);
  EXPECT_EQ(r->text(2, 22, 35), expected.text);
}

TEST_F(EditModeTest, ChangeToADupeIsRefusedAndEscRestoresTheRow) {
  makeLog(50);
  const std::string file = dir.read("LOG.bin");
  const std::vector<std::uint16_t> toDupe = join({{keys::Up, keys::Enter, kW}, typed(callOf(10)), {keys::Enter}});
  auto atDupe = run(toDupe);
  // The dupe waits for a key with the call in the dupe colour of edit mode.
  EXPECT_EQ(atDupe->text(12, 22, 10), callOf(10) + std::string(10 - callOf(10).size(), ' '));
  EXPECT_EQ(atDupe->machine.video().attrAt(12, 22), 0x4D);
  EXPECT_EQ(dir.read("LOG.bin"), file);

  auto r = run(join({toDupe, {kPause, kSpace}, typed("XX"), {keys::Esc}}));
  EXPECT_EQ(dir.read("LOG.bin"), file);
  EXPECT_EQ(r->program->log()[49].callText.view(), callOf(49));
  const RowCells expected = layoutRow(records("LOG.bin")[49], false);
  for (int i = 0; i < 35; ++i) {
    EXPECT_EQ(r->machine.video().charAt(2 + i, 22), static_cast<std::uint8_t>(expected.text[static_cast<std::size_t>(i)])) << i;
    EXPECT_EQ(r->machine.video().attrAt(2 + i, 22), expected.attr[static_cast<std::size_t>(i)]) << i;
  }
  EXPECT_TRUE(r->program->state().editMode);  // still browsing
  expectFileEqualsLogAndScoreRecalculated(*r);
}

TEST_F(EditModeTest, AfterAChangeTheEntryLineStillRefusesADupeOfTheEditedQso) {
  struct Case {
    const char* name;
    std::vector<std::uint16_t> change;  // on QSO 50, from the call field of its row
    std::string call;                   // QSO 50's call afterwards
  };
  const Case cases[] = {
      {"number changed", join({{kSpace, kW}, typed("599")}), callOf(49)},
      {"call changed", join({{kW}, typed("K1ZZZ")}), "K1ZZZ"},
      {"memo changed", join({{keys::AltN}, typed("OP TARO"), {keys::Enter}}), callOf(49)},
  };
  for (const Case& c : cases) {
    makeLog(50);
    const std::vector<QsoRecord> before = records("LOG.bin");
    // Change QSO 50, leave edit mode, then log its call again on the same band.
    auto r = run(join({{keys::Up, keys::Enter}, c.change, {keys::Enter, keys::Esc}, typed(c.call), {kSpace},
                       typed("7"), {keys::Enter}}));
    EXPECT_EQ(records("LOG.bin").size(), 50u) << c.name;
    // The DUPE display waits for its key, the call in the dupe colour on the entry line.
    EXPECT_EQ(r->text(12, 23, 10), c.call + std::string(10 - c.call.size(), ' ')) << c.name;
    EXPECT_EQ(r->machine.video().attrAt(12, 23), 0x0D) << c.name;
    // The change itself reached QSO 50 in the file (a memo as its memo number).
    EXPECT_NE(encodeQso(records("LOG.bin")[49]), encodeQso(before[49])) << c.name;
  }
}

// ---------------------------------------------------------------- insert

TEST_F(EditModeTest, InsertBeforeTheFirstQsoMakesItTheFirstInTheFile) {
  makeLog(50);
  const std::string old = dir.read("LOG.bin");
  auto r = run(join({{keys::Up, keys::Home, keys::Insert}, typed("OH2BH"), {kSpace}, typed("77"), {keys::Enter}}));
  std::vector<QsoRecord> after = records("LOG.bin");
  ASSERT_EQ(after.size(), 51u);
  EXPECT_EQ(after[0].callView(), "OH2BH     ");
  EXPECT_EQ(after[0].rcvdView(), "77  ");
  EXPECT_EQ(after[0].serial, 1);  // the selected QSO's serial, time, band and report
  EXPECT_EQ(after[0].time, 1000);
  EXPECT_EQ(after[0].band, kBand21);
  EXPECT_EQ(after[1].callView().substr(0, 5), callOf(0));
  EXPECT_EQ(dir.read("LOG.bak"), old);
  expectFileEqualsLogAndScoreRecalculated(*r);
  // The inserted QSO's frequency is unknown; every other keeps its own.
  std::vector<QsoFrequency> f = frequencies();
  EXPECT_EQ(f[0], 0u);
  EXPECT_EQ(f[1], frequencyOf(0));
  EXPECT_EQ(f[50], frequencyOf(49));
  EXPECT_EQ(dir.read("LOG.frq.bak"), logFrequencyBytes(50));
  EXPECT_EQ(r->text(12, 3, 5), "OH2BH");
  EXPECT_EQ(r->text(12, 4, 5), callOf(0));
  EXPECT_EQ(r->tools->tools().editMode().selected(), 0);
}

TEST_F(EditModeTest, EscOnAnInsertPutsTheRowsBack) {
  makeLog(50);
  const std::string file = dir.read("LOG.bin");
  auto before = run({keys::Up, keys::Up, keys::Up});
  auto r = run(join({{keys::Up, keys::Up, keys::Up, keys::Insert}, typed("OH2BH"), {keys::Esc}}));
  EXPECT_EQ(dir.read("LOG.bin"), file);
  EXPECT_EQ(r->program->log().size(), 50u);
  for (int row = 3; row <= 22; ++row) EXPECT_EQ(r->machine.text(2, row, 35), before->machine.text(2, row, 35)) << row;
}

// ---------------------------------------------------------------- delete

TEST_F(EditModeTest, DeleteFirstMiddleAndLast) {
  makeLog(50);
  const std::string original = dir.read("LOG.bin");
  struct Case {
    const char* name;
    std::vector<std::uint16_t> keys;
    int deleted;              // 0-based
    std::int64_t selected;    // afterwards
    int row;
  } cases[] = {
      {"first", {keys::Up, keys::Home, keys::Delete, keys::Enter}, 0, 0, 2},
      {"middle", join({{keys::Up}, repeat(keys::Up, 5), {keys::CtrlY, keys::Enter}}), 44, 43, 15},
      {"last", {keys::Up, keys::GreyDelete, keys::Enter}, 49, 48, 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dir.write("LOG.bin", original);
    dir.write("LOG.frq", logFrequencyBytes(50));
    std::filesystem::remove(dir / "LOG.bak");
    auto r = run(c.keys);
    std::vector<QsoRecord> after = records("LOG.bin");
    ASSERT_EQ(after.size(), 49u);
    std::vector<std::string> calls;
    for (const auto& q : after) calls.emplace_back(q.callView().substr(0, q.callView().find(' ')));
    std::vector<std::string> expected;
    for (int i = 0; i < 50; ++i) {
      if (i != c.deleted) expected.push_back(callOf(i));
    }
    EXPECT_EQ(calls, expected);
    // The serials stay as they were: the QSOs are numbered by position in the file only.
    EXPECT_EQ(after[0].serial, c.deleted == 0 ? 2 : 1);
    expectFileEqualsLogAndScoreRecalculated(*r);
    std::vector<QsoFrequency> f = frequencies();
    for (int i = 0, at = 0; i < 50; ++i) {
      if (i != c.deleted) {
        EXPECT_EQ(f[static_cast<std::size_t>(at++)], frequencyOf(i)) << i;
      }
    }
    EXPECT_EQ(r->tools->tools().editMode().selected(), c.selected);
    EXPECT_EQ(r->program->state().entryRow, c.row);
    EXPECT_EQ(r->serialOn(c.row), SerialText(static_cast<int>(c.selected) + (c.deleted == 0 ? 2 : 1)).substr(0, 3));
    EXPECT_TRUE(r->program->state().editMode);
  }
}

TEST_F(EditModeTest, DeleteAsksFirstAndEscKeepsTheQso) {
  makeLog(50);
  const std::string file = dir.read("LOG.bin");
  auto browsing = run({keys::Up});
  auto asking = run({keys::Up, keys::Delete});
  const std::string question = sj("ＱＳＯを削除します。よろしいですか？");
  // Row 20: the box stands from row 20 - 8 + 3 = 15 to 21, its interior from column 4, row 16.
  EXPECT_EQ(asking->text(5, 17, static_cast<int>(question.size())), question);
  EXPECT_EQ(asking->text(13, 19, 17), "Hit ESC to cancel");
  EXPECT_EQ(asking->machine.video().attrAt(3, 15), 4);
  auto r = run({keys::Up, keys::Delete, keys::Esc});
  EXPECT_EQ(dir.read("LOG.bin"), file);
  EXPECT_EQ(r->program->log().size(), 50u);
  for (int row = 15; row <= 21; ++row) EXPECT_EQ(r->text(3, row, 41), browsing->text(3, row, 41)) << row;
}

TEST_F(EditModeTest, DeletingTheOnlyQsoLeavesEditModeWithAnEmptyLog) {
  makeLog(1);
  auto r = run({keys::Up, keys::Delete, keys::Enter});
  EXPECT_EQ(dir.read("LOG.bin").size(), 0u);
  EXPECT_TRUE(r->program->log().empty());
  EXPECT_FALSE(r->program->state().editMode);
  EXPECT_EQ(r->program->state().entryRow, 21);
  EXPECT_EQ(r->text(2, 22, 35), std::string(35, ' '));
  EXPECT_EQ(r->program->score().tables().totalQsos(), 0);
  // Up on the empty log does not enter edit mode again.
  auto again = run({keys::Up});
  EXPECT_FALSE(again->program->state().editMode);
}

// ---------------------------------------------------------------- band change

TEST_F(EditModeTest, BandChangeFromQso30On) {
  makeLog(50);
  const std::string old = dir.read("LOG.bin");
  const std::vector<QsoRecord> before = records("LOG.bin");
  // Up 20 times from the last QSO stands on QSO 30 (index 29) at row 1; menu item 4 is 14 MHz.
  auto r = run(join({{keys::Up}, repeat(keys::Up, 20), {kB, keys::Down, keys::Down, keys::Down, keys::Enter}}));
  std::vector<QsoRecord> after = records("LOG.bin");
  ASSERT_EQ(after.size(), 50u);
  std::vector<QsoFrequency> f = frequencies();
  for (std::size_t i = 0; i < 50; ++i) {
    EXPECT_EQ(after[i].band, i < 29 ? kBand21 : kBand14) << i;
    EXPECT_EQ(after[i].callView(), before[i].callView());
    // A 21 MHz frequency does not belong to a QSO moved to 14 MHz.
    EXPECT_EQ(f[i], i < 29 ? frequencyOf(static_cast<int>(i)) : 0u) << i;
  }
  EXPECT_EQ(dir.read("LOG.bak"), old);
  expectFileEqualsLogAndScoreRecalculated(*r);
  for (int row = 1; row <= 20; ++row) {
    EXPECT_EQ(r->text(31, row + 2, 4), "14  ") << row;
    EXPECT_EQ(r->machine.video().attrAt(31, row + 2), 0x0F);
  }
}

TEST_F(EditModeTest, BandChangeShowsTheBoxAndTheMenuAndEscChangesNothing) {
  makeLog(50);
  const std::string file = dir.read("LOG.bin");
  auto asking = run({keys::Up, kB});
  const std::string question = sj("以下のＱＳＯのバンドを変更します");
  EXPECT_EQ(asking->text(5, 17, static_cast<int>(question.size())), question);
  EXPECT_EQ(asking->text(38, 5, 11), "    1.9    ");
  EXPECT_EQ(asking->text(38, 8, 11), "    14     ");
  auto r = run({keys::Up, kB, keys::Esc});
  EXPECT_EQ(dir.read("LOG.bin"), file);
  EXPECT_FALSE(dir.exists("LOG.bak"));
  EXPECT_TRUE(r->program->state().editMode);
}

TEST_F(EditModeTest, TheDupeCheckFollowsEveryChangeOfTheLogInTheSameRun) {
  // Each change of the log, then calls typed on the entry line of the same run: a dupe is
  // refused (DUPE, the line cleared), any other call is logged. The log holds JA1AA, JA2AB,
  // JA1AC, K1AD and DL1AE on 21 MHz; the QSO in hand is on 21 MHz.
  constexpr std::uint16_t kCtrlF1 = 0x5E00, kCtrlF2 = 0x5F00;
  struct Probe {
    const char* call;
    int band;  // kBand21 or kBand14
    bool dupe;
  };
  struct Case {
    const char* name;
    std::vector<std::uint16_t> change;
    std::vector<Probe> probes;
  };
  const Case cases[] = {
      {"change", join({{keys::Up, keys::Enter, kW}, typed("ZZ9ZZ"), {keys::Enter, keys::Esc}}),
       {{"ZZ9ZZ", kBand21, true}, {"DL1AE", kBand21, false}}},
      {"insert", join({{keys::Up, keys::Up, keys::Insert}, typed("YY9YY"), {kSpace}, typed("7"), {keys::Enter, keys::Esc}}),
       {{"YY9YY", kBand21, true}, {"K1AD", kBand21, true}}},
      {"delete", {keys::Up, keys::Up, keys::Delete, keys::Enter, keys::Esc},
       {{"K1AD", kBand21, false}, {"DL1AE", kBand21, true}}},
      {"band move", {keys::Up, keys::Up, kB, keys::Down, keys::Down, keys::Down, keys::Enter, keys::Esc},
       {{"K1AD", kBand14, true}, {"DL1AE", kBand14, true}, {"K1AD", kBand21, false}, {"JA1AC", kBand21, true}}},
      {"rewrite", {keys::AltB}, {{"JA1AA", kBand21, true}, {"XX9XX", kBand21, false}, {"XX9XX", kBand21, true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    makeLog(5);
    const std::size_t before = records("LOG.bin").size();
    std::vector<std::uint16_t> keys = c.change;
    std::size_t logged = 0;
    int band = kBand21;
    for (const Probe& p : c.probes) {
      for (; band > p.band; --band) keys.push_back(kCtrlF1);
      for (; band < p.band; ++band) keys.push_back(kCtrlF2);
      keys = join({keys, typed(p.call), {kSpace}, typed("9"), {keys::Enter, kPause, keys::Enter}});
      logged += p.dupe ? 0 : 1;
    }
    auto r = run(keys);
    const std::vector<QsoRecord> log = records("LOG.bin");
    const std::size_t changed = before + (c.name == std::string("insert") ? 1 : 0) - (c.name == std::string("delete") ? 1 : 0);
    ASSERT_EQ(log.size(), changed + logged);
    for (std::size_t i = changed; i < log.size(); ++i) EXPECT_EQ(log[i].rcvdView(), "9   ") << i;
    std::remove((dir / "LOG.bin").c_str());
    std::remove((dir / "LOG.frq").c_str());
  }
}

// ---------------------------------------------------------------- memo

TEST_F(EditModeTest, MemoOfTheQsoInHandAndOfALoggedQso) {
  makeLog(3);
  // On the entry line: a memo for the next QSO, then the QSO is logged.
  auto r1 = run(join({{keys::AltN}, typed("OP TARO"), {keys::Enter}, typed("JA9XYZ"), {kSpace}, typed("5"), {keys::Enter}}));
  ASSERT_EQ(dir.read("LOG.mem").size(), kMemoRecordSize);
  std::vector<QsoRecord> log = records("LOG.bin");
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[3].memo, 1);
  r1.reset();

  // In edit mode: the memo of the last QSO changed while the QSO is changed.
  auto r2 = run(join({{keys::Up, keys::Enter, keys::AltN, keys::Delete, keys::Delete, keys::Delete}, typed("NAME"),
                      {keys::Enter, keys::Enter}}));
  std::string mem = dir.read("LOG.mem");
  ASSERT_EQ(mem.size(), 2 * kMemoRecordSize);  // grew by one record, the old one stays
  EXPECT_EQ(mem.substr(1, 7), "OP TARO");
  EXPECT_EQ(mem.substr(kMemoRecordSize + 1, static_cast<unsigned char>(mem[kMemoRecordSize])), "NAMETARO");
  EXPECT_EQ(records("LOG.bin")[3].memo, 2);
  expectFileEqualsLogAndScoreRecalculated(*r2);
  r2.reset();

  // Unchanged text with Enter, and Esc, append nothing.
  auto r3 = run({keys::Up, keys::Enter, keys::AltN, keys::Enter, keys::AltN, keys::Esc, keys::Enter});
  EXPECT_EQ(dir.read("LOG.mem").size(), 2 * kMemoRecordSize);
  EXPECT_EQ(records("LOG.bin")[3].memo, 2);
  r3.reset();

  // The main menu's memo item edits the memo of the QSO in hand.
  auto r4 = run(join({{kComma, keys::Down, keys::Down, keys::Down, keys::Enter}, typed("QRP"), {keys::Enter}}));
  EXPECT_EQ(r4->program->state().current.memo, 3);
  EXPECT_EQ(dir.read("LOG.mem").size(), 3 * kMemoRecordSize);
}

TEST_F(EditModeTest, ResetMemosClearsEveryMemoNumberAndKeepsTheBackup) {
  makeLog(2);
  run(join({{keys::AltN}, typed("A"), {keys::Enter}, typed("JA9XYZ"), {kSpace}, typed("5"), {keys::Enter},
            {keys::AltN}, typed("B"), {keys::Enter}, typed("K9XYZ"), {kSpace}, typed("6"), {keys::Enter}}));
  std::vector<QsoRecord> withMemos = records("LOG.bin");
  ASSERT_EQ(withMemos.size(), 4u);
  EXPECT_EQ(withMemos[2].memo, 1);
  EXPECT_EQ(withMemos[3].memo, 2);
  const std::string old = dir.read("LOG.bin");

  // The main menu's fifth item, with a memo on the QSO in hand as well.
  auto r = run(join({{keys::AltN}, typed("C"), {keys::Enter, kComma, keys::Down, keys::Down, keys::Down, keys::Down, keys::Enter}}));
  EXPECT_EQ(dir.read("LOG.mem").size(), 0u);
  for (const QsoRecord& q : records("LOG.bin")) EXPECT_EQ(q.memo, 0);
  for (const LogEntry& e : r->program->log()) EXPECT_EQ(e.qso.memo, 0);
  EXPECT_EQ(r->program->state().current.memo, 0);
  EXPECT_EQ(dir.read("LOG.bak"), old);
  EXPECT_EQ(r->tools->tools().memo().memoCount(), 0);
}

TEST_F(EditModeTest, MemoNumberBeyondTheMemoFileGivesTheMessage) {
  makeLog(2);
  std::string bytes = dir.read("LOG.bin");
  bytes[35 + 32] = 5;  // QSO 2 points at memo 5; the memo file has none
  dir.write("LOG.bin", bytes);
  auto r = run({keys::Up, keys::Enter, keys::AltN});
  const std::string msg = sj("メモデータがおかしいです。メモを初期化してください。");
  EXPECT_EQ(r->text(4, 9, static_cast<int>(msg.size())), msg);
  auto after = run({keys::Up, keys::Enter, keys::AltN, keys::Enter, keys::Enter});
  EXPECT_EQ(records("LOG.bin")[1].memo, 5);
  EXPECT_EQ(dir.read("LOG.mem").size(), 0u);
}

// ---------------------------------------------------------------- super check partial

TEST_F(EditModeTest, TheSuperCheckFileIsReadWhenItIsFirstUsedNotAtTheStart) {
  // The entry line opens without the file; it is read when a list first needs it.
  makeLog(1);
  Session r(dir);
  r.machine.pushAction([&] { dir.write("ZUM.SPC", "JA1ZA\r\nJA1ZB\r\n"); });
  for (std::uint16_t k : join({typed("1Z"), {kCaret}})) r.machine.pushKey(k);
  r.go();
  EXPECT_TRUE(r.keysRanOut);
  EXPECT_EQ(r.text(33, 12, 5), "JA1ZA");
  EXPECT_EQ(r.text(33, 13, 5), "JA1ZB");
}

TEST_F(EditModeTest, SuperCheckThroughTheProgram) {
  makeLog(3);
  std::string spc = "; calls\r\n";
  for (int i = 0; i < 20; ++i) spc += "JA1Z" + std::string(1, static_cast<char>('A' + i)) + "\r\n";
  spc += "DL1ZZ\r\n";
  dir.write("ZUM.SPC", spc);

  // The pop-up for the call typed so far, on each of its keys.
  for (std::uint16_t key : {kCaret, keys::AltU, keys::CtrlF10, keys::PageDown}) {
    auto popup = run(join({typed("1Z"), {key}}));
    EXPECT_EQ(popup->text(33, 12, 5), "JA1ZA") << key;
    EXPECT_EQ(popup->text(48, 12, 5), "JA1ZM");
    EXPECT_EQ(popup->text(48, 20, 5), "DL1ZZ");
    EXPECT_EQ(popup->text(33, 24, 11), "Hit any key");
  }

  // SuperCheck2 follows the call field as it is typed.
  auto window = run(join({{keys::AltPageDown}, typed("DL")}));
  EXPECT_TRUE(window->tools->superCheck2Open());
  EXPECT_EQ(window->text(5, 4, 5), "DL1ZZ");
  EXPECT_EQ(window->text(5, 5, 5), "     ");
  auto typing = run(join({{keys::AltE}, typed("JA1")}));
  EXPECT_EQ(typing->text(5, 4, 5), "JA1ZA");
  EXPECT_EQ(typing->text(5, 19, 5), "JA1ZP");  // the 16th match is the last shown

  // Edit mode closes it (the log window shows whole rows) and opens it again afterwards.
  auto editing = run(join({{keys::AltE}, typed("JA1"), {keys::Up}}));
  EXPECT_TRUE(editing->program->state().editMode);
  EXPECT_FALSE(editing->tools->superCheck2Open());
  EXPECT_EQ(editing->serialOn(20), "003");
  EXPECT_EQ(editing->text(3, 3, 24), std::string(24, ' '));
  auto back = run(join({{keys::AltE}, typed("JA1"), {keys::Up, keys::Esc}}));
  EXPECT_TRUE(back->tools->superCheck2Open());
  EXPECT_EQ(back->text(9, 3, 11), "SuperCheck2");

  // Alt-E again closes it and the log window is drawn again beneath.
  auto closed = run(join({{keys::AltE}, typed("JA1"), {keys::AltE}}));
  EXPECT_FALSE(closed->tools->superCheck2Open());
  EXPECT_EQ(closed->serialOn(20), "003");
  EXPECT_EQ(closed->text(9, 3, 11), std::string(11, ' '));
}

}  // namespace
}  // namespace zum::test
