// The radio's link on its own: the bands of frequencies, the RIG setting and the hamlib
// backend's checks, the status line's texts, and the link's polls, retries and thread.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

#include "harness.h"
#include "logger/qso_record.h"
#include "platform/headless.h"
#include "platform/rig.h"
#include "rig/rig_control.h"
#include "screen/screen.h"

namespace zum::test {
namespace {

// NaN compares false with every number, so a check that only rejects values below or above a limit
// would let it through.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// A logged frequency counts units of 100 Hz, rounded to the nearest: 14025340 Hz becomes 140253.
// The band edges hold before rounding: 21450040 Hz would round to 214500, the top of band 4, yet
// it must give 0.
TEST(RigBands, AFrequencyBelongsToTheBandWhoseEdgesHoldIt) {
  struct Case {
    double hz;
    int band;  // -1: no band, no QSO frequency
    QsoFrequency logged;
  } cases[] = {
      {1799950, -1, 0},       {1800000, 0, 18000},     {1999999.9, 0, 20000},  {3525000, 1, 35250},
      {3999949, 1, 39999},    {4000100, -1, 0},        {7000000, 2, 70000},    {7300000, 2, 73000},
      {10110000, -1, 0},      {14025340, 3, 140253},   {14350000, 3, 143500},  {21000000, 4, 210000},
      {21449960, 4, 214500}, {21450040, -1, 0},  {28000000, 5, 280000},   {29700000, 5, 297000},  {29700100, -1, 0},
      {145000000, -1, 0},     {0, -1, 0},              {-14025000, -1, 0},     {kNaN, -1, 0},
      {kInf, -1, 0},          {6e11, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hz);
    QsoFrequency f = qsoFrequencyFromHz(c.hz);
    EXPECT_EQ(f, c.logged);
    // For the rows outside the bands f is 0, so this also checks that 0 belongs to no band.
    auto band = bandOfFrequency(f);
    EXPECT_EQ(band ? *band : -1, c.band);
    if (c.band >= 0) {
      EXPECT_EQ(frequencyInBand(f, static_cast<std::uint8_t>(c.band)), f);
      // The same frequency must come back as 0 for the neighbouring band. The modulo wraps the
      // last band round to the first, which keeps the index valid.
      EXPECT_EQ(frequencyInBand(f, static_cast<std::uint8_t>((c.band + 1) % kBandCount)), 0u);
    }
  }
  // 297000 does not fit in 16 bits, so the round trip fails if the encoding drops the bytes above
  // the lowest two.
  EXPECT_EQ(decodeFrequency(encodeFrequency(297000).data()), 297000u);
  EXPECT_EQ(encodeFrequency(0x01020304)[0], 0x04);  // little-endian
}

TEST(RigSetting, TheWordsGiveModelDeviceAndSpeedOrWhatIsWrong) {
  HeadlessMachine m;
  // The row with com2 in lower case must find its device through this variable.
  m.setEnv("ZUM_COM2", "/dev/ttyUSB7");
  struct Case {
    const char* text;
    const char* error;  // "" when it parses
    int model;
    const char* device;
    int baud;
  } cases[] = {
      {"1", "", 1, "", 0},
      {"2 127.0.0.1:4532", "", 2, "127.0.0.1:4532", 0},
      {"  3073\t/dev/ttyUSB0  19200 ", "", 3073, "/dev/ttyUSB0", 19200},
      {"3073 com2 9600", "", 3073, "/dev/ttyUSB7", 9600},
      {"IC7300 /dev/ttyUSB0", "not a model number: IC7300", 0, "", 0},
      {"-5", "not a model number: -5", 0, "", 0},
      {"3073 /dev/ttyUSB0 fast", "wrong speed fast", 3073, "/dev/ttyUSB0", 0},
      {"3073 /dev/ttyUSB0 19200 8N1", "model device [bit rate]: 3073 /dev/ttyUSB0 19200 8N1", 0, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    RigSpec spec;
    auto err = parseRigSetting(m, c.text, spec);
    // No error at all and the "" of the table compare equal here. The spec is looked at only after
    // a successful parse, so nothing is promised about its contents after an error.
    EXPECT_EQ(err.value_or(""), c.error);
    if (*c.error == 0) {
      EXPECT_EQ(spec.model, c.model);
      EXPECT_EQ(spec.device, c.device);
      EXPECT_EQ(spec.baud, c.baud);
    }
  }
}

// /dev/null stands in for a serial device because it exists, which lets those rows get as far as
// the speed check. 12345 lies between 4800 and 115200 and is still refused, so being inside the
// range is not enough.
TEST(HamlibRig, AWrongSpecIsRefusedWithItsReason) {
  struct Case {
    RigSpec spec;
    const char* error;
  } cases[] = {
      {{99999, "", 0}, "unknown model 99999"},
      {{3073, "", 0}, "no device for model 3073"},  // IC-7300: a serial radio
      {{3073, "/dev/zum-no-such-device", 0}, "/dev/zum-no-such-device not found"},
      {{3073, "/dev/null", 12345}, "wrong speed 12345 (4800-115200)"},
      {{3073, "/dev/null", 1200}, "wrong speed 1200 (4800-115200)"},
      {{2, "localhost:99999", 0}, "not host:port: localhost:99999"},
      {{2, "localhost:4532", 9600}, "wrong speed 9600 (a network radio has none)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    std::string error;
    EXPECT_EQ(makeHamlibRig(c.spec, error), nullptr);
    EXPECT_EQ(error, c.error);
  }
  // A speed of 0 means none was given, and model 2 may go without a device. open() is not called,
  // so no radio has to answer for these to pass.
  for (RigSpec good : {RigSpec{1, "", 0}, RigSpec{3073, "/dev/null", 19200}, RigSpec{2, "[::1]:4532", 0}, RigSpec{2, "", 0}}) {
    std::string error;
    EXPECT_NE(makeHamlibRig(good, error), nullptr) << good.model << " " << good.device << ": " << error;
  }
}

TEST(HamlibRig, TheDummyRadioIsTunedAndRead) {
  std::string error;
  auto rig = makeHamlibRig({1, "", 0}, error);
  ASSERT_NE(rig, nullptr);
  ASSERT_TRUE(rig->open());
  ASSERT_TRUE(rig->setFrequency(21025300));
  double hz = 0;
  ASSERT_TRUE(rig->readFrequency(hz));
  EXPECT_EQ(hz, 21025300);
  rig->close();
}

// The first and last rows are both down: with nothing polled yet the text is empty, later it is
// the reason. While up, Hz are shown as kHz with one decimal, so 14025300 gives 14025.3, and 145
// MHz is shown although it lies in no amateur band of the log.
TEST(RigStatusText, FrequencyWhileUpReasonWhileDownNothingBeforeThePoll) {
  struct Case {
    RigStatus status;
    const char* text;
  } cases[] = {
      {{false, 0, "", 0}, ""},
      {{true, 14025300, "", 1}, "RIG 14025.3 kHz"},
      {{true, 145000000, "", 1}, "RIG 145000.0 kHz"},
      {{true, 0, "", 1}, "RIG: no frequency"},
      {{true, -7e6, "", 1}, "RIG: no frequency"},
      {{true, kNaN, "", 1}, "RIG: no frequency"},
      {{true, 6e11, "", 1}, "RIG: no frequency"},
      {{false, 0, "I/O error", 2}, "RIG: I/O error"},
  };
  for (const Case& c : cases) EXPECT_EQ(rigStatusText(c.status), c.text);
}

// poll() returns true only when the status changed, and version() counts those changes: 1 after
// coming up, 2 after going down, and still 2 after the failed retries.
TEST(RigLink, UpWhileTheRadioAnswersDownOnceAndRetriedEverySecond) {
  auto owned = std::make_unique<ScriptedRig>();
  // The link takes over the radio, so this plain pointer is good only as long as the link lives.
  ScriptedRig* radio = owned.get();
  RigLink link(std::move(owned));
  EXPECT_EQ(link.version(), 0u);
  radio->setRadioFrequency(7012000);
  EXPECT_TRUE(link.poll());
  EXPECT_TRUE(link.status().up);
  EXPECT_EQ(link.status().hz, 7012000);
  EXPECT_FALSE(link.poll());  // nothing new
  EXPECT_EQ(link.version(), 1u);

  radio->setAnswering(false);
  EXPECT_TRUE(link.poll());
  EXPECT_FALSE(link.status().up);
  EXPECT_EQ(link.status().error, "not answering");
  // Ten more polls (two seconds): the radio is tried twice, and the status stays as it was.
  for (int i = 0; i < 2 * RigLink::kRetryPolls; ++i) EXPECT_FALSE(link.poll());
  // One opening by the first poll and one for each kRetryPolls polls while down; attempts that
  // fail are counted too.
  EXPECT_EQ(radio->opens(), 1 + 2);
  EXPECT_EQ(link.version(), 2u);

  radio->setAnswering(true);
  radio->setRadioFrequency(21300000);
  bool back = false;
  // The loop must stop at the first true, since the next poll would find nothing new and overwrite
  // it with false.
  for (int i = 0; i < RigLink::kRetryPolls && !back; ++i) back = link.poll();
  EXPECT_TRUE(back);
  EXPECT_TRUE(link.status().up);
  EXPECT_EQ(link.status().hz, 21300000);
}

TEST(RigLink, ThePollThreadPollsUntilItIsStopped) {
  auto radio = std::make_unique<ScriptedRig>();
  ScriptedRig* r = radio.get();
  RigLink link(std::move(radio));
  {
    // The lambda refers to the link on the stack, so the thread sits in an inner scope and is
    // stopped before the link goes away.
    PollThread thread([&] { link.poll(); }, 5);
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (r->reads() < 3 && std::chrono::steady_clock::now() < until) {
      // The frequency keeps changing and the status is read here while the other thread polls, so
      // both sides use the link and the radio at the same time.
      r->setRadioFrequency(14000000 + r->reads());
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      (void)link.status();
    }
  }
  const int reads = r->reads();
  EXPECT_GE(reads, 3);
  EXPECT_TRUE(link.status().up);
  // Four times the 5 ms interval, enough for a thread still running to show itself by more reads.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(r->reads(), reads);  // stopped
}

TEST(RigLink, ATuneGoesOutWithTheNextPollAndIsDroppedWhileTheRadioIsDown) {
  auto owned = std::make_unique<ScriptedRig>();
  ScriptedRig* radio = owned.get();
  RigLink link(std::move(owned));
  // tune() only leaves a request; the next poll sends it before reading, which is why that one
  // poll already reports 21025300.
  link.tune(21025300);
  EXPECT_TRUE(link.poll());  // opened, tuned, read back
  EXPECT_EQ(link.status().hz, 21025300);
  EXPECT_EQ(radio->tunes(), 1);
  EXPECT_FALSE(link.poll());
  EXPECT_EQ(radio->tunes(), 1);  // once

  radio->setAnswering(false);
  EXPECT_TRUE(link.poll());  // down
  link.tune(14025000);       // asked while the radio waits to be tried again
  radio->setAnswering(true);
  for (int i = 0; i < RigLink::kRetryPolls; ++i) link.poll();
  EXPECT_TRUE(link.status().up);
  EXPECT_EQ(link.status().hz, 21025300);  // the old request was not carried over
  EXPECT_EQ(radio->tunes(), 1);
}

TEST(RigLink, AHungCallHoldsUpItsThreadOnlyAndIsLeftBehindWhenTheThreadStops) {
  auto owned = std::make_unique<ScriptedRig>();
  ScriptedRig* radio = owned.get();
  // Shared ownership lets a thread that is left behind keep the link, and through it the radio,
  // after the test has dropped its own reference.
  auto link = std::make_shared<RigLink>(std::move(owned));
  // The time passed to pollRunningFor() is in microseconds of the steady clock, so the 20000 below
  // is 20 ms.
  auto now = [] {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  };
  EXPECT_EQ(link->pollRunningFor(now()), 0);
  radio->setHanging(true);
  auto alive = std::make_shared<int>(0);
  std::weak_ptr<int> watch = alive;
  // alive is moved into the lambda, which then holds the only strong reference, so watch expires
  // exactly when the lambda is destroyed.
  auto thread = std::make_unique<PollThread>([link, alive = std::move(alive)] { link->poll(); }, 5);
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (link->pollRunningFor(now()) < 20000 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_GE(link->pollRunningFor(now()), 20000);  // the poll is under way, and stays so
  const auto before = std::chrono::steady_clock::now();
  // Destroying the PollThread waits about kStopWaitMs for the hung poll and then gives up on it;
  // the 400 ms below are slack for a busy machine.
  thread.reset();
  const auto took = std::chrono::steady_clock::now() - before;
  EXPECT_LT(took, std::chrono::milliseconds(PollThread::kStopWaitMs + 400));
  EXPECT_FALSE(watch.expired());  // the poll still holds what it uses
  link.reset();
  // The radio still exists here because the hung thread's lambda owns the link. Once the call
  // returns the radio may be gone, so the pointer must not be used after this line.
  radio->setHanging(false);  // the call comes back: the thread ends and lets go of the radio
  until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!watch.expired() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_TRUE(watch.expired());
}

TEST(RigLink, AWakeRunsTheNextPollAtOnce) {
  auto owned = std::make_unique<ScriptedRig>();
  ScriptedRig* radio = owned.get();
  RigLink link(std::move(owned));
  PollThread thread([&] { link.poll(); }, 60000);  // once a minute: only wakes bring more
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // A poll tunes before it reads, so after the first read the request below can only go out with a
  // later poll, and within the time limit only wake() can bring one.
  while (radio->reads() < 1 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  link.tune(7012000);
  thread.wake();
  while (radio->tunes() < 1 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(radio->tunes(), 1);
}

TEST(RigControl, AWrongSettingIsSaidOnTheStartUpScreenAndNoRadioIsUsed) {
  struct Case {
    const char* setting;
    const char* message;
  } cases[] = {
      {"99999", "RIG: unknown model 99999 - logging without the radio"},
      {"3073", "RIG: no device for model 3073 - logging without the radio"},
      {"3073 /dev/zum-no-such-device 19200", "RIG: /dev/zum-no-such-device not found - logging without the radio"},
      {"3073 /dev/null 12345", "RIG: wrong speed 12345 (4800-115200) - logging without the radio"},
      {"KENWOOD", "RIG: not a model number: KENWOOD - logging without the radio"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    HeadlessMachine m;
    Screen screen(m, m.terminal());
    // The message is expected on the cursor's line, so the row set here must match the row read
    // back below.
    screen.console().gotoXY(1, 9);
    RigControl rig(m, m.rigPort(), screen);
    const std::int64_t before = m.monotonicMicros();
    rig.start(c.setting);
    EXPECT_FALSE(rig.active());
    EXPECT_EQ(m.text(2, 9, static_cast<int>(std::string(c.message).size())), c.message);
    // The headless clock is simulated and moves by the waits alone, so the three seconds can be
    // compared exactly and cost no real time.
    EXPECT_EQ(m.monotonicMicros() - before, 3000000);  // waited on, to be read
    EXPECT_EQ(m.rig(), nullptr);
  }
  // A blank setting asks for no radio and is no error: start() returns without the three-second
  // wait, and the clock stays at 0.
  HeadlessMachine m;
  Screen screen(m, m.terminal());
  RigControl rig(m, m.rigPort(), screen);
  rig.start("  ");
  EXPECT_FALSE(rig.active());
  EXPECT_EQ(m.monotonicMicros(), 0);
}

}  // namespace
}  // namespace zum::test
