// Memos: the memo file, the editor box, the bad memo number and the reset.
#include "tools/memo.h"

#include <gtest/gtest.h>

#include "harness.h"
#include "logger/program.h"

namespace zum::test {
namespace {

struct MemoFixture : ::testing::Test {
  TempDir dir;
  HeadlessMachine m{{}, dir.path()};
  ScreenLayer ui{m};
  Memo memo{ui.screen, ui.keyboard, ui.editors, ui.popups, m.files()};
  void SetUp() override { ui.screen.InitVideo(); }

  std::string file() const { return dir.read("LOG.mem"); }
  std::string recordText(int n) const {
    std::string f = file();
    auto at = static_cast<std::size_t>(n - 1) * kMemoRecordSize;
    return f.substr(at + 1, static_cast<unsigned char>(f[at]));
  }
  static std::string records(std::initializer_list<std::string> texts) {
    std::string s;
    for (const auto& t : texts) {
      MemoBytes b = encodeMemo(t);
      s.append(reinterpret_cast<const char*>(b.data()), b.size());
    }
    return s;
  }
};

TEST_F(MemoFixture, MissingFileIsCreatedEmptyAndAnExistingOneIsCounted) {
  memo.OpenMemoFile("LOG.mem");
  EXPECT_TRUE(dir.exists("LOG.mem"));
  EXPECT_EQ(file().size(), 0u);
  EXPECT_EQ(memo.memoCount(), 0);
  dir.write("LOG.mem", records({"A", "B", "C"}));
  memo.OpenMemoFile("LOG.mem");
  EXPECT_EQ(memo.memoCount(), 3);
}

TEST_F(MemoFixture, NewMemoIsAppendedAndTheQsoPointsAtIt) {
  dir.write("LOG.mem", records({"FIRST", "SECOND"}));
  memo.OpenMemoFile("LOG.mem");
  QsoRecord q;
  m.typeText("NAME TARO\r");
  EXPECT_TRUE(memo.EditMemo(q));
  EXPECT_EQ(q.memo, 3);
  EXPECT_EQ(memo.memoCount(), 3);
  ASSERT_EQ(file().size(), 3 * kMemoRecordSize);
  EXPECT_EQ(recordText(3), "NAME TARO");
  EXPECT_EQ(file().substr(2 * kMemoRecordSize + 10), std::string(246, '\0'));  // the rest of the record
  EXPECT_TRUE(ui.popups.stack().empty());
}

TEST_F(MemoFixture, BoxShowsTheOldTextAndAChangeAppendsWhileTheOldRecordStays) {
  dir.write("LOG.mem", records({"OP JIRO"}));
  memo.OpenMemoFile("LOG.mem");
  QsoRecord q;
  q.memo = 1;
  m.typeText("X");
  EXPECT_THROW(memo.EditMemo(q), KeysExhausted);  // look at the box while the editor waits
  EXPECT_EQ(m.text(2 + (76 - 4) / 2 + 1, 8, 4), "Memo");  // centred on the top edge
  EXPECT_EQ(m.text(4, 9, 8), "XOP JIRO");
  EXPECT_EQ(m.video().attrAt(3, 8), 4);
  ui.popups.stack().Clear();

  q.memo = 1;
  m.pushKey(keys::Delete);
  m.typeText("\r");
  EXPECT_TRUE(memo.EditMemo(q));
  EXPECT_EQ(q.memo, 2);
  ASSERT_EQ(file().size(), 2 * kMemoRecordSize);
  EXPECT_EQ(recordText(1), "OP JIRO");
  EXPECT_EQ(recordText(2), "P JIRO");
}

TEST_F(MemoFixture, UnchangedTextAndEscAppendNothing) {
  dir.write("LOG.mem", records({"OP JIRO"}));
  memo.OpenMemoFile("LOG.mem");
  const std::string before = file();
  QsoRecord q;
  q.memo = 1;
  m.typeText("\r");
  EXPECT_FALSE(memo.EditMemo(q));
  m.typeText("ABC");
  m.pushKey(keys::Esc);
  EXPECT_FALSE(memo.EditMemo(q));
  QsoRecord none;
  m.pushKey(keys::Esc);
  EXPECT_FALSE(memo.EditMemo(none));
  m.typeText("\r");  // nothing typed on an empty memo: nothing to store
  EXPECT_FALSE(memo.EditMemo(none));
  EXPECT_EQ(q.memo, 1);
  EXPECT_EQ(none.memo, 0);
  EXPECT_EQ(file(), before);
  EXPECT_EQ(memo.memoCount(), 1);
}

TEST_F(MemoFixture, EmptiedTextIsStoredAsAnEmptyRecord) {
  dir.write("LOG.mem", records({"AB"}));
  memo.OpenMemoFile("LOG.mem");
  QsoRecord q;
  q.memo = 1;
  m.pushKeys({keys::Delete, keys::Delete, keys::Enter});  // the field keeps one blank
  EXPECT_TRUE(memo.EditMemo(q));
  EXPECT_EQ(q.memo, 2);
  ASSERT_EQ(file().size(), 2 * kMemoRecordSize);
  EXPECT_EQ(recordText(2).find_first_not_of(' '), std::string::npos);
}

TEST_F(MemoFixture, MemoNumberBeyondTheFileGivesTheMessageAndChangesNothing) {
  dir.write("LOG.mem", records({"A", "B"}));
  memo.OpenMemoFile("LOG.mem");
  ui.screen.WriteAt(1, 9, 0x1E, std::string(80, '#'));
  const auto screen = m.video().bytes;
  QsoRecord q;
  q.memo = 3;
  EXPECT_THROW(memo.EditMemo(q), KeysExhausted);
  const std::string msg = sj("メモデータがおかしいです。メモを初期化してください。");
  EXPECT_EQ(m.text(4, 9, static_cast<int>(msg.size())), msg);
  EXPECT_FALSE(m.cursorVisible());
  ui.popups.stack().Clear();
  ui.screen.console().window(1, 1, 80, 25);
  m.video().bytes = screen;

  m.typeText("Z");  // any key closes the box
  EXPECT_FALSE(memo.EditMemo(q));
  EXPECT_EQ(q.memo, 3);
  EXPECT_EQ(file(), records({"A", "B"}));
  EXPECT_EQ(m.video().bytes, screen);
  EXPECT_TRUE(m.cursorVisible());
  EXPECT_EQ(m.keysLeft(), 0u);
}

// A record cut short at the end (a write that never finished) does not count, and the next
// memo takes its place, so every number still names its own record.
TEST_F(MemoFixture, PartialLastRecordIsOverwrittenByTheNextMemo) {
  dir.write("LOG.mem", records({"A"}) + std::string(100, 'x'));
  memo.OpenMemoFile("LOG.mem");
  EXPECT_EQ(memo.memoCount(), 1);
  QsoRecord q;
  m.typeText("NEW\r");
  EXPECT_TRUE(memo.EditMemo(q));
  EXPECT_EQ(q.memo, 2);
  EXPECT_EQ(file().size(), 2 * kMemoRecordSize);
  EXPECT_EQ(recordText(2), "NEW");
}

TEST_F(MemoFixture, ResetClearsEveryMemoNumberAndEmptiesTheFile) {
  dir.write("LOG.mem", records({"A", "B"}));
  memo.OpenMemoFile("LOG.mem");
  QsoLog log;
  for (int i = 0; i < 3; ++i) {
    QsoRecord r;
    r.memo = static_cast<std::int16_t>(i);
    log.append(r);
  }
  bool wrote = false;
  memo.ResetMemos(log, [&] {
    wrote = true;
    for (const LogEntry& e : log) EXPECT_EQ(e.qso.memo, 0);  // cleared before the log is written
    EXPECT_EQ(m.text(33, 8, 14), " Reset memo...");
    EXPECT_EQ(m.video().attrAt(31, 7), 4);
  });
  EXPECT_TRUE(wrote);
  EXPECT_EQ(file().size(), 0u);
  EXPECT_EQ(memo.memoCount(), 0);
  EXPECT_TRUE(ui.popups.stack().empty());
  EXPECT_TRUE(m.cursorVisible());
}

}  // namespace
}  // namespace zum::test
