// Paddle keying, polled once a tick like the idle hook, and the decoder of its characters.
#include <gtest/gtest.h>

#include "keyer/paddle.h"
#include "keyer_support.h"

namespace zum::test {
namespace {

constexpr std::uint8_t kOpen = 0xFF, kDot = 0xDF, kDash = 0xEF, kBoth = 0xCF;  // status bits 5 and 4

struct PaddleRig : KeyerRig {
  Paddle p{m, m.serialPorts(), m.terminal(), k, s};
  PortRecorder* contacts = nullptr;
  int elements = 0;
  explicit PaddleRig(std::uint16_t kind = 1) : KeyerRig(kind) {
    auto c = std::make_unique<PortRecorder>();
    contacts = c.get();
    p.setDevice(std::move(c));
    p.setOnElement([this] { ++elements; });
    run(101);  // the keyer's start-up wait
  }
  // n ticks with the contacts as given, polled after each tick.
  void hold(std::uint8_t status, int n) {
    contacts->setStatus(status);
    for (int i = 0; i < n; ++i) {
      run(1);
      p.pollPaddle();
    }
  }
  std::string capture() {
    auto c = k.paddleCapture();
    std::string s;
    for (auto e : c) {
      if (e == element::End) break;
      s += e == element::Dot ? '.' : e == element::Dash ? '-' : e == element::Space ? '_' : e == element::PttLead ? 'L' : 0xAA3F;
    }
    return s;
  }
};

std::vector<std::int64_t> lengths(const std::vector<PortRecorder::Edge>& e) {
  std::vector<std::int64_t> v;
  for (std::size_t i = 1; i < e.size(); ++i) v.push_back(e[i].when - e[i - 1].when);
  return v;
}

TEST(Paddle, HeldDotRepeatsWithOneSpaceAndEndsTheCharacterAfterOneAndAHalfDots) {
  PaddleRig r;
  r.hold(kDot, 250);
  r.hold(kOpen, 1);
  auto e = r.edges();
  ASSERT_EQ(e.size(), 6u);
  // Dots of 47 ticks; between them the element space and the PaddleEnd tick.
  EXPECT_EQ(lengths(e), (std::vector<std::int64_t>{47, 48, 47, 48, 47}));
  std::int64_t lastUp = e.back().when;
  for (int i = 0; i < 200 && r.k.sending(); ++i) r.hold(kOpen, 1);
  EXPECT_FALSE(r.k.sending());
  // The space after the last dot (47 ticks), then 69 ticks of waiting at PaddleEnd.
  EXPECT_EQ(static_cast<std::int64_t>(r.m.timerTicks()) - lastUp, 47 + 69);
  EXPECT_EQ(r.capture(), "._._._");
  EXPECT_EQ(r.k.readPos(), 1);
  EXPECT_EQ(r.k.paddleWritePos(), 1);
}

TEST(Paddle, SqueezeFromIdleAppendsNothingThenAlternates) {
  PaddleRig r;
  r.hold(kBoth, 50);
  EXPECT_EQ(r.elements, 0);
  EXPECT_FALSE(r.k.sending());
  r.hold(kDash, 1);
  r.hold(kBoth, 700);
  r.hold(kOpen, 400);
  std::string c = r.capture();
  ASSERT_GE(c.size(), 6u);
  EXPECT_EQ(c.substr(0, 6), "-_._-_");
}

TEST(Paddle, ElementMemoryQueuesTheOtherContact) {
  PaddleRig r;
  r.hold(kDash, 5);
  r.hold(kOpen, 30);
  r.hold(kDot, 3);  // while the dash is still being sent
  r.hold(kOpen, 600);
  EXPECT_EQ(r.capture(), "-_._");
  EXPECT_EQ(decodePaddleCharacter(r.k.paddleCapture()), 0xAA00 | 'N');
}

TEST(Paddle, OneContactBreaksIntoAMessageSqueezeDoesNot) {
  PaddleRig r;
  r.k.sendText("TEST TEST TEST");
  r.hold(kOpen, 400);
  r.hold(kBoth, 50);
  EXPECT_GT(r.k.readPos(), 16);
  EXPECT_EQ(r.elements, 0);
  r.hold(kDot, 120);
  r.hold(kOpen, 800);
  EXPECT_FALSE(r.k.sending());
  // The message stopped where it was; the paddle's space and dot went out instead.
  EXPECT_EQ(r.capture(), "__._");
  EXPECT_EQ(decodePaddleCharacter(r.k.paddleCapture()), 0xAA00 | 'E');
}

TEST(Paddle, PttHoldBetweenCharacters) {
  PaddleRig r;
  r.s.pttControl = true;
  r.hold(kDot, 2);
  auto ptt = [&] {
    std::vector<PortRecorder::Write> v;
    for (auto& w : r.rec->writes())
      if (w.reg == PortRecorder::Data) v.push_back(w);
    return v;
  };
  ASSERT_EQ(ptt().size(), 1u);
  EXPECT_EQ(ptt()[0].value, 0x08);
  r.hold(kOpen, 232);  // the lead time first
  EXPECT_TRUE(r.edges().empty());
  r.hold(kOpen, 300);  // the dot, its space, the completion: the character is captured
  ASSERT_EQ(r.edges().size(), 2u);
  EXPECT_EQ(r.capture(), "L._");  // the lead element stands first
  EXPECT_EQ(decodePaddleCharacter(r.k.paddleCapture()), 0xAA00 | 'E');
  EXPECT_FALSE(r.m.timerParked()) << "the PTT hold is counted";
  r.hold(kDash, 2);  // a new character within the hold time: no new lead, PTT stays
  r.hold(kOpen, 200);
  EXPECT_EQ(r.edges().size(), 4u);
  EXPECT_EQ(ptt().size(), 1u);
  std::int64_t lastUp = r.edges().back().when;
  for (int i = 0; i < 1000 && r.k.sending(); ++i) r.hold(kOpen, 1);
  ASSERT_EQ(ptt().size(), 2u);
  EXPECT_EQ(ptt()[1].value, 0x00);
  // The space, the completion of 69 ticks and its tick, then the hold of 232 ticks.
  EXPECT_EQ(ptt()[1].when - lastUp, 47 + 69 + 1 + 232);
  r.run(2);
  EXPECT_TRUE(r.m.timerParked()) << "the hold is over";
  // The capture holds the second character alone, so it decodes as itself.
  EXPECT_EQ(r.capture(), "-_");
  EXPECT_EQ(decodePaddleCharacter(r.k.paddleCapture()), 0xAA00 | 'T');
}

TEST(Paddle, ReverseAndMouse) {
  PaddleRig r;
  r.k.swapPaddle();
  r.hold(kDot, 2);
  r.hold(kOpen, 600);
  EXPECT_EQ(r.capture(), "-_");
  // Without a paddle port the mouse is the paddle: the right button is the dot contact,
  // which gives dashes when reversed.
  Paddle mouse(r.m, r.m.serialPorts(), r.m.terminal(), r.k, r.s);
  r.m.setMouseButtons(2);
  mouse.pollPaddle();
  r.m.setMouseButtons(0);
  r.hold(kOpen, 600);
  EXPECT_EQ(r.capture(), "-_");
}

TEST(Paddle, PollRunsFromTheIdleHook) {
  PaddleRig r;
  r.p.start();
  // The printer port's contacts are polled in every turn of the key waits; at rest that
  // poll is all: the keyer's timer sleeps.
  EXPECT_EQ(r.m.idle(), r.m.monotonicMicros() + 1000);
  r.run(3000);
  EXPECT_TRUE(r.m.timerParked());
  const std::uint64_t ran = r.m.timerTicksRun();
  r.run(3000);
  EXPECT_EQ(r.m.timerTicksRun(), ran);
  // A contact keys at the next tick all the same.
  r.contacts->setStatus(kDot);
  r.m.idle();
  EXPECT_TRUE(r.k.sending());
  const auto touched = static_cast<std::int64_t>(r.m.timerTicks());
  r.run(2);
  ASSERT_EQ(r.edges().size(), 1u);
  EXPECT_EQ(r.edges()[0].when, touched + 1);
  r.p.stop();
  r.contacts->setStatus(kOpen);
  r.run(3000);
  EXPECT_TRUE(r.m.timerParked()) << "no paddle is polled any more";
}

TEST(Paddle, TheMousePaddleIsPolledOnlyWhileAButtonIsHeld) {
  KeyerRig r;
  Paddle mouse(r.m, r.m.serialPorts(), r.m.terminal(), r.k, r.s);
  mouse.start();
  r.run(200);
  EXPECT_TRUE(r.m.timerParked());
  EXPECT_EQ(r.m.idle(), Machine::kNoDeadline) << "no button: the waits sleep until a report";
  std::uint64_t wakes = r.m.wakes();
  r.m.setMouseButtons(2);  // a report wakes the waits
  EXPECT_GT(r.m.wakes(), wakes);
  EXPECT_EQ(r.m.idle(), r.m.monotonicMicros() + 1000);
  EXPECT_TRUE(r.k.sending());
  r.m.setMouseButtons(0);
  for (int i = 0; i < 400 && r.k.sending(); ++i) {
    r.run(1);
    r.m.idle();
  }
  EXPECT_EQ(r.m.idle(), Machine::kNoDeadline);
  r.run(5);
  EXPECT_TRUE(r.m.timerParked());
  EXPECT_EQ(r.edges().size(), 2u);
  mouse.stop();
}

TEST(Paddle, EightDitsKeyedAreTheErrorSign) {
  // Eight dits fill the capture to its end (15 elements and the closing FFh); the decoder
  // reads them as the error sign, like six or seven.
  for (int dits : {6, 7, 8}) {
    PaddleRig r;
    r.hold(kDot, 95 * (dits - 1) + 40);
    for (int i = 0; i < 400 && r.k.sending(); ++i) r.hold(kOpen, 1);
    ASSERT_EQ(r.elements, dits);
    EXPECT_EQ(decodePaddleCharacter(r.k.paddleCapture()), 0xAA08) << dits;
  }
}

TEST(PaddleDecoder, Patterns) {
  auto cap = [](std::initializer_list<std::uint8_t> e) {
    std::array<std::uint8_t, 16> c{};
    c.fill(0);
    std::size_t i = 0;
    for (auto x : e) c[i++] = x;
    return c;
  };
  const std::uint8_t F = 0xFF;
  EXPECT_EQ(decodePaddleCharacter(cap({1, 0, 3, 0, F})), 0xAA00 | 'A');
  EXPECT_EQ(decodePaddleCharacter(cap({3, 0, 1, 0, 1, 0, 3, 0, 1, 0, F})), 0xAA00 | '/');
  EXPECT_EQ(decodePaddleCharacter(cap({3, 0, 3, 0, 3, 0, 3, 0, 3, 0, F})), 0xAA00 | '0');
  EXPECT_EQ(decodePaddleCharacter(cap({1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0})), 0xAA00 | 0xAA3F);  // not closed
  std::array<std::uint8_t, 16> eight{};
  for (int i = 0; i < 8; ++i) eight[static_cast<std::size_t>(2 * i)] = 1;
  eight[15] = F;  // the capture holds 15 elements: eight dits are closed by its last entry
  EXPECT_EQ(decodePaddleCharacter(eight), 0xAA08);
  EXPECT_EQ(decodePaddleCharacter(cap({1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, F})), 0xAA08);  // six dits
  EXPECT_EQ(decodePaddleCharacter(cap({F})), 0xAA00 | 0xAA3F);
  EXPECT_EQ(decodePaddleCharacter(cap({1, 0, 1, 0, 3, 0, 3, 0, 1, 0, 1, 0, F})), 0xAA00 | 0xAA3F);  // "?" is not in the table
  EXPECT_EQ(decodePaddleCharacter(cap({0x55, 1, 0, 3, 0, F})), 0xAA00 | 'A');  // keyed with PTT control
}

}  // namespace
}  // namespace zum::test
