// The card layer over the register model: BLASTER settings, the ports and values SbInit and
// SbStart program, interrupt routing and end of interrupt, the DMA buffer's 128 KB rule, the
// end of a transfer, the exit handler, and extended memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

#include "platform/headless.h"
#include "platform/sound/sound_backends.h"
#include "voice/sound_blaster.h"

namespace zum {
namespace {

// A card on the headless machine, a port log in front of it and the layer talking through it.
struct CardRig {
  HeadlessMachine m;
  MemorySoundBackend* backend = nullptr;
  PcSound* card = nullptr;
  std::unique_ptr<BusPorts> bus;
  std::unique_ptr<PortLog> log;
  std::unique_ptr<SoundBlaster> sb;
  BlasterSettings settings;

  explicit CardRig(const std::string& blaster = "A220 I5 D1 H5", bool withCard = true) {
    m.setEnv("BLASTER", blaster);
    if (withCard) {
      auto b = std::make_unique<MemorySoundBackend>();
      backend = b.get();
      m.setSoundBackend(std::move(b));
    }
    parseBlasterSettings(blaster, settings);
    card = &m.soundCard().pcSound({settings.A, settings.I, settings.D, settings.H});
    bus = std::make_unique<BusPorts>(m.bus().io);
    log = std::make_unique<PortLog>(*bus);
    sb = std::make_unique<SoundBlaster>(m, m.bus(), m.soundCard(), log.get());
  }
  InterruptVector vector(int n) { return m.bus().pic.getVector(n); }
  std::uint8_t port(std::uint16_t p) { return m.bus().io.in(p); }
  bool init(SoundDirection dir = SoundDirection::Playback) {
    return sb->SbInit(settings.A, settings.I, settings.H, dir, 22050);
  }
  // The DMA buffer filled with the sample numbers 0..511.
  void fillBuffer() {
    std::vector<std::uint8_t> bytes(1024);
    for (int i = 0; i < 512; ++i) {
      bytes[static_cast<std::size_t>(2 * i)] = static_cast<std::uint8_t>(i);
      bytes[static_cast<std::size_t>(2 * i + 1)] = static_cast<std::uint8_t>(i >> 8);
    }
    m.soundCard().conventionalMemory().write(sb->dmaBuffer().linear, bytes.data(), bytes.size());
  }
  // How many times the handler acknowledged an interrupt before the first write of `v` to
  // the DSP (-1: never written).
  int acksBeforeDsp(std::uint8_t v) const {
    int acks = 0;
    for (const auto& a : log->accesses()) {
      if (!a.write && a.port == settings.A + 0x0F) ++acks;
      if (a.write && a.port == settings.A + 0x0C && a.value == v) return acks;
    }
    return -1;
  }
};

TEST(BlasterSettings, ReadAsTheCardLayerReadsThem) {
  struct Case {
    const char* text;
    bool valid;
    int a, i, d, h;
  };
  const Case cases[] = {
      {"A220 I5 D1 H5 P330 T6", true, 0x220, 5, 1, 5},
      {"a240 i10 d3 h7", true, 0x240, 10, 3, 7},
      {"H6 D1 I7 A260", true, 0x260, 7, 1, 6},
      {"A220 I5 D1", false, 0x220, 5, 1, 255},  // no H
      {"", false, 255, 255, 255, 255},
      {"A22G I5 D1 H5", false, 255, 5, 1, 5},  // not a number
      {"A220 I5 D1 H500", false, 0x220, 5, 1, 255},
  };
  for (const Case& c : cases) {
    BlasterSettings s;
    EXPECT_EQ(parseBlasterSettings(c.text, s), c.valid) << c.text;
    EXPECT_EQ(s.A, c.a) << c.text;
    EXPECT_EQ(s.I, c.i) << c.text;
    EXPECT_EQ(s.D, c.d) << c.text;
    EXPECT_EQ(s.H, c.h) << c.text;
  }
}

TEST(BlasterSettings, StandInDependsOnASoundDevice) {
  HeadlessMachine withFiles;
  withFiles.setEnv("ZUM_SOUND_OUT", "/dev/null");
  EXPECT_EQ(withFiles.soundCard().blasterVariable(), "A220 I5 D1 H5");
  HeadlessMachine own;
  own.setEnv("BLASTER", "A240 I7 D1 H6");
  EXPECT_EQ(own.soundCard().blasterVariable(), "A240 I7 D1 H6");
  HeadlessMachine none;
  EXPECT_EQ(none.soundCard().blasterVariable(), "");
}

TEST(SoundBlaster, A220I5D1H5ProgramsIrq5AndChannel5) {
  CardRig r;
  const InterruptVector bios = r.vector(0x0D);
  ASSERT_TRUE(r.init());
  EXPECT_NE(r.vector(0x0D), bios);
  EXPECT_EQ(r.port(0x21) & 0x20, 0);  // IRQ 5 unmasked at the first 8259
  r.sb->AllocDmaBuffer();
  const DmaBuffer buf = r.sb->dmaBuffer();
  r.log->clear();
  r.sb->SbStart(1000);
  EXPECT_EQ(r.log->writesTo(0xD4), (std::vector<std::uint8_t>{5, 1}));  // masked, unmasked
  EXPECT_EQ(r.log->writesTo(0xD6), (std::vector<std::uint8_t>{0x59}));
  EXPECT_EQ(r.log->writesTo(0xC4), (std::vector<std::uint8_t>{static_cast<std::uint8_t>(buf.wordAddress), static_cast<std::uint8_t>(buf.wordAddress >> 8)}));
  EXPECT_EQ(r.log->writesTo(0xC6), (std::vector<std::uint8_t>{0xFF, 0x01}));
  EXPECT_EQ(r.log->writesTo(0x8B), (std::vector<std::uint8_t>{buf.page}));
  EXPECT_EQ(r.log->writesTo(0x22C), (std::vector<std::uint8_t>{0x41, 0x56, 0x22, 0xB6, 0x10, 0xFF, 0x00}));
}

TEST(SoundBlaster, RecordingUsesItsOwnModeAndCommands) {
  CardRig r("A220 I5 D1 H6");
  ASSERT_TRUE(r.init(SoundDirection::Recording));
  r.sb->AllocDmaBuffer();
  r.log->clear();
  r.sb->SbStart(256);
  EXPECT_EQ(r.log->writesTo(0xD6), (std::vector<std::uint8_t>{0x56}));
  EXPECT_EQ(r.log->writesTo(0xD4), (std::vector<std::uint8_t>{6, 2}));
  EXPECT_EQ(r.log->writesTo(0xC8).size(), 2u);
  EXPECT_EQ(r.log->writesTo(0x89).size(), 1u);
  EXPECT_EQ(r.log->writesTo(0x22C)[0], 0x42);
  EXPECT_EQ(r.log->writesTo(0x22C)[3], 0xBE);
}

TEST(SoundBlaster, PlaybackOfAThousandSamplesEndsAtTheFifthInterruptWithD9) {
  CardRig r;
  ASSERT_TRUE(r.init());
  r.sb->AllocDmaBuffer();
  r.fillBuffer();
  int interrupts = 0, doneAt = 0;
  r.sb->SetBlockHandler([&] {
    ++interrupts;
    if (r.sb->transferDone() && doneAt == 0) doneAt = interrupts - 1;
  });
  r.sb->SbStart(1000);
  r.m.advanceMicros(200000);
  EXPECT_TRUE(r.sb->transferDone());
  EXPECT_EQ(r.acksBeforeDsp(0xD9), 4);  // D9h in the handler of interrupt 5
  EXPECT_EQ(doneAt, 5);
  // The block after D9h is the last: its interrupt is the sixth, then the card is quiet.
  EXPECT_FALSE(r.card->transferRunning());
  EXPECT_EQ(r.card->interruptsRaised(), 6u);
  std::vector<std::int16_t> played = r.backend->played();
  ASSERT_EQ(played.size(), 6u * 256);
  for (std::size_t i = 0; i < played.size(); ++i) ASSERT_EQ(played[i], static_cast<std::int16_t>(i % 512)) << i;
  EXPECT_EQ(r.backend->closes(), 1);
}

TEST(SoundBlaster, Irq10UsesVector72hAndEndsEachInterruptAtBothControllers) {
  CardRig r("A220 I10 D1 H5");
  const InterruptVector bios = r.vector(0x72);
  ASSERT_TRUE(r.init());
  EXPECT_NE(r.vector(0x72), bios);
  EXPECT_EQ(r.port(0xA1) & 0x04, 0);
  r.sb->AllocDmaBuffer();
  r.log->clear();
  r.sb->SbStart(1000);
  r.m.advanceMicros(200000);
  // Every interrupt reached the handler (the second controller would hold back the next
  // one without its end of interrupt).
  EXPECT_EQ(r.acksBeforeDsp(0xD9), 4);
  EXPECT_EQ(r.log->writesTo(0x20).size(), 6u);
  EXPECT_EQ(r.log->writesTo(0xA0).size(), 6u);
  r.sb->SbShutdown();
  EXPECT_EQ(r.vector(0x72), bios);
  EXPECT_EQ(r.port(0xA1) & 0x04, 0x04);
}

TEST(SoundBlaster, DmaBufferStaysOnOneSideOfA128KBoundary) {
  struct Case {
    std::uint32_t block;
    std::uint32_t buffer;
  };
  const Case cases[] = {
      {0x1F000, 0x1F000},           // far from it: the lower half
      {0x1FBF0, 0x1FBF0},           // ends just below it
      {0x1FC00, 0x1FC00 + 1024},    // would end exactly at it: the upper half
      {0x1FE00, 0x1FE00 + 1024},    // would cross it
  };
  for (const Case& c : cases) {
    CardRig r;
    ASSERT_TRUE(r.init());
    r.m.soundCard().conventionalMemory().setHeapStart(c.block);
    std::uint32_t far = r.sb->AllocDmaBuffer();
    const DmaBuffer buf = r.sb->dmaBuffer();
    EXPECT_EQ(buf.block, c.block);
    EXPECT_EQ(buf.linear, c.buffer) << std::hex << c.block;
    EXPECT_EQ(ConventionalMemory::linearOf(far), c.buffer);
    EXPECT_EQ(buf.page, c.buffer >> 16);
    EXPECT_EQ(buf.wordAddress, (c.buffer >> 1) & 0xFFFF);
    // The card plays the buffer as it is: nothing wraps to the start of a 128 KB page.
    r.fillBuffer();
    r.sb->SbStart(256);
    r.m.advanceMicros(100000);
    std::vector<std::int16_t> played = r.backend->played();
    ASSERT_GE(played.size(), 512u);
    for (int i = 0; i < 512; ++i) ASSERT_EQ(played[static_cast<std::size_t>(i)], i) << std::hex << c.block;
    r.sb->FreeDmaBuffer(far);
    EXPECT_EQ(far, 0u);
  }
}

TEST(SoundBlaster, ShutdownAndExitHandlerPutBackTheVectorFoundFirst) {
  CardRig r;
  const InterruptVector bios = r.vector(0x0D);
  ASSERT_TRUE(r.init());
  ASSERT_TRUE(r.init());  // a second SbInit keeps the vector found first
  r.sb->SbShutdown();
  EXPECT_EQ(r.vector(0x0D), bios);
  EXPECT_EQ(r.port(0x21) & 0x20, 0x20);

  // At the end of the program, however it ends: the card paused, the channel masked, the
  // vector back.
  ASSERT_TRUE(r.init());
  r.sb->registerExitHandler();
  r.sb->AllocDmaBuffer();
  r.sb->SbStart(22050);
  r.m.advanceMicros(50000);
  r.log->clear();
  int code = r.m.runProgram([&] { r.m.exitProgram(2); });
  EXPECT_EQ(code, 2);
  EXPECT_EQ(r.log->writesTo(0x22C), (std::vector<std::uint8_t>{0xD5}));
  EXPECT_EQ(r.log->writesTo(0xD4), (std::vector<std::uint8_t>{5}));
  EXPECT_EQ(r.log->writesTo(0x20), (std::vector<std::uint8_t>{0x20}));
  EXPECT_FALSE(r.sb->installed());
  EXPECT_EQ(r.vector(0x0D), bios);
  std::size_t before = r.backend->played().size();
  r.m.advanceMicros(100000);
  EXPECT_EQ(r.backend->played().size(), before);  // paused: nothing more is played
}

TEST(SoundBlaster, NoCardAnswersWithoutASoundDevice) {
  CardRig r("A220 I5 D1 H5", false);
  const InterruptVector bios = r.vector(0x0D);
  EXPECT_FALSE(r.init());
  EXPECT_EQ(r.vector(0x0D), bios);
  EXPECT_EQ(r.port(0x22E), 0xFF);  // nothing on the bus there
  r.sb->DspWrite(0xD5);  // gives up instead of waiting forever
  EXPECT_EQ(r.sb->DspRead(), 0xFF);

  CardRig odd("A300 I5 D1 H5");  // no Sound Blaster 16 sits at 300h
  EXPECT_FALSE(odd.init());
}

TEST(ExtendedMemory, CapacityAllocationAndMoves) {
  HeadlessMachine m;
  m.setEnv("ZUM_XMS_KB", "300");
  ExtendedMemory& x = m.soundCard().extendedMemory();
  EXPECT_EQ(x.freeKb(), 300);
  std::uint16_t a = 0, b = 0;
  EXPECT_FALSE(x.allocate(431, a));
  ASSERT_TRUE(x.allocate(200, a));
  EXPECT_EQ(x.freeKb(), 100);
  EXPECT_FALSE(x.allocate(101, b));
  ASSERT_TRUE(x.allocate(100, b));

  ConventionalMemory& low = m.soundCard().conventionalMemory();
  std::uint32_t buf = low.allocate(16);
  const std::uint8_t bytes[4] = {1, 2, 3, 4};
  low.write(buf, bytes, 4);
  XmsMoveBlock mv{4, 0, ConventionalMemory::farPointer(buf), a, 1000};
  EXPECT_TRUE(x.move(mv));
  XmsMoveBlock back{4, a, 1000, 0, ConventionalMemory::farPointer(buf + 8)};
  EXPECT_TRUE(x.move(back));
  std::uint8_t out[4] = {};
  low.read(buf + 8, out, 4);
  EXPECT_EQ(out[3], 4);
  XmsMoveBlock odd{3, 0, ConventionalMemory::farPointer(buf), a, 0};
  EXPECT_FALSE(x.move(odd));
  XmsMoveBlock beyond{4, 0, ConventionalMemory::farPointer(buf), b, 100 * 1024 - 2};
  EXPECT_FALSE(x.move(beyond));
  EXPECT_TRUE(x.release(a));
  EXPECT_EQ(x.freeKb(), 200);

  HeadlessMachine plain;
  EXPECT_EQ(plain.soundCard().extendedMemory().freeKb(), 65535);
  HeadlessMachine bad;
  bad.setEnv("ZUM_XMS_KB", "lots");
  EXPECT_EQ(bad.soundCard().extendedMemory().freeKb(), 65535);
}

}  // namespace
}  // namespace zum
