// The keyer engine, tick by tick, on a recorder of its key and PTT lines.
#include <gtest/gtest.h>

#include <functional>

#include "keyer_support.h"
#include "screen/keyboard.h"

namespace zum::test {
namespace {

using Edge = PortRecorder::Edge;

// Mark and gap lengths (in ticks) of the recorded edges.
std::vector<std::int64_t> lengths(const std::vector<Edge>& e) {
  std::vector<std::int64_t> v;
  for (std::size_t i = 1; i < e.size(); ++i) v.push_back(e[i].when - e[i - 1].when);
  return v;
}

TEST(KeyerTiming, ElementLengthsAtWeight50And75) {
  KeyerRig r;
  EXPECT_EQ(r.s.cwSpeed, 30);
  EXPECT_EQ(r.k.dotTicks(), 46);
  EXPECT_EQ(r.k.spaceTicks(), 46);
  EXPECT_EQ(r.k.dashTicks(), 138);
  EXPECT_EQ(r.k.charSpaceTicks(), 138);
  r.k.sendText("AA");
  r.runIdle();
  // A dot lasts 47 ticks, a dash 139; between the letters the character space and the
  // NextSlot tick.
  EXPECT_EQ(lengths(r.edges()), (std::vector<std::int64_t>{47, 47, 139, 140, 47, 47, 139}));
  EXPECT_EQ(r.edges().front().when, 2);  // sendText waits one tick

  KeyerRig h;
  h.s.cwWeight = 75;
  h.k.setSpeed(30);
  EXPECT_EQ(h.k.dotTicks(), 69);
  EXPECT_EQ(h.k.spaceTicks(), 23);
  h.k.sendText("A");
  h.runIdle();
  EXPECT_EQ(lengths(h.edges()), (std::vector<std::int64_t>{70, 24, 208}));
}

TEST(KeyerTiming, SpeedLimits) {
  KeyerRig r;
  r.k.setSpeed(61);
  r.k.setSpeed(0);
  EXPECT_EQ(r.s.cwSpeed, 30);
  EXPECT_EQ(r.k.dotTicks(), 46);
  r.k.setSpeed(60);
  r.k.speedUp();
  EXPECT_EQ(r.s.cwSpeed, 60);
  r.k.setSpeed(1);
  r.k.speedDown();
  EXPECT_EQ(r.s.cwSpeed, 1);
}

TEST(KeyerTiming, SpeedPrefix) {
  KeyerRig r;
  r.k.sendText(">25CQ");
  r.runIdle();
  EXPECT_EQ(r.s.cwSpeed, 25);
  EXPECT_EQ(r.k.dotTicks(), 55);
  EXPECT_EQ(r.decoded(), "CQ");
  EXPECT_EQ(lengths(r.edges())[0], 166);

  KeyerRig x;
  x.k.sendText(">XXCQ");
  x.runIdle();
  EXPECT_EQ(x.s.cwSpeed, 30);
  EXPECT_EQ(x.decoded(), "CQ");
  EXPECT_EQ(lengths(x.edges())[0], 139);
}

TEST(KeyerBuffers, LongTextIsCutAt99WithEndInSlot100) {
  KeyerRig r;
  r.k.renderMessage(1, std::string(99, 'E'));
  EXPECT_EQ(r.k.buffer(1)[98 * 16], element::Dot);
  EXPECT_EQ(r.k.buffer(1)[99 * 16], element::End);
  r.k.renderMessage(2, std::string(150, 'T'));
  EXPECT_EQ(r.k.buffer(2)[98 * 16], element::Dash);
  EXPECT_EQ(r.k.buffer(2)[99 * 16], element::End);
  r.k.renderMessage(0, "E");  // buffer 1 is untouched
  EXPECT_EQ(r.k.buffer(1)[98 * 16], element::Dot);
}

TEST(KeyerBuffers, ACutMessageKeepsItsPttOffAndRepeatMarks) {
  struct Case {
    std::string text;
    std::vector<std::uint8_t> tail;  // the elements that start slots 98 and 99
  };
  const Case cases[] = {
      {"(" + std::string(98, 'E') + ")", {element::Dot, element::PttOff}},
      {"(" + std::string(98, 'E') + ")@", {element::PttOff, element::RepeatWait}},
      {std::string(120, 'E') + "@", {element::Dot, element::RepeatWait}},
  };
  for (const Case& c : cases) {
    KeyerRig r;
    r.k.renderMessage(1, c.text);
    const SendBuffer& b = r.k.buffer(1);
    EXPECT_EQ(b[97 * 16], c.tail[0]) << c.text;
    EXPECT_EQ(b[98 * 16], c.tail[1]) << c.text;
    EXPECT_EQ(b[99 * 16], element::End) << c.text;
  }
  // A call that the cut splits is not corrected: the correction would overwrite the marks.
  KeyerRig r;
  QsoRecord q;
  q.setCall("JA1ABC");
  r.s.pttControl = true;
  r.k.sendMessage(expandMacros(std::string(90, 'E') + "$C", q, r.s));
  EXPECT_EQ(r.k.callSlot(), 0);
  r.k.updateCallInBuffer(q);
  EXPECT_EQ(r.k.buffer(0)[98 * 16], element::PttOff);
}

TEST(KeyerBuffers, UndefinedCharacterEndsTheTransmission) {
  KeyerRig r;
  r.k.sendText("EbT");
  r.runIdle();
  EXPECT_EQ(r.decoded(), "E");
}

TEST(KeyerPtt, LeadThenTextThenPttOff) {
  KeyerRig r;  // printer port: PTT is data bit 3
  r.s.pttControl = true;
  r.k.sendText("(E)");
  r.runIdle();
  std::vector<PortRecorder::Write> ptt;
  for (auto& w : r.rec->writes())
    if (w.reg == PortRecorder::Data) ptt.push_back(w);
  ASSERT_EQ(ptt.size(), 2u);
  EXPECT_EQ(ptt[0].value, 0x08);
  EXPECT_EQ(ptt[1].value, 0x00);
  auto e = r.edges();
  ASSERT_EQ(e.size(), 2u);
  // PTT on, the lead element of 232 + 1 ticks, the NextSlot tick, then the dot.
  EXPECT_EQ(e[0].when - ptt[0].when, 1 + 233 + 1);
  // After the dot the character space (139 ticks) and the NextSlot tick, then PTT off.
  EXPECT_EQ(ptt[1].when - e[1].when, 139 + 1);
}

TEST(KeyerPtt, SerialPortPttIsRts) {
  KeyerRig r(11);
  r.k.setPtt(true);
  EXPECT_EQ(r.rec->readControl(), 0x02);
  r.k.sendText("E");
  r.run(10);
  EXPECT_EQ(r.rec->readControl(), 0x03);  // key down keeps RTS
  r.k.setPtt(false);
  EXPECT_EQ(r.rec->readControl(), 0x01);  // only DTR stays
  r.k.togglePtt();
  EXPECT_EQ(r.rec->readControl(), 0x03);
}

TEST(KeyerRepeat, CqRepeatFifteenTimesThenIdle) {
  KeyerRig r;
  r.s.cqRepeatMax = 15;
  r.s.cwMessage(1, 1) = "E";
  r.s.cqMessage2 = "T";
  r.s.cqMessage3 = "M";
  r.k.applyConfig();
  QsoRecord q;
  q.mode = kModeCw;
  r.k.startCqRepeat(q);
  EXPECT_EQ(r.k.cqRepeatTicks(), 2328);
  r.runIdle();
  std::string sent = r.decoded();
  // One transmission a word, separated by the pause.
  std::vector<std::string> words;
  std::size_t p = 0;
  while (p < sent.size()) {
    auto q2 = sent.find(' ', p);
    words.push_back(sent.substr(p, q2 - p));
    if (q2 == std::string::npos) break;
    p = q2 + 1;
  }
  ASSERT_EQ(words.size(), 15u) << sent;
  for (int i = 0; i < 5; ++i) EXPECT_EQ(words[static_cast<std::size_t>(i)], "E");
  bool other = false;
  for (std::size_t i = 5; i < words.size(); ++i) {
    EXPECT_TRUE(words[i] == "E" || words[i] == "T" || words[i] == "M") << words[i];
    other = other || words[i] != "E";
  }
  EXPECT_TRUE(other);
  EXPECT_FALSE(r.k.sending());
  EXPECT_EQ(r.k.bufferIndex(), 0);
  // Each pause lasts the repeat ticks plus the character space.
  auto e = r.edges();
  EXPECT_GE(e[2].when - e[1].when, 2328 + 139);
  EXPECT_LE(e[2].when - e[1].when, 2328 + 139 + 4);
}

TEST(KeyerRepeat, AMessageSentDuringTheRepeatGoesOutFromBufferZero) {
  // Tab or F2 while the repeat calls with CQ2 or CQ3 sends the message, not that text.
  KeyerRig r;
  r.s.cwMessage(1, 1) = "E";
  r.s.cqMessage2 = "T";
  r.s.cqMessage3 = "T";
  r.k.applyConfig();
  QsoRecord q;
  q.mode = kModeCw;
  r.k.startCqRepeat(q);
  for (int i = 0; i < 20000 && r.k.bufferIndex() == 0; ++i) r.run(10);
  ASSERT_NE(r.k.bufferIndex(), 0);
  r.rec->clear();
  r.k.sendText("MM");
  r.runIdle();
  EXPECT_EQ(r.decoded(), "MM");
  EXPECT_EQ(r.k.bufferIndex(), 0);
  r.rec->clear();
  r.k.startCqRepeat(q);
  for (int i = 0; i < 20000 && r.k.bufferIndex() == 0; ++i) r.run(10);
  r.rec->clear();
  r.k.sendMessage(expandMacros("I", q, r.s));
  r.runIdle();
  EXPECT_EQ(r.decoded(), "I");
}

TEST(KeyerRepeat, TriggerRepeatOnPhoneWithoutVoiceKeyer) {
  KeyerRig r;
  r.s.cqRepeatMax = 2;
  r.s.voiceRepeatSeconds = 1.0;
  QsoRecord q;
  q.mode = kModePhone;
  r.k.startCqRepeat(q);
  r.runIdle();
  std::vector<std::int64_t> pulses;
  for (auto& w : r.rec->writes())
    if (w.reg == PortRecorder::Control && (w.value & 0x80)) pulses.push_back(w.when);
  ASSERT_EQ(pulses.size(), 2u);
  // The pulse (101 ticks), its space, the NextSlot tick, the pause of 1 s (1164 ticks + 1)
  // and the Repeat tick.
  EXPECT_EQ(pulses[1] - pulses[0], 101 + 47 + 1 + 1165 + 1);
}

TEST(KeyerCall, SkipCallWithoutCallJumpsToSlot10) {
  KeyerRig r;
  r.k.sendText("%EEEEEEEET");
  r.runIdle();
  EXPECT_EQ(r.decoded(), "T");
}

TEST(KeyerCall, CallCorrectedWhileItsMessageGoesOut) {
  KeyerRig r;
  QsoRecord q;
  q.setCall("JA1AB");
  r.k.sendMessage(expandMacros("TU $C TEST", q, r.s));
  EXPECT_EQ(r.k.callSlot(), 4);
  r.run(300);  // inside the "T"
  q.setCall("JA1ABC");
  r.k.updateCallInBuffer(q);
  r.runIdle();
  EXPECT_EQ(r.decoded(), "TU JA1ABC TEST");
  EXPECT_EQ(r.k.callSlot(), 0);
}

TEST(KeyerCall, CorrectionAfterTheCallWentOutChangesNothing) {
  KeyerRig r;
  QsoRecord q;
  q.setCall("K1AB");
  r.k.sendMessage(expandMacros("$C TEST", q, r.s));
  // The call and the blank after it are out once the position passes slot 11.
  for (int i = 0; i < 5000 && r.k.callSlot() != 0; ++i) r.run(1);
  EXPECT_EQ(r.k.callSlot(), 0);
  q.setCall("W1XYZ");
  r.k.updateCallInBuffer(q);
  r.runIdle();
  EXPECT_EQ(r.decoded(), "K1AB TEST");
}

TEST(KeyerCall, MessageWithoutCallLeavesNoCallPosition) {
  KeyerRig r;
  QsoRecord q;
  q.setCall("K1AB");
  r.k.sendMessage(expandMacros("$C", q, r.s));
  r.runIdle();
  EXPECT_EQ(r.k.callSlot(), 0);
  r.rec->clear();
  r.k.sendMessage(expandMacros("5NN TEST", q, r.s));
  EXPECT_EQ(r.k.callSlot(), 0);
  r.k.updateCallInBuffer(q);
  r.runIdle();
  EXPECT_EQ(r.decoded(), "5NN TEST");
}

TEST(KeyerStop, StopReleasesTheLinesAtOnce) {
  KeyerRig r;
  r.s.pttControl = true;
  r.k.sendText("(TTTT)");
  r.run(300);
  r.k.stopTransmission(true, true);
  EXPECT_FALSE(r.k.sending());
  EXPECT_EQ(r.rec->readControl() & 1, 0);
  EXPECT_EQ(r.rec->readData(), 0);
  auto before = r.rec->writes().size();
  r.run(1000);
  EXPECT_EQ(r.rec->writes().size(), before);
  EXPECT_EQ(r.m.tones().back().hz, 0);
}

TEST(KeyerGuard, IdleLinesAreReleasedUnlessTheOperatorOrTheVoiceHoldsThem) {
  struct Case {
    const char* name;
    std::uint16_t port;
    std::function<void(KeyerRig&)> leave;  // leaves a line on with nothing being sent
    bool keyStays, pttStays;
  };
  bool playing = true;
  const Case cases[] = {
      {"PTT left on, printer", 1, [](KeyerRig& r) { r.k.setPtt(true); }, false, false},
      {"PTT left on, serial", 11, [](KeyerRig& r) { r.k.setPtt(true); }, false, false},
      {"key line left down", 11, [](KeyerRig& r) { r.k.writeKeyRegister(0x03); }, false, false},
      {"manual PTT, printer", 1, [](KeyerRig& r) { r.k.togglePtt(); }, false, true},
      {"manual PTT, serial", 11, [](KeyerRig& r) { r.k.togglePtt(); }, false, true},
      {"tune", 1, [](KeyerRig& r) { r.k.tuneKey(true); }, true, false},
      {"voice playing", 1, [&](KeyerRig& r) {
         VoiceHooks h;
         h.voicePlaying = [&] { return playing; };
         r.k.setVoiceHooks(h);
         r.s.voiceEnabled = true;
       }, false, true},
  };
  for (const Case& c : cases) {
    KeyerRig r(c.port);
    c.leave(r);
    r.run(2000);
    bool serial = c.port == 11;
    EXPECT_EQ((r.rec->readControl() & 1) != 0, c.keyStays) << c.name;
    EXPECT_EQ(((serial ? r.rec->readControl() >> 1 : r.rec->readData() >> 3) & 1) != 0, c.pttStays) << c.name;
  }
  // A leftover is gone at the next tick; the operator's PTT stays until the operator
  // toggles it, or a transmission ends with PTT off.
  KeyerRig r;
  r.k.setPtt(true);
  r.run(1);
  EXPECT_EQ(r.rec->readData(), 0);
  r.k.togglePtt();
  r.k.releaseIdleLines();
  EXPECT_EQ(r.rec->readData(), 0x08);
  r.s.pttControl = true;
  r.k.sendText("(E)");
  r.runIdle();
  EXPECT_EQ(r.rec->readData(), 0);
  r.k.setPtt(true);  // no longer the operator's
  r.k.releaseIdleLines();
  EXPECT_EQ(r.rec->readData(), 0);
}

TEST(KeyerStop, SidetoneFollowsTheKeyLine) {
  KeyerRig r;
  r.k.sendText("E");
  r.runIdle();
  ASSERT_EQ(r.m.tones().size(), 2u);
  EXPECT_EQ(r.m.tones()[0].hz, 800);
  EXPECT_EQ(r.m.tones()[1].hz, 0);
  r.k.setSidetone(false);
  r.k.sendText("E");
  r.runIdle();
  EXPECT_EQ(r.m.tones().size(), 2u);
}

TEST(KeyerLife, StartAndStopInstallTheTimerAndExitHandler) {
  HeadlessMachine m;
  Settings s;
  int code = m.runProgram([&] {
    Keyer k(m, m.serialPorts(), m.speaker(), m.console(), s);
    k.startKeyer();
    EXPECT_TRUE(m.timerRunning());
    k.sendText("TTT");
    m.delay(100);
    m.exitProgram(3);
  });
  EXPECT_EQ(code, 3);
  EXPECT_FALSE(m.timerRunning());
}

TEST(KeyerLife, TriggerPulseLasts30Ms) {
  KeyerRig r;
  r.k.triggerPulse();
  auto& w = r.rec->writes();
  ASSERT_GE(w.size(), 2u);
  EXPECT_EQ(w[w.size() - 2].value, 0x80);
  EXPECT_EQ(w.back().value, 0x00);
  EXPECT_NEAR(static_cast<double>(w.back().when - w[w.size() - 2].when), 30 * kTimerTickHz / 1000, 1);
}

}  // namespace
}  // namespace zum::test

namespace zum::test {
namespace {

TEST(KeyerConfig, ApplyConfigRendersTheCqTextsAndKeepsTheSpeed) {
  KeyerRig r;
  r.s.cwSpeed = 28;
  r.s.cwWeight = 60;
  r.s.pttControl = true;
  r.s.cqMessage2 = ">40T";  // a speed prefix inside a CQ text does not change the speed
  r.s.cqMessage3 = "M";
  r.k.applyConfig();
  EXPECT_EQ(r.s.cwSpeed, 28);
  EXPECT_EQ(r.k.dotTicks(), static_cast<int>(2 * 0.6 * 1200000.0 / (28 * 859)));
  // "(" M ")" "@": PTT on, lead, NextSlot | the M | PTT off, NextSlot | RepeatWait, RepeatRandom
  const SendBuffer& b = r.k.buffer(2);
  EXPECT_EQ(b[0], element::PttOn);
  EXPECT_EQ(b[16], element::Dash);
  EXPECT_EQ(b[32], element::PttOff);
  EXPECT_EQ(b[48], element::RepeatWait);
  EXPECT_EQ(b[49], element::RepeatRandom);
  EXPECT_EQ(r.rec->readControl(), 0);
}

TEST(KeyerVoice, VoiceRepeatElementsAndPttFollowingThePlayback) {
  KeyerRig r;
  bool playing = false;
  int replays = 0, prepared = 0;
  VoiceHooks h;
  h.voicePlaying = [&] { return playing; };
  h.replayVoice = [&] { playing = ++replays == 1; };  // the second playback is over at once
  h.prepareCqVoice = [&] { ++prepared; };
  r.k.setVoiceHooks(h);
  r.s.voiceEnabled = true;
  r.s.cqRepeatMax = 2;
  r.s.cqRepeatSeconds = 0.5;
  QsoRecord q;  // phone
  r.k.startCqRepeat(q);
  EXPECT_EQ(prepared, 1);
  r.run(200);
  EXPECT_EQ(replays, 1);
  EXPECT_EQ(r.rec->readData(), 0x08);  // PTT on while the voice plays
  r.run(2000);
  EXPECT_TRUE(r.k.sending());  // VoiceWait holds while it plays
  EXPECT_EQ(replays, 1);
  playing = false;
  r.run(2);
  EXPECT_EQ(r.rec->readData(), 0x00);
  r.runIdle();
  EXPECT_EQ(replays, 2);
  EXPECT_FALSE(r.k.sending());
}

// ---- the timer parks while the keyer is quiescent ----

TEST(KeyerQuiet, AParkedTimerResumesOnTheSameGrid) {
  // The same message from a keyer whose timer ran on and from one whose timer was parked
  // in between: the same edges, counted from the tick of the send.
  auto edgesAfterAPause = [](bool keepTicking) {
    KeyerRig r;
    if (keepTicking) r.k.sendText("#");  // a Hold: the timer ticks on
    r.run(500);
    EXPECT_EQ(r.m.timerParked(), !keepTicking);
    std::uint64_t ran = r.m.timerTicksRun();
    r.m.advanceMicros(1234567);
    if (!keepTicking) {
      EXPECT_EQ(r.m.timerTicksRun(), ran) << "no tick runs while parked";
    }
    auto at = static_cast<std::int64_t>(r.m.timerTicks());
    r.k.sendText("PARIS");
    r.runIdle();
    r.run(5);
    EXPECT_TRUE(r.m.timerParked()) << "parked after the message";
    std::vector<std::int64_t> v;
    for (auto& e : r.edges()) v.push_back(e.when - at);
    return v;
  };
  auto afterPark = edgesAfterAPause(false);
  EXPECT_EQ(afterPark.size(), 2u * 14);  // PARIS: 14 elements
  EXPECT_EQ(afterPark, edgesAfterAPause(true));
}

TEST(KeyerQuiet, WhatKeepsTheTimerTicking) {
  struct Case {
    const char* name;
    std::function<void(KeyerRig&)> setup;
    bool ticking;
  };
  QsoRecord cw;
  cw.mode = kModeCw;
  const std::vector<Case> cases = {
      {"nothing to do", [](KeyerRig&) {}, false},
      {"the manual PTT is a level, not a countdown", [](KeyerRig& r) { r.k.togglePtt(); }, false},
      {"PTT left on with nothing to send: the guard's tick releases it", [](KeyerRig& r) { r.k.setPtt(true); }, false},
      {"a message going out", [](KeyerRig& r) { r.k.sendText("PARIS PARIS"); }, true},
      {"a CQ repeat in its pause",
       [&](KeyerRig& r) {
         r.s.cwMessage(1, 1) = "E";
         r.k.startCqRepeat(cw);
         r.run(300);
         EXPECT_EQ(r.edges().size(), 2u);  // the E went out: the pause runs
       },
       true},
      {"a transmission stopped", [](KeyerRig& r) {
         r.k.sendText("PARIS");
         r.run(100);
         r.k.stopTransmission(true, true);
       }, false},
  };
  for (const auto& c : cases) {
    KeyerRig r;
    r.run(200);
    ASSERT_TRUE(r.m.timerParked()) << "after the start-up wait";
    c.setup(r);
    r.run(50);
    EXPECT_EQ(!r.m.timerParked(), c.ticking) << c.name;
    if (!c.ticking) {
      EXPECT_EQ(r.rec->readControl() & 0x01, 0) << c.name << ": the key line is up";
      EXPECT_TRUE(r.m.timerParked()) << c.name;
    }
  }
  // The manual PTT stays on while the timer is parked; the guard's PTT release is seen.
  KeyerRig r;
  r.run(200);
  r.k.togglePtt();
  r.run(500);
  EXPECT_EQ(r.rec->readData(), 0x08);
  EXPECT_TRUE(r.m.timerParked());
  r.k.togglePtt();
  r.k.setPtt(true);  // not the operator's: released by the next tick
  r.run(2);
  EXPECT_EQ(r.rec->readData(), 0x00);
  EXPECT_TRUE(r.m.timerParked());
}

TEST(KeyerQuiet, EveryWayToSendResumesTheTimer) {
  QsoRecord cw, phone;
  cw.mode = kModeCw;
  phone.mode = kModePhone;
  const std::vector<std::pair<const char*, std::function<void(KeyerRig&)>>> starts = {
      {"sendText", [](KeyerRig& r) { r.k.sendText("E"); }},
      {"sendMessage", [&](KeyerRig& r) { r.k.sendMessage(expandMacros("E", cw, r.s)); }},
      {"a CW CQ repeat", [&](KeyerRig& r) { r.k.startCqRepeat(cw); }},
      {"a phone CQ repeat (trigger pulses)", [&](KeyerRig& r) { r.k.startCqRepeat(phone); }},
      {"setSending", [](KeyerRig& r) {
         r.k.renderMessage(0, "E");
         r.k.rewindKeyer();
         r.k.setSending(true);
       }},
  };
  for (const auto& [name, start] : starts) {
    KeyerRig r;
    r.s.cwMessage(1, 1) = "E";
    r.run(200);
    ASSERT_TRUE(r.m.timerParked());
    start(r);
    r.run(300);
    EXPECT_FALSE(r.rec->writes().empty()) << name << ": the keyer keyed";
  }
}

TEST(KeyerQuiet, AVoiceMessageStartedOnItsOwnWakesTheTimerAndPttFollowsIt) {
  KeyerRig r;
  bool playing = false;
  VoiceHooks h;
  h.voicePlaying = [&] { return playing; };
  r.k.setVoiceHooks(h);
  r.s.voiceEnabled = true;
  r.run(200);
  ASSERT_TRUE(r.m.timerParked());
  playing = true;
  r.k.wakeTimer();
  r.run(2);
  EXPECT_EQ(r.rec->readData(), 0x08);
  r.run(1000);
  EXPECT_FALSE(r.m.timerParked()) << "the voice plays";
  playing = false;
  r.run(2);
  EXPECT_EQ(r.rec->readData(), 0x00);
  EXPECT_TRUE(r.m.timerParked());
}

TEST(KeyerQuiet, TheTickWakesTheKeyWaitsAsTheMessageMovesOnAndEnds) {
  KeyerRig r;
  Keyboard kb(r.m, r.m.terminal());
  r.run(200);
  std::vector<std::pair<std::int64_t, bool>> runs;  // the hook's runs: when, and sending
  r.m.addIdleHook([&] {
    runs.emplace_back(r.m.monotonicMicros(), r.k.sending());
    return Machine::IdleNext::whenWoken();
  });
  r.k.sendText("EE");
  r.m.pushPause(1000);
  r.m.pushKey(keys::Enter);
  EXPECT_EQ(kb.WaitKey(), keys::Enter);
  // At the start, at each slot the keyer enters, and as it ends: never more.
  ASSERT_GE(runs.size(), 3u);
  ASSERT_LE(runs.size(), 5u);
  EXPECT_TRUE(runs.front().second);
  EXPECT_FALSE(runs.back().second);
  EXPECT_LT(runs.back().first, r.m.monotonicMicros()) << "the end was seen at its tick, not at the key";
}

}  // namespace
}  // namespace zum::test
