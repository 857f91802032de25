// The keyer's screens: label line, message editor, CW functions menu, keyboard mode.
#include <gtest/gtest.h>

#include "keyer/cw_menu.h"
#include "keyer/keyboard_mode.h"
#include "keyer_support.h"
#include "logger/program.h"
#include "screen/keyboard.h"

namespace zum::test {
namespace {

struct UiRig : KeyerRig {
  ScreenLayer ui{m};
  CwMenu menu{k, s, ui.screen, ui.keyboard, ui.editors, ui.popups};
  KeyboardMode kb{k, s, ui.screen, ui.keyboard, ui.popups};
  UiRig() { ui.screen.InitVideo(); }
  void keys(std::initializer_list<std::uint16_t> codes) {
    for (auto c : codes) m.pushKey(c);
  }
};

TEST(LabelLine, CwAndVoiceLabels) {
  UiRig r;
  r.s.cwMessage(1, 1) = "CQ TEST $M";
  r.s.cwMessage(1, 2) = "TU";
  r.s.cwMessage(2, 1) = "QRZ?";
  r.menu.drawCwMessageKeys();
  EXPECT_EQ(r.m.text(1, 25, 16), "CQ TEST TU      ");
  EXPECT_EQ(r.m.text(65, 25, 7), " Multi ");
  EXPECT_EQ(r.m.text(73, 25, 7), "Partial");
  EXPECT_EQ(r.m.video().attrAt(1, 25), 0x70);
  EXPECT_EQ(r.m.video().attrAt(8, 25), 0x0B);
  EXPECT_EQ(r.m.video().attrAt(65, 25), 0x4F);
  r.s.messageBank = 2;
  r.menu.drawCwMessageKeys();
  EXPECT_EQ(r.m.text(1, 25, 8), "QRZ?    ");
  r.s.voiceEnabled = true;
  r.s.voiceKeys[0][0].label = "CQ";
  QsoRecord phone;
  r.menu.drawMessageKeys(phone);
  EXPECT_EQ(r.m.text(1, 25, 8), "CQ      ");
  EXPECT_EQ(r.m.video().attrAt(1, 25), 0x20);
  QsoRecord cw;
  cw.mode = kModeCw;
  r.menu.drawMessageKeys(cw);
  EXPECT_EQ(r.m.text(1, 25, 8), "QRZ?    ");
}

TEST(MessageEditor, EditAndEscape) {
  UiRig r;
  r.s.cwMessage(1, 3) = "TU";
  r.m.typeText("5NN ");
  r.m.pushKey(keys::Enter);
  r.menu.editMessage(3);
  EXPECT_EQ(r.s.cwMessage(1, 3).view(), "5NN TU");
  EXPECT_EQ(r.m.text(17, 25, 7), "5NN TU ");
  r.m.typeText("XX");
  r.m.pushKey(keys::Esc);
  r.menu.editMessage(3);
  EXPECT_EQ(r.s.cwMessage(1, 3).view(), "5NN TU");
  // The title names the bank.
  r.s.messageBank = 2;
  r.m.pushKey(keys::Esc);
  r.menu.editMessage(1);
  EXPECT_TRUE(r.ui.popups.stack().empty());
}

TEST(MessageEditor, ChooseWrapsAndEscLeaves) {
  UiRig r;
  r.keys({keys::Up, keys::Enter});  // 1 -> 8
  r.m.typeText("QRL?");
  r.m.pushKey(keys::Enter);
  r.menu.chooseMessageToEdit();
  EXPECT_EQ(r.s.cwMessage(1, 8).view(), "QRL?");
  r.keys({keys::Down, keys::Esc});
  r.menu.chooseMessageToEdit();
  EXPECT_TRUE(r.s.cwMessage(1, 2).empty());
  EXPECT_TRUE(r.ui.popups.stack().empty());
}

TEST(CwMenu, ItemsShowTheCurrentValues) {
  UiRig r;
  r.s.cqRepeatSeconds = 2.55;
  EXPECT_EQ(r.menu.menuItem(1), sj("ＣＷ送信速度      ") + "30 WPM");
  EXPECT_EQ(r.menu.menuItem(2), sj("ＣＱループ間隔    ") + "2.5 sec");
  EXPECT_EQ(r.menu.menuItem(4), sj("数字省略          ") + "ANO");
  EXPECT_EQ(r.menu.menuItem(6), sj("ウエイト          ") + "50 %");
  EXPECT_EQ(oneDecimal(2), "2.0");
  EXPECT_EQ(oneDecimal(0.3), "0.3");
}

TEST(CwMenu, SpeedLimitsOfTheField) {
  struct {
    std::vector<std::uint16_t> keys;
    int speed;
  } cases[] = {
      {{keys::Delete, keys::Delete, '8', keys::Enter}, 30},
      {{'6', '1', keys::Enter}, 30},
      {{keys::Delete, keys::Delete, '9', keys::Enter}, 9},
      {{'6', '0', keys::Enter}, 60},
      {{'2', '5', keys::Esc}, 30},
  };
  for (const auto& c : cases) {
    UiRig r;
    for (auto k : c.keys) r.m.pushKey(k);
    r.menu.askSpeed();
    EXPECT_EQ(r.s.cwSpeed, c.speed);
  }
}

TEST(CwMenu, RepeatPauseAndItsTicks) {
  UiRig r;
  r.keys({keys::Delete, keys::Delete, keys::Delete, '3', '.', '5', keys::Enter});
  r.menu.askRepeatPause();
  EXPECT_DOUBLE_EQ(r.s.cqRepeatSeconds, 3.5);
  EXPECT_EQ(r.k.cqRepeatTicks(), 4074);
  r.k.setCqRepeatTicks(0);
  r.keys({'9', keys::Esc});
  r.menu.askRepeatPause();
  EXPECT_DOUBLE_EQ(r.s.cqRepeatSeconds, 3.5);
  EXPECT_EQ(r.k.cqRepeatTicks(), 4074);  // recomputed all the same
}

TEST(CwMenu, SidetoneCutLettersWeight) {
  UiRig r;
  r.keys({keys::Down, keys::Enter});
  r.menu.askSidetone();
  EXPECT_FALSE(r.s.sidetoneOn);
  r.keys({keys::Up, keys::Esc});
  r.menu.askSidetone();
  EXPECT_FALSE(r.s.sidetoneOn);
  r.keys({'T', '9', 'Z', keys::Enter});
  r.menu.askCutLetters();
  EXPECT_EQ(std::string() + r.s.cutOne + r.s.cutNine + r.s.cutZero, "T9Z");
  r.keys({keys::Delete, keys::Delete, '0', keys::Enter});
  r.menu.askWeight();
  EXPECT_EQ(r.s.cwWeight, 0);
  EXPECT_EQ(r.k.dotTicks(), 0);
  EXPECT_EQ(r.k.spaceTicks(), 93);
}

TEST(CwMenu, MenuNavigationTuneAndRedraw) {
  UiRig r;
  r.keys({keys::Up});                                     // nothing above item 1
  for (int i = 0; i < 8; ++i) r.m.pushKey(keys::Down);    // stops at item 7
  r.m.pushKey(keys::Enter);                               // tune
  r.m.pushPause(5000);
  r.m.pushKey('x');                                       // ends the tune
  r.keys({keys::Up, keys::Up, keys::Up, keys::Up, keys::Up, keys::Up, keys::Enter, '2', '5', keys::Enter});
  r.m.pushKey(keys::Esc);
  r.menu.cwFunctionsMenu();
  auto& w = r.rec->writes();
  ASSERT_GE(w.size(), 2u);
  EXPECT_EQ(w[w.size() - 2].value, 0x01);
  EXPECT_EQ(w.back().value, 0x00);
  EXPECT_GE(w.back().when - w[w.size() - 2].when, 5 * 1165);
  EXPECT_EQ(r.s.cwSpeed, 25);
  EXPECT_TRUE(r.ui.popups.stack().empty());
}

// Tune with PTT control: PTT on, the lead, the key; at the end the key up, the hold, PTT
// off - on a serial port (RTS beside DTR in one register) and on a printer port (PTT in the
// data register). Ended within the lead, the key never goes down.
TEST(CwMenu, TuneWithPttControlKeysAfterTheLeadAndDropsPttAfterTheHold) {
  struct Line {
    std::int64_t when;  // tick
    bool key, ptt;
  };
  for (std::uint16_t port : {std::uint16_t{11}, std::uint16_t{1}}) {
    for (int tuneMs : {3000, 100}) {
      UiRig r;
      r.s.keyPortKind = port;
      r.s.pttControl = true;
      r.k.setPttDelay(200);  // 232 ticks
      r.k.setPttHold(300);   // 349 ticks
      for (int i = 0; i < 6; ++i) r.m.pushKey(keys::Down);
      r.m.pushKey(keys::Enter);
      r.m.pushPause(tuneMs);
      r.m.pushKey('x');
      r.m.pushPause(1000);
      r.m.pushKey(keys::Esc);
      r.menu.cwFunctionsMenu();
      std::vector<Line> lines{{0, false, false}};
      bool key = false, ptt = false;
      for (const auto& w : r.rec->writes()) {
        if (w.reg == PortRecorder::Control) key = (w.value & 1) != 0;
        if (port == 11 && w.reg == PortRecorder::Control) ptt = (w.value & 2) != 0;
        if (port == 1 && w.reg == PortRecorder::Data) ptt = (w.value & 8) != 0;
        if (lines.back().key != key || lines.back().ptt != ptt) lines.push_back({w.when, key, ptt});
      }
      const std::string what = (port == 11 ? "serial, " : "printer, ") + std::to_string(tuneMs) + " ms";
      if (tuneMs > 200) {
        ASSERT_EQ(lines.size(), 5u) << what;  // the start, PTT, key, key up, PTT off
        EXPECT_TRUE(!lines[1].key && lines[1].ptt) << what;
        EXPECT_TRUE(lines[2].key && lines[2].ptt) << what;
        EXPECT_TRUE(!lines[3].key && lines[3].ptt) << what;
        EXPECT_TRUE(!lines[4].key && !lines[4].ptt) << what;
        EXPECT_NEAR(lines[2].when - lines[1].when, 233, 1) << what;  // the lead
        EXPECT_NEAR(lines[4].when - lines[3].when, 349, 1) << what;  // the hold
        EXPECT_NEAR(lines[3].when - lines[1].when, tuneMs * 1.1652, 2) << what;
      } else {
        ASSERT_EQ(lines.size(), 3u) << what;  // PTT on and off: no key in the lead
        EXPECT_TRUE(!lines[1].key && lines[1].ptt) << what;
        EXPECT_TRUE(!lines[2].key && !lines[2].ptt) << what;
      }
    }
  }
}

TEST(CwMenu, MenuRedrawsWithTheNewValue) {
  UiRig r;
  r.keys({keys::Enter, '2', '5', keys::Enter});  // then the key queue runs dry in the menu
  EXPECT_THROW(r.menu.cwFunctionsMenu(), KeysExhausted);
  std::string item = sj("ＣＷ送信速度      ") + "25 WPM";
  EXPECT_EQ(r.m.text(28, 5, static_cast<int>(item.size())), item);
  EXPECT_EQ(r.m.video().attrAt(28, 5), 0xF0);
  EXPECT_EQ(r.m.text(28, 12, 15), "Hit ESC to exit");
}

TEST(KeyboardMode, QueuesEchoesAndLeavesWithTheQueueGoingOut) {
  UiRig r;
  r.m.typeText("PARIS");
  r.m.pushPause(4000);
  QsoRecord q;
  EXPECT_THROW(r.kb.keyboardMode(q), KeysExhausted);
  EXPECT_EQ(r.decoded(), "PARIS");
  // Typed at row 11 from column 22; sent characters turn light blue.
  EXPECT_EQ(r.m.text(22, 11, 5), "PARIS");
  for (int c = 22; c < 27; ++c) EXPECT_EQ(r.m.video().attrAt(c, 11), 0x09) << c;

  UiRig l;
  l.m.typeText("TEST;");
  l.kb.keyboardMode(q);
  EXPECT_TRUE(l.ui.popups.stack().empty());
  l.runIdle(20000);
  EXPECT_EQ(l.decoded(), "TEST");
  EXPECT_FALSE(l.k.sending());  // after ";" the transmission ends with the queued text
}

TEST(KeyboardMode, WhatIsTypedIsShownWhileTheModeWaits) {
  // The terminal shows the window as it stands whenever the mode waits for the next key,
  // not only once that key has come.
  UiRig r;
  r.m.typeText("CQ");
  r.m.pushKey('p');
  QsoRecord q;
  EXPECT_THROW(r.kb.keyboardMode(q), KeysExhausted);
  EXPECT_EQ(r.m.shownText(22, 11, 2), "CQ");
  EXPECT_EQ(r.m.shownText(55, 16, 5), "pause");
}

TEST(KeyboardMode, SpeedKeysKeepTheStatusLineInPlace) {
  // The status line shows the speed at column 49; y and u write it there too, so no stale
  // digit is left beside it.
  UiRig r;
  r.k.setScreen(&r.ui.screen);
  r.k.setSpeed(10);
  r.ui.screen.WriteAt(49, 3, 15, "10 ");
  r.m.pushKey('u');
  QsoRecord q;
  EXPECT_THROW(r.kb.keyboardMode(q), KeysExhausted);
  EXPECT_EQ(r.m.text(49, 3, 3), "9  ");
  EXPECT_NE(r.m.text(48, 3, 1), "9");
  EXPECT_EQ(r.m.text(23, 16, 1), "9");
  EXPECT_EQ(r.m.video().charAt(24, 16), r.ui.screen.ActiveFrameSet()[6]);
}

TEST(KeyboardMode, TakesOverFromACqRepeatOnAnotherBuffer) {
  // After its fifth call the CQ repeat may be sending CQ2 or CQ3 from buffer 1 or 2; what is
  // typed in keyboard mode goes out at once all the same, and no old call position is left
  // to be written into the ring.
  UiRig r;
  r.k.renderMessage(1, "TTTTTTTTTT@");
  {
    InterruptGuard lock(r.m.interruptLock());
    r.k.shared().bufferIndex = 1;
    r.k.shared().callSlot = 2;
    r.k.shared().sending = true;
  }
  r.run(50);
  r.rec->clear();
  r.m.typeText("EEE");
  r.m.pushPause(1500);
  QsoRecord q;
  EXPECT_THROW(r.kb.keyboardMode(q), KeysExhausted);
  EXPECT_EQ(r.decoded(), "EEE");
  EXPECT_EQ(r.k.callSlot(), 0);
}

TEST(KeyboardMode, EchoColoursAndLabels) {
  UiRig r;
  r.m.typeText("EE");
  r.m.pushPause(1000);
  r.m.typeText("p");
  r.m.pushPause(10);
  try {
    QsoRecord q;
    r.kb.keyboardMode(q, true);
  } catch (const KeysExhausted&) {
  }
  EXPECT_EQ(r.m.video().attrAt(22, 11), 0x4F);
  EXPECT_EQ(r.m.video().attrAt(23, 11), 0x4F);
  EXPECT_EQ(r.m.text(23, 10, 8), "Keyboard");
  EXPECT_EQ(r.m.text(23, 16, 5), "30wpm");
  EXPECT_EQ(r.m.text(31, 16, 3), "50%");
  EXPECT_EQ(r.m.text(50, 16, 4), "tone");
  EXPECT_EQ(r.m.text(55, 16, 5), "pause");
  EXPECT_FALSE(r.k.sending());
}

TEST(KeyboardMode, RingFullWrapAndScroll) {
  UiRig r;
  std::string text;
  for (int i = 0; i < 120; ++i) text += "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"[i % 36];
  r.m.typeText(text);  // no time passes: only 99 fit
  r.m.pushPause(70000);
  std::string more;
  for (int i = 0; i < 99; ++i) more += "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"[i % 36];
  r.m.typeText(more);
  r.m.pushPause(70000);
  QsoRecord q;
  EXPECT_THROW(r.kb.keyboardMode(q), KeysExhausted);
  EXPECT_EQ(r.decoded(), text.substr(0, 99) + " " + more);  // the wait between is a word space
  // 198 characters: five full lines and the sixth scrolled the first one away.
  EXPECT_EQ(r.m.text(22, 11, 39), text.substr(39, 39));
  EXPECT_EQ(r.m.text(22, 15, 3), more.substr(96, 3));
}

TEST(KeyboardMode, BackspaceOnlyOnWhatHasNotStarted) {
  UiRig r;
  r.m.typeText("AB");
  r.m.pushKey(keys::Backspace);  // B has not started: removed
  r.m.pushKey(keys::Backspace);  // A is the keyer's: kept
  r.m.pushPause(3000);
  QsoRecord q;
  EXPECT_THROW(r.kb.keyboardMode(q), KeysExhausted);
  EXPECT_EQ(r.decoded(), "A");
  EXPECT_EQ(r.m.text(22, 11, 2), "A ");
}

TEST(KeyboardMode, SkipEscAndMessages) {
  UiRig r;
  r.m.typeText("TEST");
  r.m.pushKey('c');  // typed ahead, skipped
  r.s.cwMessage(1, 1) = "$M";
  r.s.myCall = "K1AB";
  r.m.pushKey(keys::F1);
  r.m.pushPause(5000);
  r.m.pushKey(keys::Esc);
  QsoRecord q;
  r.kb.keyboardMode(q);
  EXPECT_EQ(r.decoded(), "K1AB");
  r.run(10);
  EXPECT_FALSE(r.k.sending());
  EXPECT_EQ(r.k.buffer(0)[0], element::End);
}

}  // namespace
}  // namespace zum::test
