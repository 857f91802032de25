// The log file: opening and loading, appending with its syncs and reopens, torn records,
// the crash-safe rewrite and its recovery, the save copy into the backup folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "../e2e/logger_run.h"
#include "converter_support.h"
#include "harness.h"
#include "logger/log_file.h"
#include "logger/program.h"

namespace zum::test {
namespace {

QsoRecord qso(const std::string& call, int serial) {
  QsoRecord r;
  r.setCall(call);
  r.serial = static_cast<std::uint16_t>(serial);
  r.time = 1234;
  return r;
}

std::string bytesOf(const std::vector<QsoRecord>& rs) { return recordBytes(rs); }

std::string freqBytes(const std::vector<QsoFrequency>& fs) { return frequencyBytes(fs); }

QsoRecord on(QsoRecord r, int band) {
  r.band = static_cast<std::uint8_t>(band);
  return r;
}

struct Rig {
  TempDir dir;
  HeadlessMachine m{{}, dir.path()};
  ScreenLayer ui{m};
  ContestState st;
  QsoLog log;
  LogFile file{m, ui, st, log};
  explicit Rig(const std::string& name = "TEST") { st.logName = name; }
  void open() {
    file.openLogFile();
    file.loadLog();
  }
};

TEST(LogFile, AMissingLogIsCreatedEmpty) {
  Rig r;
  r.open();
  EXPECT_EQ(r.m.text(2, 8, 60).substr(0, 60), sj("このファイルは存在しません。新しくファイルをオープンします。"));
  EXPECT_TRUE(r.dir.exists("TEST.bin"));
  EXPECT_EQ(r.dir.read("TEST.bin"), "");
  EXPECT_TRUE(r.log.empty());
}

TEST(LogFile, AnEmptyLogIsOpenedAsExistingWithoutTheLoadingLine) {
  Rig r;
  r.dir.write("TEST.bin", "");
  r.open();
  std::string exists = sj("このファイルはすでに存在します。データを追加します。");
  EXPECT_EQ(r.m.text(2, 8, static_cast<int>(exists.size())), exists);
  std::string loading = sj("データ読み込み中・・・");
  EXPECT_EQ(r.m.text(1, 9, static_cast<int>(loading.size())), std::string(loading.size(), '\0'));
  EXPECT_TRUE(r.log.empty());
}

TEST(LogFile, ALogIsLoadedInFileOrderWithItsEntries) {
  Rig r;
  r.dir.write("test.BIN", bytesOf({qso("JA1ABC/QRP", 1), qso("W1/JA1ABC", 2), qso("ABCDEFGHIJ", 3)}));
  r.open();
  std::string loading = sj("データ読み込み中・・・");
  EXPECT_EQ(r.m.text(1, 9, static_cast<int>(loading.size())), loading);
  ASSERT_EQ(r.log.size(), 3u);
  EXPECT_EQ(r.log[0].dupeKey.view(), "JA1ABC");
  EXPECT_EQ(r.log[1].dupeKey.view(), "W1/JA1ABC");
  EXPECT_EQ(r.log[2].callText.view(), "ABCDEFGHIJ");
  EXPECT_EQ(r.log[2].qso.serial, 3);
}

TEST(LogFile, ARecordTornByACrashIsLeftOutAndTheNextAppendWritesOverIt) {
  Rig r;
  std::string two = bytesOf({qso("JA1ABC", 1), qso("K1AB", 2)});
  r.dir.write("TEST.bin", two + std::string("\x0b\x1b,\x01JA3", 8));
  r.open();
  EXPECT_EQ(r.log.size(), 2u);
  r.file.appendQso(qso("DL1AA", 3));
  EXPECT_EQ(r.dir.read("TEST.bin"), bytesOf({qso("JA1ABC", 1), qso("K1AB", 2), qso("DL1AA", 3)}));
  EXPECT_EQ(r.log.size(), 3u);
  EXPECT_EQ(r.log.back().callText.view(), "DL1AA");
}

TEST(LogFile, TheFileIsReopenedEveryFlushIntervalQsos) {
  for (int interval : {1, 5}) {
    Rig r;
    r.st.flushInterval = static_cast<std::int16_t>(interval);
    r.open();
    std::vector<QsoRecord> all;
    for (int i = 1; i <= 12; ++i) {
      all.push_back(qso("JA" + std::to_string(i) + "X", i));
      r.file.appendQso(all.back());
      // Every QSO is in the file at once, whatever the interval.
      EXPECT_EQ(r.dir.read("TEST.bin").size(), static_cast<std::size_t>(i) * kQsoRecordSize);
    }
    EXPECT_EQ(r.file.flushReopens(), 12 / interval);
    EXPECT_EQ(r.dir.read("TEST.bin"), bytesOf(all));
  }
}

TEST(LogFile, ARewriteKeepsThePreviousFileAsBakAndWritesTheRecalculatedLog) {
  Rig r;
  std::string before = bytesOf({qso("JA1ABC", 1), qso("K1AB", 2)});
  r.dir.write("TEST.bin", before);
  r.dir.write("TEST.bak", "old backup");
  r.open();
  int recalcs = 0;
  r.file.setRecalculate([&] {
    ++recalcs;
    for (LogEntry& e : r.log) e.qso.points = 3;
  });
  r.file.rewriteLog();
  EXPECT_EQ(recalcs, 1);
  EXPECT_EQ(r.dir.read("TEST.bak"), before);
  QsoRecord a = qso("JA1ABC", 1), b = qso("K1AB", 2);
  a.points = b.points = 3;
  EXPECT_EQ(r.dir.read("TEST.bin"), bytesOf({a, b}));
  EXPECT_FALSE(r.dir.exists("TEST.bin.$$$"));
  // The file stays open at its end: the next append follows the rewritten records.
  r.file.appendQso(qso("DL1AA", 3));
  EXPECT_EQ(r.dir.read("TEST.bin"), bytesOf({a, b, qso("DL1AA", 3)}));
}

TEST(LogFile, ARewriteInterruptedBeforeItsLastRenameIsFinishedAtTheNextStart) {
  // The temporary file is complete (it is synced before the renames), the log renamed away.
  Rig r;
  std::string log = bytesOf({qso("JA1ABC", 1), qso("K1AB", 2)});
  r.dir.write("TEST.bin.$$$", log);
  r.dir.write("TEST.bak", bytesOf({qso("JA1ABC", 1)}));
  r.open();
  EXPECT_EQ(r.log.size(), 2u);
  EXPECT_EQ(r.dir.read("TEST.bin"), log);
  EXPECT_FALSE(r.dir.exists("TEST.bin.$$$"));
}

TEST(LogFile, ATemporaryFileBesideTheLogIsDropped) {
  Rig r;
  std::string log = bytesOf({qso("JA1ABC", 1)});
  r.dir.write("TEST.bin", log);
  r.dir.write("TEST.bin.$$$", "half");
  r.open();
  EXPECT_EQ(r.log.size(), 1u);
  EXPECT_FALSE(r.dir.exists("TEST.bin.$$$"));
  EXPECT_EQ(r.dir.read("TEST.bin"), log);
}

TEST(LogFile, ANameWithAnExtensionNamesTheLogItself) {
  Rig r("CONTEST.LOG");
  r.open();
  EXPECT_TRUE(r.dir.exists("CONTEST.LOG"));
  r.file.appendQso(qso("JA1ABC", 1));
  r.file.rewriteAll(false, false);
  EXPECT_TRUE(r.dir.exists("CONTEST.LOG.bak"));
  EXPECT_EQ(r.dir.read("CONTEST.LOG"), bytesOf({qso("JA1ABC", 1)}));
}

TEST(LogFile, TheSaveCopyGoesToTheBackupFolderWithTheMemoFile) {
  Rig r;
  std::filesystem::create_directory(r.dir / "save");
  r.st.settings.backupDir = (r.dir.path().string() + "/save/").c_str();
  r.open();
  r.dir.write("TEST.mem", std::string(512, 'm'));
  r.file.appendQso(qso("JA1ABC", 1));
  r.file.appendQso(qso("K1AB", 2));
  r.file.copyToBackupDir();
  EXPECT_EQ(r.dir.read("save/TEST.bin"), bytesOf({qso("JA1ABC", 1), qso("K1AB", 2)}));
  EXPECT_EQ(r.dir.read("save/TEST.mem"), std::string(512, 'm'));
  EXPECT_TRUE(r.ui.popups.stack().empty());
  // A second copy replaces the first.
  r.file.appendQso(qso("DL1AA", 3));
  r.file.copyToBackupDir();
  EXPECT_EQ(r.dir.read("save/TEST.bin").size(), 3 * kQsoRecordSize);
  EXPECT_FALSE(r.dir.exists("save/TEST.bin.$$$"));
}

TEST(LogFile, WithoutABackupFolderNoCopyIsMade) {
  Rig r;
  r.open();
  r.file.appendQso(qso("JA1ABC", 1));
  std::string before(reinterpret_cast<const char*>(r.m.video().bytes.data()), r.m.video().bytes.size());
  r.file.copyToBackupDir();
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.m.video().bytes.data()), r.m.video().bytes.size()), before);
}

TEST(LogFile, ABackupFolderThatCannotBeWrittenGivesTheFailureBoxAndTheLogGoesOn) {
  Rig r;
  r.st.settings.backupDir = (r.dir.path().string() + "/missing/").c_str();
  r.open();
  r.file.appendQso(qso("JA1ABC", 1));
  r.m.pushKey(keys::Enter);
  try {
    r.file.copyToBackupDir();
  } catch (const KeysExhausted&) {
  }
  // The box closed after the key, the log is whole and takes the next QSO.
  EXPECT_TRUE(r.ui.popups.stack().empty());
  r.file.appendQso(qso("K1AB", 2));
  EXPECT_EQ(r.dir.read("TEST.bin").size(), 2 * kQsoRecordSize);

  Rig box;
  box.st.settings.backupDir = (box.dir.path().string() + "/missing/").c_str();
  box.open();
  try {
    box.file.copyToBackupDir();
  } catch (const KeysExhausted&) {
  }
  EXPECT_NE(box.m.row(7).find("Error"), std::string::npos);
  std::string msg = sj("ディスクエラーです");
  EXPECT_EQ(box.m.text(21, 9, static_cast<int>(msg.size())), msg);
  EXPECT_EQ(box.m.text(21, 12, 11), "Hit any key");
}

TEST(LogFile, TheFrequenciesFollowTheLogThroughAppendsChangesCutsRewritesAndCopies) {
  Rig r;
  std::filesystem::create_directory(r.dir / "save");
  r.st.settings.backupDir = (r.dir.path().string() + "/save/").c_str();
  r.open();
  EXPECT_EQ(r.dir.read("TEST.frq"), "");
  r.file.appendQso(on(qso("JA1ABC", 1), 3), 140253);
  r.file.appendQso(on(qso("K1AB", 2), 3), 0);
  r.file.appendQso(on(qso("DL1AA", 3), 4), 140300);  // 14 MHz on a 21 MHz QSO: unknown
  r.file.appendQso(on(qso("W1AW", 4), 0), 18255);
  EXPECT_EQ(r.dir.read("TEST.frq"), freqBytes({140253, 0, 0, 18255}));
  EXPECT_EQ(r.log.frequency(0), 140253u);
  EXPECT_EQ(r.log.frequency(2), 0u);

  // A change in place: a new band drops a frequency that is not on it.
  r.log.setBand(0, 4);
  r.file.writeEntry(0);
  EXPECT_EQ(r.dir.read("TEST.frq"), freqBytes({0, 0, 0, 18255}));
  EXPECT_EQ(r.file.readRecord(0).band, 4);
  r.log.replace(3, on(qso("W1AW", 4), 0));  // a changed call keeps the frequency
  r.file.writeEntry(3);
  EXPECT_EQ(r.file.readFrequency(3), 18255u);

  r.file.truncateAt(3);
  EXPECT_EQ(r.dir.read("TEST.frq"), freqBytes({0, 0, 0}));

  // A rewrite: the previous .frq is kept beside the .bak.
  r.log.erase(3);
  r.log.insert(1, on(qso("OH2BH", 9), 5), 280123);
  r.file.rewriteAll(false, false);
  EXPECT_EQ(r.dir.read("TEST.frq"), freqBytes({0, 280123, 0, 0}));
  EXPECT_EQ(r.dir.read("TEST.frq.bak"), freqBytes({0, 0, 0}));
  EXPECT_FALSE(r.dir.exists("TEST.frq.$$$"));
  r.file.appendQso(on(qso("VK2AB", 5), 1), 35251);
  EXPECT_EQ(r.dir.read("TEST.frq"), freqBytes({0, 280123, 0, 0, 35251}));

  r.file.copyToBackupDir();
  EXPECT_EQ(r.dir.read("save/TEST.frq"), freqBytes({0, 280123, 0, 0, 35251}));
  EXPECT_FALSE(r.dir.exists("save/TEST.frq.$$$"));

  // Loaded again, each QSO has its frequency.
  r.file.close();
  Rig again;
  std::filesystem::copy(r.dir.path(), again.dir.path(), std::filesystem::copy_options::overwrite_existing |
                                                           std::filesystem::copy_options::recursive);
  again.open();
  ASSERT_EQ(again.log.size(), 5u);
  EXPECT_EQ(again.log.frequency(1), 280123u);
  EXPECT_EQ(again.log.frequency(4), 35251u);
}

TEST(LogFile, AFrequencyFileOfAnotherLengthIsCutOrPaddedAtStartUp) {
  const std::string log = bytesOf({on(qso("JA1ABC", 1), 3), on(qso("K1AB", 2), 3), on(qso("DL1AA", 3), 3)});
  struct Case {
    const char* what;
    std::optional<std::string> frq;  // none: no .frq
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"missing", std::nullopt, freqBytes({0, 0, 0})},
      {"one short", freqBytes({140001, 140002}), freqBytes({140001, 140002, 0})},
      {"one short and torn", freqBytes({140001, 140002}) + "\x01\x02", freqBytes({140001, 140002, 0})},
      {"one too many", freqBytes({140001, 140002, 140003, 140004}), freqBytes({140001, 140002, 140003})},
      {"matching", freqBytes({140001, 140002, 140003}), freqBytes({140001, 140002, 140003})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig r;
    r.dir.write("TEST.bin", log + "\x0b\x1b");  // a torn record does not count
    if (c.frq) r.dir.write("TEST.frq", *c.frq);
    r.open();
    EXPECT_EQ(r.dir.read("TEST.frq"), c.expected);
    ASSERT_EQ(r.log.size(), 3u);
    EXPECT_EQ(r.log.frequency(1), decodeFrequency(reinterpret_cast<const std::uint8_t*>(c.expected.data()) + 4));
    r.file.appendQso(on(qso("W1AW", 4), 3), 140444);
    EXPECT_EQ(r.dir.read("TEST.frq"), c.expected + freqBytes({140444}));
  }
}

TEST(LogFile, AFrequencyOffItsQsosBandIsLoadedAsUnknown) {
  Rig r;
  r.dir.write("TEST.bin", bytesOf({on(qso("JA1ABC", 1), 3), on(qso("K1AB", 2), 1)}));
  r.dir.write("TEST.frq", freqBytes({210100, 35001}));
  r.open();
  EXPECT_EQ(r.log.frequency(0), 0u);
  EXPECT_EQ(r.log.frequency(1), 35001u);
}

TEST(LogFile, ARewriteCutShortLeavesFrequenciesThatMatchTheLog) {
  // The moments a crash can stop a rewrite of TEST.bin (old: 1 QSO, new: 2) and its .frq.
  const std::string oldLog = bytesOf({on(qso("JA1ABC", 1), 3)}), newLog = oldLog + bytesOf({on(qso("K1AB", 2), 3)});
  const std::string oldFrq = freqBytes({140001}), newFrq = freqBytes({140001, 140002});
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;
    std::string bin, frq;
  };
  const std::vector<Case> cases = {
      {"temporary files being written", {{"TEST.bin", oldLog}, {"TEST.frq", oldFrq}, {"TEST.bin.$$$", newLog}, {"TEST.frq.$$$", "\x01"}}, oldLog, oldFrq},
      {"old log renamed away", {{"TEST.bak", oldLog}, {"TEST.frq", oldFrq}, {"TEST.bin.$$$", newLog}, {"TEST.frq.$$$", newFrq}}, newLog, newFrq},
      {"log in place, frequencies not", {{"TEST.bin", newLog}, {"TEST.frq", oldFrq}, {"TEST.frq.$$$", newFrq}}, newLog, newFrq},
      {"old frequencies renamed away", {{"TEST.bin", newLog}, {"TEST.frq.bak", oldFrq}, {"TEST.frq.$$$", newFrq}}, newLog, newFrq},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig r;
    for (const auto& [name, bytes] : c.files) r.dir.write(name, bytes);
    r.open();
    EXPECT_EQ(r.dir.read("TEST.bin"), c.bin);
    EXPECT_EQ(r.dir.read("TEST.frq"), c.frq);
    EXPECT_FALSE(r.dir.exists("TEST.bin.$$$"));
    EXPECT_FALSE(r.dir.exists("TEST.frq.$$$"));
    if (c.frq == newFrq) {
      EXPECT_EQ(r.dir.read("TEST.frq.bak"), oldFrq);
    }
  }
}

}  // namespace
}  // namespace zum::test
