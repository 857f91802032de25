// Dupe check (dupe keys, bands, the edit-mode self-match) and the partial checks with their
// lists, pages and the DUPE display, on a headless machine.
#include <gtest/gtest.h>

#include <random>

#include "harness.h"
#include "logger/dupe_check.h"
#include "logger/program.h"
#include "rules_fixture.h"

namespace zum::test {
namespace {

constexpr int k19 = 0, k35 = 1, k7 = 2, k14 = 3;

QsoLog logOf(std::initializer_list<QsoRecord> records) {
  QsoLog log;
  for (const QsoRecord& r : records) log.append(r);
  return log;
}

TEST(DupeCheck, KeysAndBands) {
  QsoLog log = logOf({qso("JA1ABC/1", k7), qso("K1A", k14), qso("W1/JA1ABC", k35), qso("JA1A/P", k19)});
  struct Case {
    const char* call;
    int band;
    bool dupe;
  };
  const Case cases[] = {
      {"JA1ABC", k7, true},       // both keys are JA1ABC
      {"JA1ABC/QRP", k7, true},   // so is this one
      {"JA1ABC", k14, false},     // another band
      {"K1A/3", k14, false},      // "/" at position 4: K1A/3 is its own key
      {"K1A", k14, true},
      {"W1/JA1ABC", k35, true},   // a designator before the call is part of the key
      {"JA1ABC", k35, false},
      {"JA1A", k19, true},        // JA1A/P gives JA1A
      {"JA1AB", k19, false},      // exact comparison
  };
  for (const Case& c : cases) EXPECT_EQ(isDupe(log, qso(c.call, c.band)), c.dupe) << c.call << " band " << c.band;
  EXPECT_FALSE(isDupe(QsoLog{}, qso("JA1ABC", k7)));
}

TEST(DupeCheck, EditModeLeavesTheQsoBeingChangedOut) {
  QsoLog log = logOf({qso("JA1ABC", k7), qso("K1ABC", k14), qso("DL1ABC", k7)});
  // The file stands behind QSO 1 while it is changed: unchanged, it is no dupe of itself.
  EXPECT_FALSE(isDupe(log, qso("JA1ABC", k7), 1));
  EXPECT_TRUE(isDupe(log, qso("JA1ABC", k7), 2));
  // Changing QSO 3 to the call of QSO 1 on the same band clashes; the walk goes on after
  // the self-match.
  EXPECT_TRUE(isDupe(log, qso("JA1ABC", k7), 3));
  QsoLog twice = logOf({qso("JA1ABC", k7), qso("JA1ABC", k14)});
  EXPECT_TRUE(isDupe(twice, qso("JA1ABC", k14), 1));  // QSO 1 moved to the band of QSO 2
  EXPECT_FALSE(isDupe(twice, qso("JA1ABC", k14), 2));
}

TEST(DupeCheck, TheIndexStaysInStepWithEveryChangeOfTheLog) {
  // Random appends, inserts, deletes, changes, band moves and damaged marks on a log of a
  // few calls: after each, every call on every band is a dupe exactly when a walk over the
  // counted entries finds it, with and without an entry of its own left out.
  const char* calls[] = {"JA1ABC", "JA1ABC/1", "K1A", "K1A/3", "W1/JA1ABC", "DL1ABC"};
  std::mt19937 rng(7);
  auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
  QsoLog log;
  for (int step = 0; step < 2000; ++step) {
    const QsoRecord r = qso(calls[pick(6)], static_cast<int>(pick(3)));
    const std::size_t n = log.size();
    switch (n == 0 ? 0 : pick(7)) {
      case 0: log.append(r, 0, pick(5) == 0); break;
      case 1: log.insert(pick(n + 1), r); break;
      case 2: log.erase(pick(n)); break;
      case 3: log.replace(pick(n), r); break;
      case 4: log.assign(pick(n), r, 0); break;
      case 5: log.setBand(pick(n), static_cast<std::uint8_t>(pick(3))); break;
      case 6: log.setDamaged(pick(n), pick(2) == 0); break;
    }
    const std::size_t self = log.empty() ? 0 : pick(log.size()) + 1;
    for (const char* call : calls) {
      for (int band = 0; band < 3; ++band) {
        const QsoRecord q = qso(call, band);
        const LogEntry mine = makeEntry(q);
        bool walked = false, walkedWithoutSelf = false;
        for (std::size_t i = 0; i < log.size(); ++i) {
          const LogEntry& e = log[i];
          if (e.damaged || e.qso.band != band || e.dupeKey.view() != mine.dupeKey.view()) continue;
          walked = true;
          walkedWithoutSelf = walkedWithoutSelf || i + 1 != self;
        }
        ASSERT_EQ(isDupe(log, q), walked) << "step " << step << " " << call << " band " << band;
        ASSERT_EQ(isDupe(log, q, self), walkedWithoutSelf) << "step " << step << " " << call << " band " << band;
      }
    }
  }
  std::size_t damaged = 0;
  for (const LogEntry& e : log) damaged += e.damaged;
  EXPECT_EQ(log.damagedCount(), damaged);
}

TEST(PartialCheck, MatchesBySubstringAndByPosition) {
  QsoLog log = logOf({qso("JA1ABC", k7), qso("4JA1X", k7), qso("JA2XYZ", k14), qso("K1JA", k14), qso("W1AW", k7)});
  using V = std::vector<std::size_t>;
  EXPECT_EQ(partialMatchesBySubstring(log, qso("JA", k7), false), (V{0, 1}));
  EXPECT_EQ(partialMatchesBySubstring(log, qso("JA", k7), true), (V{0, 1, 2, 3}));
  EXPECT_EQ(partialMatchesBySubstring(log, qso("", k7), true), V{});  // an empty call matches nothing
  EXPECT_EQ(partialMatchesByPosition(log, qso("", k7), false), (V{0, 1, 4}));  // every QSO of the band
  EXPECT_EQ(partialMatchesByPosition(log, qso("JA", k7), true), (V{0, 2}));    // blanks match any tail
  EXPECT_EQ(partialMatchesByPosition(log, qso("J  A", k7), true), (V{0}));     // inner blanks too
  EXPECT_EQ(partialMatchesByPosition(log, qso("JA", k35), false), V{});
}

TEST(PartialCheck, ListLines) {
  QsoRecord cw = qso("JA1ABC", k7, 905, kModeCw);
  cw.rstIndex = 8;
  cw.setRcvdNumber("001");
  PartialListLine a = partialListLine(cw);
  EXPECT_EQ(a.head, "0905 JA1ABC     ");
  EXPECT_EQ(a.report, "599");
  EXPECT_TRUE(a.cw);
  EXPECT_EQ(a.tail, "001  7    ");
  QsoRecord ph = qso("K1ABC", k14, 2359, kModePhone);
  ph.rstIndex = 0;
  PartialListLine b = partialListLine(ph);
  EXPECT_EQ(b.report, "51");
  EXPECT_EQ(b.tail, "     14   ");
}

class ChecksOnScreen : public ::testing::Test {
 protected:
  HeadlessMachine m;
  ScreenLayer ui{m};
  QsoLog log;
  DupeCheck checks{ui.screen, ui.keyboard, ui.popups, m.speaker(), log};

  // Runs f until it waits for a key that is not there.
  template <class F>
  bool runsOutOfKeys(F f) {
    try {
      f();
    } catch (const KeysExhausted&) {
      return true;
    }
    return false;
  }
};

TEST_F(ChecksOnScreen, PartialByPositionPagesTwelveLines) {
  for (int i = 1; i <= 13; ++i) log.append(qso("JA" + std::to_string(i) + "ABC", k7, 1000 + i));
  log.append(qso("K1ABC", k14));
  // Page 1: 12 lines and the page prompt.
  EXPECT_TRUE(runsOutOfKeys([&] { checks.partialByPosition(qso("", k7), false, 3); }));
  EXPECT_EQ(m.text(43, 11, 18), "1001 JA1ABC    599");
  EXPECT_EQ(m.video().attrAt(58, 11) & 0x0F, 3);  // the report, in the partial colour
  EXPECT_EQ(m.video().attrAt(61, 11) & 0x0F, 7);
  EXPECT_EQ(m.text(43, 22, 10), "1012 JA12A");
  EXPECT_EQ(m.text(43, 23, 24), "Hit any key, ESC to quit");
  EXPECT_EQ(m.text(55, 10, 13), "Partial Check");

  // A key shows page 2 with the 13th QSO, then "Hit any key".
  HeadlessMachine m2;
  ScreenLayer ui2{m2};
  DupeCheck checks2{ui2.screen, ui2.keyboard, ui2.popups, m2.speaker(), log};
  m2.typeText("x");
  EXPECT_TRUE(runsOutOfKeys([&] { checks2.partialByPosition(qso("", k7), false, 3); }));
  EXPECT_EQ(m2.text(43, 11, 11), "1013 JA13AB");
  EXPECT_EQ(m2.text(43, 12, 10), std::string(10, ' '));
  EXPECT_EQ(m2.text(43, 23, 24), "Hit any key             ");
}

TEST_F(ChecksOnScreen, EscAtThePagePromptClosesWithoutTheLastPrompt) {
  for (int i = 1; i <= 13; ++i) log.append(qso("JA" + std::to_string(i) + "ABC", k7));
  std::string before = m.row(11);
  m.pushKey(keys::Esc);
  EXPECT_FALSE(runsOutOfKeys([&] { checks.partialBySubstring(qso("JA", k7), false, 3); }));
  EXPECT_EQ(m.row(11), before);  // the window is gone
  EXPECT_EQ(m.keysLeft(), 0u);
}

TEST_F(ChecksOnScreen, EmptyListShowsHitAnyKey) {
  EXPECT_TRUE(runsOutOfKeys([&] { checks.partialBySubstring(qso("JA", k7), true, 3); }));
  EXPECT_EQ(m.text(43, 11, 10), std::string(10, ' '));
  EXPECT_EQ(m.text(43, 23, 11), "Hit any key");
}

TEST_F(ChecksOnScreen, ShowDupeWritesToneAndDupeColour) {
  m.console().window(2, 3, 37, 23);  // the log window's interior
  QsoRecord r = qso("JA1ABC", k7);
  EXPECT_TRUE(runsOutOfKeys([&] { checks.showDupe(r, 21, false, true); }));
  // While the key is awaited: the call in the dupe colour over "DUPE!!!!  ".
  EXPECT_EQ(m.text(12, 23, 10), "JA1ABC    ");
  EXPECT_EQ(m.video().attrAt(12, 23), 0x0D);
  EXPECT_FALSE(m.cursorVisible());
  ASSERT_EQ(m.tones().size(), 2u);
  EXPECT_EQ(m.tones()[0].hz, 750);
  EXPECT_EQ(m.tones()[1].hz, 0);
  EXPECT_EQ(m.tones()[1].micros - m.tones()[0].micros, 400000);

  HeadlessMachine quiet;
  ScreenLayer ui2{quiet};
  DupeCheck checks2{ui2.screen, ui2.keyboard, ui2.popups, quiet.speaker(), log};
  quiet.console().window(2, 3, 37, 23);
  quiet.pushPause(500);  // the key pressed on seeing DUPE
  quiet.typeText("x");
  std::int64_t t0 = quiet.monotonicMicros();
  checks2.showDupe(r, 5, true, false);
  EXPECT_TRUE(quiet.tones().empty());
  EXPECT_GE(quiet.monotonicMicros() - t0, 400000);
  EXPECT_EQ(quiet.video().attrAt(12, 7), 0x4D);  // edit mode: on red
  EXPECT_TRUE(quiet.cursorVisible());
}

}  // namespace
}  // namespace zum::test
