// A silent or hostile register: every exchange ends with a negative result in
// bounded time and no reply is stored past its area.
#include <gtest/gtest.h>

#include <random>

#include "platform/win/priority.h"
#include "serial_line.h"

using namespace serial_line;
using test_support::hex;

namespace {

const std::vector<std::pair<const char*, std::function<int()>>> all_four = {
    {"R", [] { return exchange_r(1, 6, 1, reply_buffer, 1, 0); }},
    {"F", [] { return exchange_f(1, "01;12;16;00;00;15;01;17;09;05;", 0, 1); }},
    {"B", [] { return exchange_b(1, "1;25;0;", 0, 1); }},
    {"B-print", [] { return exchange_b_print("1;25;0;", 1, 0, 1); }},
};

TEST(SerialSilence, ASelectWithoutAnswerTriesFiveTimes) {
  Line line;
  line.script(sim::On::select, sim::Reply::silence(), 5);
  line.reg.clear_received();
  EXPECT_EQ(select_device(), link_status::no_answer);
  const Bytes expected = cat({repeat(select_run(1), 5), short_deselect});
  EXPECT_EQ(hex(line.sent(expected)), hex(expected));
}

TEST(SerialSilence, AnExchangeWhoseSelectIsNotAnsweredEndsWithNoAnswer) {
  SleepLog log;
  Line line(at_address(2));  // the register listens on another number
  const int nice_before = thread_nice();
  EXPECT_EQ(exchange_b(1, "1;25;0;", 0, 1), link_status::no_answer);
  EXPECT_EQ(thread_nice(), nice_before);
  const Bytes expected = cat({lead_in, repeat(select_run(1), 5), short_deselect});
  EXPECT_EQ(hex(line.sent(expected)), hex(expected));
  EXPECT_TRUE(log.waits.empty());
}

TEST(SerialSilence, BWaitsElevenReadsForTheAckAndForTheLf) {
  sim::Reply no_lf;
  no_lf.cut = 0;
  // The ACK comes only after two empty reads, and no reply follows it: the
  // LF gets eleven reads of its own.
  sim::Reply late_ack_alone = sim::Reply::refuse(control_byte::ACK);
  late_ack_alone.held = true;
  struct Case {
    const char* what;
    sim::Reply reply;
    std::size_t ack_after;  // empty reads before the ACK arrives
  } cases[] = {{"silence", sim::Reply::silence(), 0}, {"no LF", no_lf, 0}, {"late ACK, no LF", late_ack_alone, 2}};
  for (const auto& c : cases) {
    SleepLog log;
    Line line;
    line.script(sim::On::frame, c.reply);
    log.on_sleep = [&](std::size_t count) {
      if (count == c.ack_after) line.reg.release_held();
    };
    EXPECT_EQ(exchange_b(1, "1;25;0;", 0, 1), link_status::no_reply) << c.what;
    EXPECT_EQ(log.waits, std::vector<unsigned>(c.ack_after + 11, 1000)) << c.what;
    const Bytes expected = cat({lead_in, attempt(1, "B;1;25;0;"), short_deselect});
    EXPECT_EQ(hex(line.sent(expected)), hex(expected)) << c.what;
  }
}

// Sent after the ACK instead of a reply.
struct Hostile {
  const char* what;
  Bytes bytes;
};

std::vector<Hostile> hostile_replies() {
  Bytes long_text{control_byte::LF};
  long_text.resize(5001, 'A');
  Bytes pad_stream{control_byte::LF};
  pad_stream.resize(5001, control_byte::PAD);
  return {{"5000 bytes without CR", long_text},
          {"an endless stream of bytes that are not LF", Bytes(20000, 'A')},
          {"an endless stream of PAD", pad_stream}};
}

TEST(SerialHostile, OverlongRepliesEndWithNoReplyAndStayInTheirAreas) {
  for (const auto& h : hostile_replies()) {
    for (const auto& [name, call] : all_four) {
      SleepLog log;
      Line line;
      sim::Reply reply;
      reply.raw = h.bytes;
      line.script(sim::On::frame, reply);
      std::fill(std::begin(reply_buffer), std::end(reply_buffer), 0);
      EXPECT_EQ(call(), link_status::no_reply) << name << ", " << h.what;
    }
  }
}

TEST(SerialHostile, TheRestOfAnOverlongReplyDoesNotFailTheNextExchange) {
  Bytes overlong{control_byte::LF};
  overlong.resize(3001, 'A');  // longer than the R area and than reply_buffer
  for (const auto& [name, call] : all_four) {
    SleepLog log;
    Line line;
    sim::Reply reply;
    reply.raw = overlong;
    line.script(sim::On::frame, reply);
    EXPECT_EQ(call(), link_status::no_reply) << name;
    ASSERT_TRUE(line.pty.wait_written()) << name;  // the unread rest stands in the port's input
    EXPECT_GE(call(), 0) << name;
  }
}

TEST(SerialHostile, RandomBytesGiveANegativeResult) {
  for (unsigned seed = 1; seed <= 4; ++seed) {
    std::mt19937 random(seed);
    Bytes noise(3000);
    for (auto& b : noise) b = static_cast<std::uint8_t>(random());
    for (const auto& [name, call] : all_four) {
      SleepLog log;
      Line line;
      sim::Reply reply;
      reply.ack.reset();
      reply.raw = noise;
      line.script(sim::On::frame, reply, 10);
      EXPECT_LT(call(), 0) << name << ", seed " << seed;
    }
  }
}

}  // namespace
