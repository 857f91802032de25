// Reading zum.cfg: defaults, every rule of a line, and the closing steps.
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "harness.h"
#include "keyer/config.h"

namespace zum::test {
namespace {

using namespace std::string_literals;

struct Cfg {
  TempDir dir;
  HeadlessMachine m{{}, dir.path()};
  Settings s;
  Settings read(const std::string& text, const ConfigHooks& hooks = {}) {
    dir.write("zum.cfg", text);
    readConfigFile(m, m.console(), s, hooks);
    return s;
  }
};

TEST(Config, WithoutAFileEverySettingHasItsDefault) {
  Cfg c;
  c.m.setEnv("BAK", "/tmp/bk");
  readConfigFile(c.m, c.m.console(), c.s);
  const Settings& s = c.s;
  EXPECT_EQ(s.cwSpeed, 35);
  EXPECT_EQ(s.cwWeight, 50);
  EXPECT_EQ(s.cqRepeatMax, 15);
  EXPECT_EQ(s.pttDelayTicks, 232);
  EXPECT_EQ(s.pttHoldTicks, 232);
  EXPECT_FALSE(s.pttControl);
  EXPECT_TRUE(s.sidetoneOn);
  EXPECT_EQ(s.saveEvery, 10);
  EXPECT_FALSE(s.timeLag) << "no lag: the machine's own offset from UTC";
  EXPECT_EQ(s.backupDir.view(), "/tmp/bk\\");
  EXPECT_EQ(s.subFileName.view(), "ZUM.SUB");
  EXPECT_EQ(s.spcFileName.view(), "ZUM.SPC");
  EXPECT_EQ(s.packetSpeedCode, 4);
  EXPECT_EQ(s.packetPort, 1);
  EXPECT_EQ(s.keyPortKind, kNoPort);
  EXPECT_EQ(s.voiceKeys[1][8].label.view(), "       ");
  EXPECT_EQ(std::string() + s.cutZero + s.cutOne + s.cutNine, "OAN");
  EXPECT_EQ(s.paddleDotCode, 1);
  EXPECT_EQ(s.paddleDashCode, 3);
  // The CQ alternatives are copies of the (empty) first message.
  EXPECT_TRUE(s.cqMessage2.empty());
  EXPECT_TRUE(s.cqMessage3.empty());
}

// One line (or a few) and what it must leave in the record.
struct LineCase {
  const char* name;
  std::string cfg;
  std::function<void(const Settings&)> check;
};

class ConfigLines : public ::testing::TestWithParam<LineCase> {};

TEST_P(ConfigLines, Apply) {
  Cfg c;
  c.dir.write("CQ.RAW", "x");
  GetParam().check(c.read(GetParam().cfg));
}

const LineCase kLineCases[] = {
    {"BlankBeforeCommentMakesNumberInvalid", "WPM 25 ;fast\n", [](const Settings& s) { EXPECT_EQ(s.cwSpeed, 35); }},
    {"CommentRightAfterNumber", "WPM 25;fast\n", [](const Settings& s) { EXPECT_EQ(s.cwSpeed, 25); }},
    {"SpeedOutOfRange", "WPM 61\nWPM 0\n", [](const Settings& s) { EXPECT_EQ(s.cwSpeed, 35); }},
    {"SpeedModulo256", "WPM 286\n", [](const Settings& s) { EXPECT_EQ(s.cwSpeed, 30); }},
    {"NegativeByteWraps", "WPM -226\n", [](const Settings& s) { EXPECT_EQ(s.cwSpeed, 30); }},
    {"HugeNumberIsNoNumber", "WPM 99999999999999999999999\nSAVE 4294967297\n",
     [](const Settings& s) {
       EXPECT_EQ(s.cwSpeed, 35);
       EXPECT_EQ(s.saveEvery, 10);
     }},
    {"LeadingBlanksAndSign", "WPM \t +40\n", [](const Settings& s) { EXPECT_EQ(s.cwSpeed, 40); }},
    {"MessageKeepsCaseKeyDoesNot", "f2_a cq test $M\n", [](const Settings& s) { EXPECT_EQ(s.cwMessage(1, 2).view(), "cq test $M"); }},
    {"MessageKeepsTrailingBlanks", "F2_B tu  \n", [](const Settings& s) { EXPECT_EQ(s.cwMessage(2, 2).view(), "tu  "); }},
    {"MessageCutTo100", "F3_A " + std::string(150, 'X') + "\n", [](const Settings& s) { EXPECT_EQ(s.cwMessage(1, 3).size(), 100u); }},
    {"ValueUpperCasedForOtherKeys", "tone off\n", [](const Settings& s) { EXPECT_FALSE(s.sidetoneOn); }},
    {"ToneWithTrailingBlankIsOn", "TONE OFF\nTONE OFF \n", [](const Settings& s) { EXPECT_TRUE(s.sidetoneOn); }},
    {"Cq2BeforeMycallGetsEmptyCall", "CQ2 CQ $M TEST\nMYCALL JA1ZZZ\nCQ3 CQ $M TEST\n",
     [](const Settings& s) {
       EXPECT_EQ(s.cqMessage2.view(), "CQ  TEST");
       EXPECT_EQ(s.cqMessage3.view(), "CQ JA1ZZZ TEST");
     }},
    {"MycallIntoFirstMessageAtTheEnd", "F1_A CQ $M $M\nMYCALL ja1zzz\n",
     [](const Settings& s) {
       EXPECT_EQ(s.cwMessage(1, 1).view(), "CQ JA1ZZZ JA1ZZZ");
       EXPECT_EQ(s.cqMessage2.view(), "CQ JA1ZZZ JA1ZZZ");
       EXPECT_EQ(s.cqMessage3.view(), "CQ JA1ZZZ JA1ZZZ");
     }},
    {"MycallHoldingItsOwnMacroExpandsOnce", "MYCALL A$MB\nF1_A $M\n",
     [](const Settings& s) { EXPECT_EQ(s.cwMessage(1, 1).view(), "A$MB"); }},
    {"EmptyAndBlankLinesChangeNothing", "F1_A CQ\n\n   F1_A XX\n\t\nWPM 20\n",
     [](const Settings& s) {
       EXPECT_EQ(s.cwMessage(1, 1).view(), "CQ");
       EXPECT_EQ(s.cwSpeed, 20);
     }},
    {"MalformedMessageKeys", "F0_A X\nF10_A X\nVF0_B X\nF1_C X\nF1A X\nF1_AB X\n",
     [](const Settings& s) {
       for (int b = 1; b <= 2; ++b)
         for (int n = 1; n <= 9; ++n) EXPECT_TRUE(s.cwMessage(b, n).empty());
       EXPECT_EQ(s.voiceKeys[1][0].label.view(), "       ");
     }},
    {"VoiceKeyWithExistingFile", "VF2_A CQ-TEST CQ.RAW\n",
     [](const Settings& s) {
       EXPECT_EQ(s.voiceKeys[0][1].label.view(), "CQ-TEST");
       EXPECT_EQ(s.voiceKeys[0][1].file.view(), "CQ.RAW");
     }},
    {"VoiceKeyWithMissingFile", "VF2_A CQ-TEST NONE.RAW\n",
     [](const Settings& s) {
       EXPECT_EQ(s.voiceKeys[0][1].label.view(), "CQ-TEST");
       EXPECT_TRUE(s.voiceKeys[0][1].file.empty());
     }},
    {"VoiceLabelCutTo7", "VF1_A VERYLONGNAME X.RAW\n", [](const Settings& s) { EXPECT_EQ(s.voiceKeys[0][0].label.view(), "VERYLON"); }},
    {"ReverseTwiceUnswaps", "REVERSE ON\nREVERSE ON\n",
     [](const Settings& s) {
       EXPECT_EQ(s.paddleDotCode, 1);
       EXPECT_EQ(s.paddleDashCode, 3);
     }},
    {"ReverseOnceSwaps", "REVERSE ONCE\n",
     [](const Settings& s) {
       EXPECT_EQ(s.paddleDotCode, 3);
       EXPECT_EQ(s.paddleDashCode, 1);
     }},
    {"BaudExact", "BAUD 9600\n", [](const Settings& s) { EXPECT_EQ(s.packetSpeedCode, 7); }},
    {"BaudWithTrailingBlank", "BAUD 2400 \n", [](const Settings& s) { EXPECT_EQ(s.packetSpeedCode, 4); }},
    {"PttDelayZeroStillSwitchesPttOn", "PTTDELAY 0\nPTTHOLD 0\n",
     [](const Settings& s) {
       EXPECT_TRUE(s.pttControl);
       EXPECT_EQ(s.pttDelayTicks, 232);
       EXPECT_EQ(s.pttHoldTicks, 232);
     }},
    {"PttTimesAsUnsigned16", "PTTDELAY 65537\nPTTHOLD 500\n",
     [](const Settings& s) {
       EXPECT_EQ(s.pttDelayTicks, 1);  // 1 ms
       EXPECT_EQ(s.pttHoldTicks, 582);
     }},
    {"PttDelayGarbageStillSwitchesPttOn", "PTTDELAY abc\n", [](const Settings& s) { EXPECT_TRUE(s.pttControl); }},
    {"TimeLagRange", "TIMELAG -12\nTIMELAG 13\n", [](const Settings& s) { EXPECT_EQ(s.timeLag, -12); }},
    {"BakWithoutValue", "BAK\n", [](const Settings& s) { EXPECT_EQ(s.backupDir.view(), "\\"); }},
    {"BakGetsBackslash", "BAK c:\\save\nSAVE 0\nSAVE 256\nSAVE 25\n",
     [](const Settings& s) {
       EXPECT_EQ(s.backupDir.view(), "C:\\SAVE\\");
       EXPECT_EQ(s.saveEvery, 25);
     }},
    {"WeightAndCqMax", "WEIGHT 100\nWEIGHT 75\nCQMAX 0\nCQMAX 3\n",
     [](const Settings& s) {
       EXPECT_EQ(s.cwWeight, 75);
       EXPECT_EQ(s.cqRepeatMax, 3);
     }},
    {"Loops", "LOOP 2.5\nVLOOP 1e1\nLOOP 3,5\nVLOOP inf\n",
     [](const Settings& s) {
       EXPECT_DOUBLE_EQ(s.cqRepeatSeconds, 2.5);
       EXPECT_DOUBLE_EQ(s.voiceRepeatSeconds, 10.0);
     }},
    {"CutLetters", "ZERO t\nONE\nNINE 9x\n",
     [](const Settings& s) { EXPECT_EQ(std::string() + s.cutZero + s.cutOne + s.cutNine, "TA9"); }},
    {"ExchangeAndCall", "ZONE 25\nPROV 10\nMYCALL " + std::string(40, 'K') + "\n",
     [](const Settings& s) {
       EXPECT_EQ(s.myExchange.view(), "10");
       EXPECT_EQ(s.myCall.size(), 32u);
     }},
    {"Tnc", "TNC COM2\nTNC COM3\n", [](const Settings& s) { EXPECT_EQ(s.packetPort, 2); }},
    {"UnusedKeysRead", "FIXWPM 30\nCLOCKX 81\nCLOCKY 2\nALLOWDUPE on\nRETCODE crlf\nCITY tokyo\n",
     [](const Settings& s) {
       EXPECT_EQ(s.fixWpm, 30);
       EXPECT_EQ(s.clockX, 71);
       EXPECT_EQ(s.clockY, 2);
       EXPECT_TRUE(s.allowDupe);
       EXPECT_TRUE(s.retCodeCrLf);
       EXPECT_EQ(s.city.view(), "TOKYO");
     }},
    {"BinaryBytesAndLongLines",
     "WPM\x01\xff 2\n"s + std::string(300, 'F') + "\nMYC\0ALL X\nWPM 22\r\n"s + std::string(400, ' ') + "WPM 5\n",
     [](const Settings& s) {
       EXPECT_EQ(s.cwSpeed, 22);
       EXPECT_TRUE(s.myCall.empty());
     }},
};

INSTANTIATE_TEST_SUITE_P(Lines, ConfigLines, ::testing::ValuesIn(kLineCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Config, KeyingPortsFromTheTableOrAPath) {
  Cfg c;
  c.dir.write("ttyFAKE", "");
  std::string dev = (c.dir.path() / "ttyFAKE").string();
  c.m.setEnv("ZUM_COM2", dev);
  c.m.setEnv("ZUM_LPT1", (c.dir.path() / "parport-fake").string());  // absent
  c.read("CWPORT COM2\nPADDLE LPT1\n");
  EXPECT_EQ(c.s.keyPortKind, 12);
  EXPECT_EQ(c.s.keyDevice, dev);
  EXPECT_TRUE(c.s.paddleDevice.empty());
  // A port without a device, or a number out of range, keeps the earlier setting.
  c.read("CWPORT COM2\nCWPORT LPT1\nCWPORT COM5\nCWPORT LPT4\n");
  EXPECT_EQ(c.s.keyPortKind, 12);
  // A device path, taken as written.
  c.dir.write("parportX", "");
  std::string pp = (c.dir.path() / "parportX").string();
  c.read("CWPORT " + pp + "\nPADDLE " + pp + "\n");
  EXPECT_EQ(c.s.keyPortKind, kPrinterDevice);
  EXPECT_EQ(c.s.keyDevice, pp);
  EXPECT_EQ(c.s.paddleDevice, pp);
  c.read("CWPORT " + dev + "  \n");
  EXPECT_EQ(c.s.keyPortKind, kSerialDevice);
}

TEST(Config, BangLineIsShownAndWaitedOn) {
  Cfg c;
  auto before = c.m.monotonicMicros();
  c.read("!Hello world ;not shown\nWPM 20\n");
  EXPECT_EQ(c.m.text(1, 1, 12), "Hello world ");
  EXPECT_GE(c.m.monotonicMicros() - before, 4000000);
  EXPECT_EQ(c.s.cwSpeed, 20);
}

TEST(Config, SoundAsksTheVoiceKeyer) {
  Cfg c;
  int calls = 0;
  ConfigHooks hooks;
  hooks.enableVoiceKeyer = [&] {
    ++calls;
    return true;
  };
  c.read("SOUND OFF\nSOUND ON\n", hooks);
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(c.s.voiceEnabled);
  c.read("SOUND ON\n");  // no hook: ignored
  EXPECT_FALSE(c.s.voiceEnabled);
}

TEST(Config, ReadAgainStartsFromDefaults) {
  Cfg c;
  c.read("F1_A CQ\nWPM 20\nMYCALL JA1ZZZ\n");
  c.read("");
  EXPECT_TRUE(c.s.cwMessage(1, 1).empty());
  EXPECT_EQ(c.s.cwSpeed, 35);
  EXPECT_TRUE(c.s.myCall.empty());
}

TEST(Config, TickConversions) {
  EXPECT_EQ(pttMillisToTicks(200), 232);
  EXPECT_EQ(pttMillisToTicks(0), 1);
  EXPECT_EQ(secondsToTicks(3.5), 4074);
  EXPECT_EQ(secondsToTicks(-1), 0);
  EXPECT_EQ(secondsToTicks(1e300), 0x7FFFFFFF);
}

}  // namespace
}  // namespace zum::test

namespace zum::test {
namespace {

TEST(Config, GarbageNeverTouchesAnotherSetting) {
  // Every key, repeated with malformed values and random bytes, and a known line at the end.
  const char* keys[] = {"F1_A", "VF1_A", "CQ2", "CQ3", "BAK", "SAVE", "BAUD", "CWPORT", "PADDLE", "WPM",
                        "CQMAX", "WEIGHT", "PTTDELAY", "PTTHOLD", "TIMELAG", "PROV", "ZONE", "MYCALL",
                        "LOOP", "VLOOP", "TNC", "TONE", "ZERO", "ONE", "NINE", "REVERSE", "SOUND", "FIXWPM",
                        "CITY", "CLOCKX", "CLOCKY", "ALLOWDUPE", "RETCODE"};
  std::mt19937 rng(7);
  std::string cfg;
  for (int i = 0; i < 3000; ++i) {
    cfg += keys[rng() % std::size(keys)];
    cfg += rng() % 2 ? " " : "\t";
    int n = static_cast<int>(rng() % 300);
    for (int j = 0; j < n; ++j) {
      char c = static_cast<char>(rng() % 256);
      if (c != '\n' && c != '\r') cfg += c;
    }
    cfg += "\n";
  }
  cfg += "WPM 33\nTIMELAG 3\n";
  Cfg c;
  c.read(cfg);
  EXPECT_EQ(c.s.cwSpeed, 33);
  EXPECT_EQ(c.s.timeLag, 3);
  EXPECT_LE(c.s.myCall.size(), 32u);
  EXPECT_EQ(c.s.messageBank, 1);
  EXPECT_TRUE(c.s.cwWeight >= 1 && c.s.cwWeight <= 99);
}

}  // namespace
}  // namespace zum::test
