// A register that refuses, errs, corrupts or cuts its replies: the serial
// exchanges' retries, results and exact byte runs.
#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/win/priority.h"
#include "serial_line.h"

using namespace serial_line;
using test_support::hex;

namespace {

enum class Which { r, f, b, b_print };

struct Exchange {
  Which which;
  const char* name;
  const char* command;  // as framed
};

// The commands must match what call() sends: R builds its text from table 6 and row 1, while F, B
// and B-print put their letter and a semicolon before the data.
const Exchange all_four[] = {{Which::r, "R", "R6;1;"},
                             {Which::f, "F", "F;01;12;16;00;00;15;01;17;09;05;"},
                             {Which::b, "B", "B;1;25;0;"},
                             {Which::b_print, "B-print", "B;1;25;0;"}};

// Runs one exchange with device 1. The results differ in meaning on success: R gives the length of
// the reply text, F and B the length of the frame they sent, B-print the count of reply bytes
// before the CR. Tests over all four therefore compare exact values only for failures or case by
// case.
int call(Which which) {
  switch (which) {
    case Which::r:
      return exchange_r(1, 6, 1, reply_buffer, 1, 0);
    case Which::f:
      return exchange_f(1, "01;12;16;00;00;15;01;17;09;05;", 0, 1);
    case Which::b:
      return exchange_b(1, "1;25;0;", 0, 1);
    case Which::b_print:
      return exchange_b_print("1;25;0;", 1, 0, 1);
  }
  return 0;
}

Bytes closing(Which which) {
  return which == Which::r ? r_closing : fb_closing;
}

TEST(SerialFaults, AByteOtherThanAckIsRetriedExceptByR) {
  for (const auto& e : all_four) {
    SleepLog log;
    Line line;
    line.script(sim::On::frame, sim::Reply::refuse(0x15), 10);
    if (e.which == Which::r) {
      // R gives up at the first refusal and sends nothing after the frame, not even its closing
      // run.
      EXPECT_EQ(call(e.which), link_status::no_reply) << e.name;
      const Bytes expected = cat({lead_in, attempt(1, e.command)});
      EXPECT_EQ(hex(line.sent(expected)), hex(expected)) << e.name;
    } else {
      EXPECT_EQ(call(e.which), link_status::no_reply) << e.name;
      // A refused frame gets no acknowledge run, so ten bare attempts follow each other, each with
      // its own select, and one closing run ends them.
      const Bytes expected = cat({lead_in, repeat(attempt(1, e.command), 10), fb_closing});
      EXPECT_EQ(hex(line.sent(expected)), hex(expected)) << e.name;
      EXPECT_TRUE(log.waits.empty()) << e.name;  // F sleeps only after an ACK
    }
  }
}

TEST(SerialFaults, ARefusedFrameIsAnsweredAtTheNextAttempt) {
  SleepLog log;
  Line line;
  line.script(sim::On::frame, sim::Reply::refuse(0x15), 1);
  // 13 is the length of the frame sent: nine characters of B;1;25;0; plus LF, CR and two CRC
  // bytes.
  EXPECT_EQ(exchange_b(1, "1;25;0;", 0, 1), 13);
  const Bytes expected = cat({lead_in, attempt(1, "B;1;25;0;"), attempt(1, "B;1;25;0;"), ack_run, fb_closing});
  EXPECT_EQ(hex(line.sent(expected)), hex(expected));
}

TEST(SerialFaults, TenErrorRepliesEndWithErrorReply) {
  for (const auto& e : all_four) {
    SleepLog log;
    Line line;
    line.script(sim::On::frame, sim::Reply::with_text("E;3;"), 10);
    EXPECT_EQ(call(e.which), link_status::error_reply) << e.name;
    // An error reply is still a well-formed reply, so each one is acknowledged before the next
    // attempt. After the tenth comes the closing run, and all but R add the short deselect.
    Bytes expected = cat({lead_in, repeat(cat({attempt(1, e.command), ack_run}), 10), closing(e.which)});
    if (e.which != Which::r) expected = cat({expected, short_deselect});
    EXPECT_EQ(hex(line.sent(expected)), hex(expected)) << e.name;
    EXPECT_EQ(line.reg.selects(), 10) << e.name;
    if (e.which == Which::f) {
      // F sleeps once for each acknowledged frame, so ten attempts give ten waits.
      EXPECT_EQ(log.waits, std::vector<unsigned>(10, 1000));
    }
  }
}

TEST(SerialFaults, AnErrorReplyIsFollowedByANewSelect) {
  SleepLog log;
  Line line;
  // Nine errors leave just the tenth and last attempt, which the next script entry answers.
  line.script(sim::On::frame, sim::Reply::with_text("E;"), 9);
  line.reg.script({sim::On::frame, 'R', 1, sim::Reply::with_text("0;1;ABC")});
  ASSERT_EQ(exchange_r(1, 6, 1, reply_buffer, 1, 0), 7);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(reply_buffer)), "0;1;ABC");
  const Bytes expected = cat({lead_in, repeat(cat({attempt(1, "R6;1;"), ack_run}), 10), r_closing});
  EXPECT_EQ(hex(line.sent(expected)), hex(expected));
  EXPECT_EQ(line.reg.selects(), 10);
}

TEST(SerialFaults, ACrcFailureEndsRAndBAtOnceAndIsNotTestedByFAndBPrint) {
  for (const auto& e : all_four) {
    SleepLog log;
    Line line;
    sim::Reply corrupt;
    corrupt.bad_crc = true;
    line.script(sim::On::frame, corrupt);
    const int nice_before = thread_nice();
    const int result = call(e.which);
    // The early return on a CRC error must also put the thread's priority back.
    EXPECT_EQ(thread_nice(), nice_before) << e.name;
    if (e.which == Which::r || e.which == Which::b) {
      EXPECT_EQ(result, link_status::crc_error) << e.name;
      const Bytes expected = cat({lead_in, attempt(1, e.command)});  // no acknowledge, no closing
      EXPECT_EQ(hex(line.sent(expected)), hex(expected)) << e.name;
    } else {
      // F and B-print accept the reply although its CRC is wrong, so a caller gets no sign of the
      // damage.
      EXPECT_GE(result, 0) << e.name;
    }
  }
}

TEST(SerialFaults, MissingBytesEndTheExchangeWithNoReply) {
  // The reply OK is LF O K CR crc crc; each case sends only its first bytes.
  struct Case {
    const char* what;
    sim::Reply reply;
  };
  sim::Reply no_ack = sim::Reply::silence();
  sim::Reply no_lf = sim::Reply::with_text("OK");
  // A cut of 0 still lets the ACK through but sends nothing of the reply; 3 stops after LF O K,
  // and 5 leaves out the second CRC byte.
  no_lf.cut = 0;
  sim::Reply no_cr = sim::Reply::with_text("OK");
  no_cr.cut = 3;
  sim::Reply no_crc = sim::Reply::with_text("OK");
  no_crc.cut = 5;
  const Case cases[] = {{"ACK", no_ack}, {"LF", no_lf}, {"text", no_cr}, {"CRC", no_crc}};
  for (const auto& c : cases) {
    for (const auto& e : all_four) {
      // The cases are told apart by address, so ACK and LF must stay the first two entries of the
      // array.
      if (e.which == Which::b && (&c == &cases[0] || &c == &cases[1])) continue;  // B waits: hostile suite
      SleepLog log;
      Line line;
      line.script(sim::On::frame, c.reply);
      EXPECT_EQ(call(e.which), link_status::no_reply) << e.name << " without " << c.what;
      Bytes expected = cat({lead_in, attempt(1, e.command)});
      // A reply that breaks off is neither acknowledged nor retried: R stops silently, the others
      // send the short deselect without their closing run.
      if (e.which != Which::r) expected = cat({expected, short_deselect});
      EXPECT_EQ(hex(line.sent(expected)), hex(expected)) << e.name << " without " << c.what;
    }
  }
}

TEST(SerialFaults, OnlyBLooksForTheLfOthersTakeTheFirstByteForIt) {
  // Noise between the ACK and the reply's LF: B drops it; R, F and B-print take
  // its first byte for the LF and the rest for text, which R's CRC then refuses.
  for (const auto& e : all_four) {
    SleepLog log;
    Line line;
    sim::Reply noisy = sim::Reply::with_text("OK");
    // For R, F and B-print 0x15 passes as the LF. The text then begins with X, and the real LF
    // becomes part of it.
    noisy.before_lf = {0x15, 'X', control_byte::PAD};
    line.script(sim::On::frame, noisy);
    const int result = call(e.which);
    switch (e.which) {
      case Which::r:
        EXPECT_EQ(result, link_status::crc_error);
        break;
      case Which::b:
        EXPECT_EQ(result, 13);
        EXPECT_EQ(buffer_text(3), "OK\r");
        break;
      case Which::f:
      case Which::b_print:
        // F still reports its own frame, 32 characters plus 4. B-print counts X, LF, O and K
        // before the CR, as the PAD was dropped.
        EXPECT_EQ(result, e.which == Which::f ? 36 : 4) << e.name;
        EXPECT_EQ(buffer_text(5), "X\nOK\r") << e.name;
        break;
    }
    if (e.which != Which::r) {
      const Bytes expected = cat({lead_in, attempt(1, e.command), ack_run, fb_closing});
      EXPECT_EQ(hex(line.sent(expected)), hex(expected)) << e.name;
    }
  }
}

TEST(SerialFaults, PadInsideABReplyIsDroppedButEntersTheCrc) {
  SleepLog log;
  Line line;
  // The literal is split because C and D are hex digits and would otherwise be read as part of the
  // \xFF escape.
  line.script(sim::On::frame, sim::Reply::with_text("AB\xFF"
                                                    "CD"));
  ASSERT_EQ(exchange_b(1, "1;25;0;", 0, 1), 13);
  EXPECT_EQ(buffer_text(5), "ABCD\r");

  sim::Reply crc_without_pad = sim::Reply::with_text(
      "AB\xFF"
      "CD");
  // This CRC covers only the bytes B stores. Its refusal shows that the sum is taken before PAD is
  // dropped, so the check cannot be run over reply_buffer afterwards.
  crc_without_pad.crc = sim::crc_of(test_support::bytes_of("ABCD\r"));
  line.script(sim::On::frame, crc_without_pad);
  EXPECT_EQ(exchange_b(1, "1;25;0;", 0, 1), link_status::crc_error);
}

TEST(SerialFaults, PadInsideAnRReplyIsKeptAndEntersTheCrc) {
  Line line;
  line.script(sim::On::frame, sim::Reply::with_text("0;\xFF"
                                                    "1"));
  // The four characters are 0, the semicolon, the PAD byte and 1; R drops nothing from its text.
  ASSERT_EQ(exchange_r(1, 6, 1, reply_buffer, 1, 0), 4);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(reply_buffer)),
            "0;\xFF"
            "1");

  sim::Reply crc_without_pad = sim::Reply::with_text(
      "0;\xFF"
      "1");
  crc_without_pad.crc = sim::crc_of(test_support::bytes_of("0;1\r"));
  line.script(sim::On::frame, crc_without_pad);
  EXPECT_EQ(exchange_r(1, 6, 1, reply_buffer, 1, 0), link_status::crc_error);
}

TEST(SerialFaults, RepliesSplitOverSeveralWritesAreAccepted) {
  for (const auto& e : all_four) {
    SleepLog log;
    Line line;
    sim::Reply split_select;
    split_select.split = {1, 2, 4};
    line.script(sim::On::select, split_select);
    sim::Reply split = sim::Reply::with_text("12;57;");
    split.split = {1, 2, 3, 7, 8, 9};
    line.script(sim::On::frame, split);
    // Only the sign is tested, since the four exchanges return different counts for the same
    // reply.
    EXPECT_GE(call(e.which), 0) << e.name;
    const Bytes expected = cat({lead_in, attempt(1, e.command), ack_run, closing(e.which)});
    EXPECT_EQ(hex(line.sent(expected)), hex(expected)) << e.name;
  }
}

TEST(SerialFaults, BWaitsASecondAfterEveryEmptyReadWithTheThreadRaised) {
  SleepLog log;
  Line line;
  sim::Reply late;
  late.held = true;
  line.script(sim::On::frame, late);
  std::vector<int> nice_in_wait;
  log.on_sleep = [&](std::size_t count) {
    nice_in_wait.push_back(thread_nice());
    // The reply is released during the second wait, so the read after it succeeds and exactly two
    // waits are logged.
    if (count == 2) line.reg.release_held();
  };
  const int nice_before = thread_nice();
  EXPECT_EQ(exchange_b(1, "1;25;0;", 0, 1), 13);
  EXPECT_EQ(log.waits, (std::vector<unsigned>{1000, 1000}));
  EXPECT_EQ(thread_nice(), nice_before);
  if (geteuid() == 0) {  // only a privileged thread gets the boost
    // The priority is sampled inside the wait, because it is back to its old value once the
    // exchange returns.
    EXPECT_EQ(nice_in_wait, (std::vector<int>{-20, -20}));
  }
}

}  // namespace
