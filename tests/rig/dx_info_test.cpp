// Send DX info with a radio: the frequency field opens with the radio's frequency in kHz
// while the link is up, stays editable, and Esc still ends the dialogue.
#include <gtest/gtest.h>

#include <memory>

#include "../packet/packet_support.h"
#include "platform/rig.h"

namespace zum::test {
namespace {

TEST(RigDxInfo, TheFrequencyFieldOpensWithTheRadiosFrequencyWhileTheLinkIsUp) {
  struct Case {
    const char* what;
    bool answering;
    std::vector<std::uint16_t> keys;
    std::string field, sent;
  };
  const std::vector<Case> cases = {
      {"as it stands", true, {keys::Enter, keys::Enter, keys::Enter}, "14025.3   ", "DX 14025.3 K1ABC \r"},
      {"edited", true, {keys::CtrlE, keys::Backspace, 0x0635, keys::Enter, keys::Enter, keys::Enter}, "14025.3   ",
       "DX 14025.5 K1ABC \r"},
      {"Esc", true, {keys::Esc}, "14025.3   ", ""},
      {"the radio down: empty", false, {keys::Enter}, "          ", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PacketRun r({"TEST"}, "MYCALL JA1ZZZ\nRIG 1\n");
    auto radio = std::make_shared<ScriptedRig>();
    radio->setRadioFrequency(14025300);
    radio->setAnswering(c.answering);
    r.machine.setRig(radio);
    r.machine.pushPause(RigLink::kPollMs + 1);
    r.machine.typeText("K1ABC");
    r.machine.pushKey(pkeys::CtrlS);
    std::string field;
    r.machine.pushAction([&] { field = r.text(10, 10, 10); });
    r.machine.pushKeys(c.keys);
    r.machine.pushPause(50);
    r.go();
    ASSERT_TRUE(r.keysRanOut);
    EXPECT_EQ(field, c.field);
    EXPECT_EQ(r.tnc->sent(), c.sent);
    EXPECT_EQ(r.text(12, 23, 5), "K1ABC");
  }
}

}  // namespace
}  // namespace zum::test
