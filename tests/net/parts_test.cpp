// The pieces of the station network without a program: the event format, the outbox on
// the disk, the station view.
#include <gtest/gtest.h>

#include "harness.h"
#include "net/event.h"
#include "net/net_subsystems.h"
#include "net/outbox.h"
#include "net/station_view.h"

namespace zum::test {
namespace {

// Builds an event by hand with just the fields these tests look at. The serial keeps the low 16
// bits of n, so number 70000 gives serial 4464, while e.number keeps the whole value.
NetEvent event(const std::string& pos, std::uint32_t n, EventOp op, std::uint32_t index, const std::string& call,
               int band = 1) {
  NetEvent e;
  e.position = pos;
  e.number = n;
  e.op = op;
  e.index = index;
  e.qso.setCall(call);
  e.qso.band = static_cast<std::uint8_t>(band);
  e.qso.serial = static_cast<std::uint16_t>(n);
  return e;
}

TEST(NetEvent, RoundTripAndMessageId) {
  // 70000 doesn't fit in 16 bits, so the round trip fails if the number is packed any narrower
  // than its type.
  NetEvent e = event("A2", 70000, EventOp::Inserted, 12, "JA1ABC", 4);
  e.frequencyHz = 21012345;
  e.qso.setRcvdNumber("123");
  std::string data = eventData(e);
  ASSERT_EQ(data.size(), kEventSize);
  std::optional<NetEvent> d = decodeEvent(data);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->position, "A2");
  EXPECT_EQ(d->number, 70000u);
  EXPECT_EQ(d->op, EventOp::Inserted);
  EXPECT_EQ(d->index, 12u);
  EXPECT_EQ(d->qso, e.qso);
  EXPECT_EQ(d->frequencyHz, 21012345u);
  EXPECT_EQ(d->messageId(), "A2-70000");
}

TEST(NetEvent, BytesThatDoNotParseAreRefused) {
  const std::string good = eventData(event("A", 1, EventOp::Logged, 0, "K1AR"));
  struct Case {
    const char* what;
    std::size_t at;
    char byte;
  };
  // Offsets into the packed event: the operation is at 4, the name from 5, the number from 13, the
  // index from 17 and the QSO record from 21, so 21 + 19 is byte 19 of the record. Each case
  // spoils one byte of a good event, so a change of the layout must be followed here.
  const Case cases[] = {
      {"magic", 0, 'X'},       {"version", 3, '2'},     {"operation 0", 4, 0},   {"operation 5", 4, 5},
      {"name with a dot", 5, '.'}, {"name blank", 5, ' '}, {"number 0", 13, 0},   {"band 6", 21 + 19, 6},
      {"mode 2", 21 + 20, 2},  {"report 9", 21 + 14, 9}, {"prefix length 7", 21 + 21, 7},
  };
  for (const Case& c : cases) {
    std::string bad = good;
    bad[c.at] = c.byte;
    EXPECT_FALSE(decodeEvent(bad)) << c.what;
  }
  EXPECT_FALSE(decodeEvent(good.substr(0, 63)));
  EXPECT_FALSE(decodeEvent(good + "x"));
  EXPECT_FALSE(decodeEvent("{\"call\":\"K1AR\"}"));
  std::string farIndex = good;
  // The index is stored low byte first, so this sets its highest byte and turns index 0 into
  // 0x7F000000.
  farIndex[17 + 3] = 0x7F;
  EXPECT_FALSE(decodeEvent(farIndex));
}

TEST(SpotMessage, KindAndLineOnlyAndNoLineEndsFromTheNetwork) {
  EXPECT_EQ(encodeSpot({false, "DX de K1AR: 14025.0 JA1ABC"}), "S DX de K1AR: 14025.0 JA1ABC");
  EXPECT_EQ(encodeSpot({true, "To ALL de K1AR"}), "A To ALL de K1AR");
  // A refused message gives "none", which keeps it apart from an accepted one with an empty line
  // ("S|").
  auto line = [](std::string_view data) {
    std::optional<SpotMessage> s = decodeSpot(data, 8);
    return s ? std::string(s->announcement ? "A|" : "S|") + s->line : std::string("none");
  };
  EXPECT_EQ(line("S DX de K1"), "S|DX de K1");
  EXPECT_EQ(line("A To ALL de K1AR"), "A|To ALL d");  // cut to the list's length
  // The length is given because the text holds a NUL, where a plain C string would end. Nine
  // counts the literal's own closing NUL too; both NULs, the CR and the LF are dropped, which
  // leaves "DXd".
  EXPECT_EQ(line(std::string("S D\r\nX\0d", 9)), "S|DXd");
  EXPECT_EQ(line("S "), "S|");
  for (std::string_view bad : {"", "S", "SDX de", "X DX de", "s DX de"}) EXPECT_EQ(line(bad), "none") << bad;
}

TEST(NetSetting, ServersAndPositionName) {
  NetSetting s;
  std::string error;
  ASSERT_TRUE(parseNetSetting("nats://10.0.0.1:4222,10.0.0.2:4222  run1", s, error));
  EXPECT_EQ(s.servers, (std::vector<std::string>{"nats://10.0.0.1:4222", "nats://10.0.0.2:4222"}));
  EXPECT_EQ(s.position, "RUN1");
  // The dot separates tokens in a NATS subject, and > and * are its wildcards. The event has eight
  // bytes for the name, from 5 to 12, and TOOLONGNAME needs eleven.
  for (const char* bad : {"", "nats://h:4222", "nats://h:4222 A B", "nats://h:4222 TOOLONGNAME", "nats://h:4222 A.B",
                          "nats://h:4222 A>", "nats://h:4222 *"})
    EXPECT_FALSE(parseNetSetting(bad, s, error)) << bad;
}

// A folder for TEST.out; open() gives the outbox as a new run finds it.
class OutboxFile : public ::testing::Test {
 protected:
  std::unique_ptr<Outbox> open() {
    auto box = std::make_unique<Outbox>(fs, "TEST.out");
    EXPECT_TRUE(box->open());
    return box;
  }
  // Must stay declared before fs: members are built in the order of declaration, and fs takes its
  // path from dir.
  TempDir dir;
  FileSystem fs{dir.path()};
};

TEST_F(OutboxFile, EventsSurviveAReopenUntilAcknowledged) {
  {
    // The block destroys this outbox before the next open(), so what the second one knows has come
    // from the disk.
    auto box = open();
    EXPECT_EQ(box->nextNumber(), 1u);
    // Event numbers start at 1 and log indexes at 0, hence n - 1.
    for (std::uint32_t n = 1; n <= 3; ++n) box->add(event("A", n, EventOp::Logged, n - 1, std::string("K").append(std::to_string(n))));
    box->acknowledge(1);
  }
  auto box = open();
  std::vector<NetEvent> p = box->pending();
  ASSERT_EQ(p.size(), 2u);
  EXPECT_EQ(p[0].number, 2u);
  // callView() pads the call with blanks, so just the part that matters is compared.
  EXPECT_EQ(p[1].qso.callView().substr(0, 2), "K3");
  EXPECT_EQ(box->nextNumber(), 4u);
}

TEST_F(OutboxFile, SettledNumbersAreWrittenAnewAndAcknowledgedByThem) {
  {
    auto box = open();
    box->add(event("A", 1, EventOp::Logged, 5, "K1AR"));
    box->add(event("A", 2, EventOp::Logged, 6, "W1AW"));
    // The stream holds five events of A: these two follow them.
    box->settle(5, {event("A", 6, EventOp::Logged, 5, "K1AR"), event("A", 7, EventOp::Logged, 6, "W1AW")});
    // The two waiting events went from 1 and 2 to 6 and 7, so the next number is 8.
    EXPECT_EQ(box->nextNumber(), 8u);
    // Goes by the new numbers: 6 settles K1AR and leaves W1AW, number 7, waiting.
    box->acknowledge(6);
    EXPECT_EQ(box->pendingCount(), 1u);
  }
  auto box = open();
  ASSERT_EQ(box->pendingCount(), 1u);
  EXPECT_EQ(box->pending()[0].number, 7u);
  EXPECT_EQ(box->pending()[0].qso.callView().substr(0, 4), "W1AW");
  EXPECT_EQ(box->nextNumber(), 8u);
}

TEST_F(OutboxFile, ATornLastEventIsLeftOutAndTheNumbersGoOnAfterACompaction) {
  {
    auto box = open();
    for (std::uint32_t n = 1; n <= 257; ++n) box->add(event("A", n, EventOp::Logged, n - 1, "K1AR"));
    box->acknowledge(257);  // everything acknowledged: the file is written anew, header alone
  }
  // The header is as long as one event, so the first event starts at kEventSize.
  EXPECT_EQ(std::filesystem::file_size(dir / "TEST.out"), kEventSize);
  {
    auto box = open();
    // No event is left to count from, so the numbering has to survive in the header. Starting
    // again at 1 would reuse numbers already sent.
    EXPECT_EQ(box->nextNumber(), 258u);
    box->add(event("A", 258, EventOp::Logged, 257, "W1AW"));
  }
  // A crash in the middle of the next add: half a record at the end.
  std::string bytes = dir.read("TEST.out");
  // The file is now the header, event 258 whole and the first 20 bytes of a copy of it.
  dir.write("TEST.out", bytes + bytes.substr(kEventSize, 20));
  auto box = open();
  ASSERT_EQ(box->pendingCount(), 1u);
  EXPECT_EQ(box->pending()[0].number, 258u);
  box->add(event("A", 259, EventOp::Logged, 258, "N1MM"));
  EXPECT_EQ(box->pendingCount(), 2u);
  // Opened while box is still alive, so the add must already be in the file. It also shows that
  // event 259 didn't land behind the 20 torn bytes, where it would be read out of step.
  auto again = open();
  EXPECT_EQ(again->pendingCount(), 2u);
}

TEST_F(OutboxFile, AnInterruptedRewriteIsFinishedAtOpen) {
  {
    auto box = open();
    box->add(event("A", 1, EventOp::Logged, 0, "K1AR"));
  }
  // Leaves the disk as a rewrite does when it stops between removing the old file and naming the
  // new one: the events are in the .$$$ file alone.
  std::filesystem::rename(dir / "TEST.out", dir / "TEST.out.$$$");
  auto box = open();
  EXPECT_EQ(box->pendingCount(), 1u);
  EXPECT_FALSE(dir.exists("TEST.out.$$$"));
}

TEST(StationView, EventsApplyOnceInTheirOrder) {
  StationView v("A");
  EXPECT_TRUE(v.apply(event("B", 1, EventOp::Logged, 0, "K1AR")));
  EXPECT_TRUE(v.apply(event("B", 3, EventOp::Changed, 0, "K1ZZ")));  // early: waits for 2
  EXPECT_EQ(v.position("B")->qsos[0].callText.view(), "K1AR");
  // Fills the gap: event 2 appends W1AW, then the waiting event 3 turns the first QSO into K1ZZ,
  // and lastNumber goes from 1 to 3.
  EXPECT_TRUE(v.apply(event("B", 2, EventOp::Logged, 1, "W1AW")));
  const PositionLog* b = v.position("B");
  ASSERT_EQ(b->qsos.size(), 2u);
  EXPECT_EQ(b->qsos[0].callText.view(), "K1ZZ");
  EXPECT_EQ(b->lastNumber, 3u);
  EXPECT_FALSE(v.apply(event("B", 2, EventOp::Logged, 1, "W1AW")));  // seen before
  // The log goes from K1ZZ, W1AW to JA1ABC, K1ZZ, W1AW; the delete at index 2 then takes W1AW off
  // the end.
  EXPECT_TRUE(v.apply(event("B", 4, EventOp::Inserted, 0, "JA1ABC")));
  EXPECT_TRUE(v.apply(event("B", 5, EventOp::Deleted, 2, "W1AW")));
  ASSERT_EQ(b->qsos.size(), 2u);
  EXPECT_EQ(b->qsos[0].callText.view(), "JA1ABC");
  EXPECT_EQ(b->qsos[1].callText.view(), "K1ZZ");
  // An index beyond the log's end is dropped without harm.
  EXPECT_FALSE(v.apply(event("B", 6, EventOp::Changed, 9, "X")));
  // An early event returns true, as 3 did above. False here means that 6 was counted although it
  // was dropped, so one bad index doesn't hold up the events after it.
  EXPECT_FALSE(v.apply(event("B", 7, EventOp::Inserted, 9, "X")));
  EXPECT_EQ(b->qsos.size(), 2u);
}

TEST(StationView, DupesAndPartialsComeFromTheOthersOnly) {
  StationView v("A");
  v.apply(event("A", 1, EventOp::Logged, 0, "W1AW", 2));
  v.apply(event("C", 1, EventOp::Logged, 0, "JA1ABC/1", 2));
  v.apply(event("B", 1, EventOp::Logged, 0, "JA1XYZ", 3));
  QsoRecord q;
  q.setCall("JA1ABC");
  q.band = 2;
  // C logged JA1ABC/1, so the dupe check matches the call without its suffix.
  EXPECT_EQ(v.dupeAt(q), "C");
  q.band = 3;
  EXPECT_EQ(v.dupeAt(q), "");
  q.setCall("W1AW");
  q.band = 2;
  EXPECT_EQ(v.dupeAt(q), "");  // the own position's QSOs are its own log's business
  q.setCall("JA1");
  EXPECT_EQ(v.partialMatches(q, false, false).size(), 1u);
  // With the second argument true the band no longer matters: B's JA1XYZ on band 3 joins C's QSO
  // on band 2.
  EXPECT_EQ(v.partialMatches(q, true, false).size(), 2u);
  EXPECT_EQ(v.recent().size(), 2u);
  EXPECT_EQ(v.otherQsoCount(), 2u);
}

// The view marks what its test calls damaged as each event applies (a change may mend a
// record or damage it): a marked QSO is kept but is no dupe, no partial match and not among
// the latest.
TEST(StationView, ADamagedRecordIsKeptButCountsNowhereUntilAChangeMendsIt) {
  StationView v("A");
  // Set before the first event, since the mark is made as an event applies.
  v.setDamageTest([](const QsoRecord& r) { return r.month > 12; });
  auto damaged = [](NetEvent e) {
    e.qso.month = 13;
    return e;
  };
  v.apply(damaged(event("B", 1, EventOp::Logged, 0, "JA1ABC", 2)));
  // Inserted in front, so JA1ABC moves to index 1, which the changes below address. Damaged QSOs
  // must keep their places, or later indexes from B would hit the wrong record.
  v.apply(damaged(event("B", 2, EventOp::Inserted, 0, "W1AW", 2)));
  QsoRecord q;
  q.setCall("JA1ABC");
  q.band = 2;
  const PositionLog* b = v.position("B");
  ASSERT_EQ(b->qsos.size(), 2u);
  EXPECT_TRUE(b->qsos[0].damaged && b->qsos[1].damaged);
  EXPECT_EQ(b->qsos[1].qso.month, 13) << "as the event carried it";
  EXPECT_EQ(v.dupeAt(q), "");
  EXPECT_TRUE(v.partialMatches(q, true, false).empty());
  EXPECT_TRUE(v.recent().empty());
  v.apply(event("B", 3, EventOp::Changed, 1, "JA1ABC", 2));  // mended
  EXPECT_FALSE(b->qsos[1].damaged);
  EXPECT_EQ(v.dupeAt(q), "B");
  EXPECT_EQ(v.partialMatches(q, true, false).size(), 1u);
  // The same call and band with month 13 again: the mark follows the latest content, so the dupe
  // goes away.
  v.apply(damaged(event("B", 4, EventOp::Changed, 1, "JA1ABC", 2)));
  EXPECT_EQ(v.dupeAt(q), "");
}

}  // namespace
}  // namespace zum::test
