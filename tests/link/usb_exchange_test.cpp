// The USB link's select and exchanges against the fake libusb with the simulated register behind it: exact byte
// runs, results and what stands in reply_buffer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "fakeusb/fakeusb_control.h"
#include "link/codepage.h"
#include "link/frame.h"
#include "link/usb.h"
#include "link_runs.h"
#include "platform/rtl/sleep.h"
#include "sim_register.h"
#include "support.h"

namespace {

using namespace link_runs;
using test_support::hex;

// One F, B or R exchange with register 1 and a small request.
int exchange_by_letter(char command) {
  // Callers look at the result alone, so R's text goes to a local area and is dropped. For F and B
  // the result of a good exchange is the frame length, 8 for F;x; and 12 for B;1;5;0;.
  std::uint8_t out[100];
  if (command == 'F') return usb_exchange_f(1, "x;", 0, 0);
  if (command == 'B') return usb_exchange_b(1, "1;5;0;", 0, 0);
  return usb_exchange_r(1, 6, 1, out, 1, 0);
}

const fakeusb::Control& fake() {
  return fakeusb::control();
}

// Over USB every select goes to register 1.
const Bytes select_run = link_runs::select_run(1);

// What an exchange writes up to and including its frame, on the first attempt.
Bytes opening(const std::string& command) {
  // lead_in goes out once per exchange. Later attempts start again at the select, which is why
  // retry has no lead_in.
  return cat({lead_in, select_run, ack_run, frame_lead_in, frame(command)});
}
// One more attempt after an 'E' reply.
Bytes retry(const std::string& command) {
  return cat({select_run, ack_run, frame_lead_in, frame(command), ack_run});
}

// The reply text in reply_buffer from byte 1 up to the CR.
std::string reply_text() {
  // Byte 0 holds the LF, which this link keeps in the buffer while the serial link drops it.
  // Without a CR in the rest of the buffer the result is an empty string.
  const auto* begin = reinterpret_cast<const char*>(reply_buffer) + 1;
  const void* cr = std::memchr(begin, '\r', reply_buffer_size - 1);
  return cr == nullptr ? std::string() : std::string(begin, static_cast<const char*>(cr));
}

// The caller supplies the LF, CR and CRC bytes itself where a test wants them, so malformed
// replies can be built.
sim::Reply raw(Bytes bytes) {
  sim::Reply r;
  r.raw = std::move(bytes);
  return r;
}

class UsbExchangeTest : public ::testing::Test {
 protected:
  // The handle and the ready flag are globals that outlive a test, so they are cleared before the
  // fake is reset and connected anew. This connect counts as the first open in the fake's
  // counters, and reg has to be fetched after the reset.
  void SetUp() override {
    usb_handle = nullptr;
    usb_ready = 0;
    fake().reset();
    fake().add_device(fake().add_bus(), usb_vendor_id, usb_product_id);
    ASSERT_EQ(usb_connect(), 1);
    reg = fake().sim();
    ASSERT_NE(reg, nullptr);
    rtl::set_sleeper([this](unsigned ms) { sleeps.push_back(ms); });
  }
  // The sleeper captures this fixture, and fault hooks capture locals of a test, so both must be
  // taken out before those objects are gone.
  void TearDown() override {
    usb_drop_handle();
    rtl::set_sleeper({});
    usb_set_fault_hooks({}, {});
  }

  static Bytes written() { return fake().written_bytes(); }
  // What was written after the first `from` bytes.
  static Bytes written_since(std::size_t from) {
    const Bytes all = written();
    // A start past the end gives an empty result instead of an invalid range.
    return Bytes(all.begin() + static_cast<std::ptrdiff_t>(std::min(from, all.size())), all.end());
  }
  void script(char command, int times, sim::Reply reply) { reg->script({sim::On::frame, command, times, reply}); }
  void inject(const Bytes& chunk, int after_reads) {
    fake().inject(chunk.data(), static_cast<int>(chunk.size()), after_reads);
  }

  // Points at the fake's current register. A test that calls new_sim has to fetch it again, since
  // the old pointer no longer stands for the register in use.
  sim::SimRegister* reg = nullptr;
  std::vector<unsigned> sleeps;
};

// --- select --------------------------------------------------------------------------------------------------

TEST_F(UsbExchangeTest, SelectAcknowledgesTheAnswerAndLeavesItWithItsLf) {
  EXPECT_EQ(usb_select_device(), 0);
  EXPECT_EQ(hex(written()), hex(cat({select_run, ack_run})));
  // The answer is eight bytes from LF to CR. The LF at byte 0 stays, so readers of the buffer
  // start at byte 1.
  EXPECT_EQ(std::string(reply_buffer, reply_buffer + 8), "\nECR01;\r");
  EXPECT_EQ(fake().counters().last_read_size, 100);
}

TEST_F(UsbExchangeTest, SelectAlwaysAddressesRegisterOne) {
  // With the register at 7, none of the five selects is meant for it. It counts no select at all,
  // and the tries end with the short deselect.
  sim::Options other;
  other.address = 7;
  fake().new_sim(&other);
  reg = fake().sim();
  EXPECT_EQ(usb_select_device(), link_status::no_answer);
  EXPECT_EQ(hex(written()), hex(cat({repeat(select_run, 5), short_deselect})));
  EXPECT_EQ(reg->selects(), 0);
}

TEST_F(UsbExchangeTest, SelectTryFailsOnPadBeforeCrOrSilence) {
  struct Case {
    const char* what;
    sim::Reply answer;
  };
  // The PAD stands between LF and CR and spoils the whole try, whereas the serial link skips such
  // bytes.
  sim::Reply pad = raw({0x0A, 'E', 'C', 0xFF, 'R', 0x0D, 0, 0});
  sim::Reply no_lf = raw({'E', 'C', 'R', 0x0D, 0, 0});
  for (const Case& c : {Case{"PAD", pad}, Case{"no LF", no_lf}, Case{"silence", sim::Reply::silence()}}) {
    SCOPED_TRACE(c.what);
    fake().new_sim(nullptr);
    reg = fake().sim();
    reg->script({sim::On::select, 0, 1, c.answer});
    // The record of written bytes runs on across new_sim, so each case compares just what was
    // added after this point. One bad answer costs one more select, and only the good answer is
    // acknowledged.
    const std::size_t before = written().size();
    EXPECT_EQ(usb_select_device(), 0);
    EXPECT_EQ(hex(written_since(before)), hex(cat({select_run, select_run, ack_run})));
  }
}

TEST_F(UsbExchangeTest, SilentRegisterCostsFiveTriesEachWithOneReopen) {
  reg->script({sim::On::select, 0, 5, sim::Reply::silence()});
  EXPECT_EQ(usb_select_device(), link_status::no_answer);
  const fakeusb_stats s = fake().counters();
  // Two reads per try: the first finds nothing, the device is reopened and the read is repeated
  // once. Five tries make 10 reads and 5 opens on top of the one in SetUp.
  EXPECT_EQ(s.reads, 10);
  EXPECT_EQ(s.opens, 1 + 5);
  EXPECT_EQ(s.misuses, 0);
  EXPECT_EQ(hex(written()), hex(cat({repeat(select_run, 5), short_deselect})));
}

TEST_F(UsbExchangeTest, FailureInsideTheSelectEndsItAndAsksOnlyForTheAccessViolationText) {
  struct Case {
    const char* message;
    bool answer;
    int asked;
    int terminated;
  };
  // The question is put when the message is exactly EAccessViolation; the longer text with an
  // address does not ask. The application is ended only when the answer is yes, so the second case
  // asks once and ends nothing.
  for (const Case& c :
       {Case{"EAccessViolation", true, 1, 1}, Case{"EAccessViolation", false, 1, 0},
        Case{"Access violation at address 0040A1B2 in module 'x.exe'. Read of address 00000000", true, 0, 0}}) {
    SCOPED_TRACE(c.message);
    int asked = 0;
    int terminated = 0;
    usb_set_fault_hooks(
        [&](const AnsiString& text, const AnsiString& caption) {
          ++asked;
          EXPECT_EQ(text, "Остановить приложение?"_a);
          EXPECT_EQ(caption, "Ошибка физического подключения к USB!"_a);
          return c.answer;
        },
        [&] { ++terminated; });
    fake().throw_on_read(c.message);
    EXPECT_EQ(usb_select_device(), link_status::no_answer);
    EXPECT_EQ(asked, c.asked);
    EXPECT_EQ(terminated, c.terminated);
  }
  // Without hooks nothing is asked and the application goes on.
  usb_set_fault_hooks({}, {});
  fake().throw_on_read("EAccessViolation");
  EXPECT_EQ(usb_select_device(), link_status::no_answer);
  // The thrown failure was used up by the call before, so this select goes through on the same
  // fixture.
  EXPECT_EQ(usb_select_device(), 0);
}

// --- F -------------------------------------------------------------------------------------------------------

TEST_F(UsbExchangeTest, FSleepsInsteadOfWaitingForTheAckAndKeepsTheReplyWithItsLf) {
  reg->set_number_range(5, 9);
  const std::string data = "01;08;17;00;00;31;08;17;23;59;";
  // The data has 30 characters: 2 + 30 + 4 framing bytes give 36. The reply text is not counted
  // and has to be taken from reply_buffer.
  EXPECT_EQ(usb_exchange_f(1, data.c_str(), 0, 1), 36);
  EXPECT_EQ(hex(written()), hex(cat({opening("F;" + data), ack_run, fb_closing})));
  EXPECT_EQ(sleeps, std::vector<unsigned>{1000});
  EXPECT_EQ(reply_buffer[0], 0x0A);
  EXPECT_EQ(reply_text(), "5;9;");
  EXPECT_EQ(fake().counters().last_read_size, 1500);
}

// F takes its reply without a CRC check: a read that ends at the CR, or inside the CRC, brings a whole reply.
TEST_F(UsbExchangeTest, FTakesAReplyThatEndsAtItsCr) {
  for (const std::size_t cut : {6, 7}) {  // LF "1;3;" CR, and one CRC byte behind it
    SCOPED_TRACE(cut);
    fake().new_sim(nullptr);
    reg = fake().sim();
    sim::Reply reply = sim::Reply::with_text("1;3;");
    reply.cut = cut;
    script('F', 1, reply);
    const std::size_t before = written().size();
    // F;x; is 4 characters and its frame 8 bytes. The result is the same for both cuts, so the
    // missing CRC bytes leave no trace in it.
    EXPECT_EQ(usb_exchange_f(1, "x;", 0, 0), 8);
    EXPECT_EQ(hex(written_since(before)), hex(cat({opening("F;x;"), ack_run, fb_closing})));
    EXPECT_EQ(hex(Bytes(reply_buffer, reply_buffer + 6)), "0A 31 3B 33 3B 0D");
  }
}

TEST_F(UsbExchangeTest, ArgumentChecksWriteNothing) {
  std::uint8_t out[100];
  // The frame would be 2 + 195 + 4 = 201 bytes.
  const std::string long_data(195, '1');  // "F;" and 195 characters do not fit the 200-byte frame area
  struct Case {
    const char* what;
    int result;
    int expected;
  };
  // The calls are all made while the list is built, before the loop checks a result, so the write
  // counter after the loop covers every one. The first case has a bad mode and a bad device and
  // reports the mode, which is therefore tested first. R's command would be 24 characters long
  // with these two numbers, more than its own area takes.
  for (const Case& c : {
           Case{"F mode 2, device 0", usb_exchange_f(0, "", 2, 0), link_status::bad_mode},
           Case{"F device 0", usb_exchange_f(0, "", 1, 0), link_status::bad_parameter},
           Case{"F device 100", usb_exchange_f(100, "", 0, 0), link_status::bad_parameter},
           Case{"F data too long", usb_exchange_f(1, long_data.c_str(), 0, 0), link_status::bad_parameter},
           Case{"B data too long", usb_exchange_b(1, long_data.c_str(), 0, 0), link_status::bad_parameter},
           Case{"R mode -1", usb_exchange_r(1, 6, 1, out, -1, 0), link_status::bad_mode},
           Case{"R device 100", usb_exchange_r(100, 6, 1, out, 1, 0), link_status::bad_parameter},
           Case{"R command too long", usb_exchange_r(1, 2147483647, -2147483647, out, 1, 0),
                link_status::bad_parameter},
       }) {
    EXPECT_EQ(c.result, c.expected) << c.what;
  }
  EXPECT_EQ(fake().counters().writes, 0);
}

TEST_F(UsbExchangeTest, LongestCommandFitsTheFrameArea) {
  // One character fewer than the refused length: 2 + 194 + 4 fills the 200 bytes exactly.
  const std::string data(194, '1');
  script('B', 1, sim::Reply::with_text("D;"));
  EXPECT_EQ(usb_exchange_b(1, data.c_str(), 0, 0), 200);
  EXPECT_EQ(reg->frames().back(), "B;" + data);
}

TEST_F(UsbExchangeTest, BDoesNotTestDeviceOrMode) {
  // Devices 0 and 100 and mode 9 would be refused by F, but B goes ahead and returns its frame
  // length, 8 + 4.
  for (int device : {0, 7, 100}) EXPECT_EQ(usb_exchange_b(device, "1;5;0;", 9, 1), 12) << device;
  // The number never travels: every select went to 0 1.
  EXPECT_EQ(reg->selects(), 3);
}

TEST_F(UsbExchangeTest, TranslateTurnsTheCommandIntoTheRegistersCodePage) {
  script('B', 1, sim::Reply::with_text("0;"));
  script('F', 1, sim::Reply::with_text("0;"));
  // With the last argument set, ab is sent as AB; without it the letters go out unchanged. Both
  // frames are 8 bytes, so the difference shows only in what the register received.
  EXPECT_EQ(usb_exchange_b(1, "ab", 0, 1), 8);
  EXPECT_EQ(usb_exchange_f(1, "ab", 0, 0), 8);
  EXPECT_EQ(reg->frames(), (std::vector<std::string>{"B;AB", "F;ab"}));
}

TEST_F(UsbExchangeTest, FReadNotStartingWithLfTenTimesIsNoReply) {
  // A first byte other than LF makes F start over from the select, with a new sleep of one second
  // each time. After the tenth attempt it gives up, and as no reply was accepted, no ack_run
  // follows any of the frames.
  script('F', 10, raw({0x15}));
  EXPECT_EQ(usb_exchange_f(1, "x;", 0, 0), link_status::no_reply);
  EXPECT_EQ(reg->frames().size(), 10u);
  EXPECT_EQ(sleeps, std::vector<unsigned>(10, 1000));
  // Closed as after an accepted reply: no short deselect follows.
  const Bytes expected =
      cat({lead_in, repeat(cat({select_run, ack_run, frame_lead_in, frame("F;x;")}), 10), fb_closing});
  EXPECT_EQ(hex(written()), hex(expected));
}

// --- B -------------------------------------------------------------------------------------------------------

TEST_F(UsbExchangeTest, BTakesTheReplyFromTheSecondReadOfAPair) {
  const std::string document = R"(<DAT FN="1"><C T="0"><E NO="5" SM="100"/></C><TS>202408170930</TS></DAT><MAC/>)";
  // The journal holds one document, and the receipt number in it has to match the 5 in the request
  // below.
  ASSERT_EQ(reg->load_journal(document + "\n"), 1u);
  EXPECT_EQ(usb_exchange_b(1, "1;5;0;", 0, 1), 12);
  EXPECT_EQ(hex(written()), hex(cat({opening("B;1;5;0;"), ack_run, fb_closing})));
  EXPECT_EQ(reply_buffer[0], 0x0A);
  EXPECT_EQ(base64_decode(reply_text()), document);
  // One read for the select's answer, then one pair: the first read takes the ACK, the second the
  // reply. B does not sleep when the reply is there in time.
  EXPECT_EQ(fake().counters().reads, 1 + 2);
  EXPECT_TRUE(sleeps.empty());
}

TEST_F(UsbExchangeTest, BReadsMorePairsUntilTheSecondStartsWithLf) {
  // ACK, then two stray chunks, then the reply: the second pair brings it.
  inject({0x15}, 2);
  inject({0x15}, 2);
  EXPECT_EQ(usb_exchange_b(1, "1;5;0;", 0, 1), 12);
  EXPECT_EQ(reply_text(), "D;");
  // After the select's read, the first pair brings the ACK and a stray byte, which is no LF, so
  // another pair is read. It brings the second stray byte and the reply, which starts with LF and
  // is taken.
  EXPECT_EQ(fake().counters().reads, 1 + 4);
}

TEST_F(UsbExchangeTest, CrcFailureEndsBAndRAtOnceAndFDoesNotCheckIt) {
  struct Case {
    char command;
    const char* text;
    int result;
    Bytes after_frame;  // nothing: no acknowledgement, no closing run
  };
  // F has to stay the last case, because the check after the loop expects its reply in
  // reply_buffer. For B and R the writing stops right after the frame, and the single frame shows
  // that a CRC failure is not retried.
  for (const Case& c :
       {Case{'B', "B;1;5;0;", link_status::crc_error, {}}, Case{'R', "R6;1;", link_status::crc_error, {}},
        Case{'F', "F;x;", 8, cat({ack_run, fb_closing})}}) {
    SCOPED_TRACE(c.command);
    fake().new_sim(nullptr);
    reg = fake().sim();
    sim::Reply bad = sim::Reply::with_text("5;9;");
    bad.bad_crc = true;
    script(c.command, 1, bad);
    const std::size_t before = written().size();
    EXPECT_EQ(exchange_by_letter(c.command), c.result);
    EXPECT_EQ(hex(written_since(before)), hex(cat({opening(c.text), c.after_frame})));
    EXPECT_EQ(reg->frames().size(), 1u);
  }
  EXPECT_EQ(reply_text(), "5;9;");  // F's reply stands as it came
}

TEST_F(UsbExchangeTest, TenErrorRepliesEndWithErrorReply) {
  struct Case {
    char command;
    const char* text;
    Bytes closing;
  };
  for (const Case& c :
       {Case{'F', "F;x;", fb_closing}, Case{'B', "B;1;5;0;", fb_closing}, Case{'R', "R6;1;", r_closing}}) {
    SCOPED_TRACE(c.command);
    fake().new_sim(nullptr);
    reg = fake().sim();
    // Each E reply is whole and its CRC is right, so it is acknowledged before the next attempt.
    // That gives the opening with an ack_run, nine retries that each end in one, and then the
    // closing run.
    script(c.command, 10, sim::Reply::with_text("E;1;"));
    const std::size_t before = written().size();
    EXPECT_EQ(exchange_by_letter(c.command), link_status::error_reply);
    // No short deselect follows the closing run, unlike on the serial link.
    EXPECT_EQ(hex(written_since(before)), hex(cat({opening(c.text), ack_run, repeat(retry(c.text), 9), c.closing})));
    EXPECT_EQ(reg->frames().size(), 10u);
  }
}

TEST_F(UsbExchangeTest, AnErrorReplyThenAGoodOneIsAccepted) {
  // Only the first frame gets the scripted E; the second falls through to the register's own
  // answer from the number range.
  script('F', 1, sim::Reply::with_text("E;"));
  reg->set_number_range(1, 2);
  EXPECT_EQ(usb_exchange_f(1, "x;", 0, 0), 8);
  EXPECT_EQ(reply_text(), "1;2;");
  EXPECT_EQ(reg->frames().size(), 2u);
}

// --- R -------------------------------------------------------------------------------------------------------

TEST_F(UsbExchangeTest, RCopiesTheTextWithANulInPlaceOfTheCr) {
  script('R', 1, sim::Reply::with_text("0;1;ABC"));
  std::uint8_t out[100];
  std::memset(out, 0x55, sizeof out);
  // The result is 8 because this link counts the NUL as well; the serial link returns 7 for the
  // same text.
  EXPECT_EQ(usb_exchange_r(1, 6, 1, out, 1, 0), 8);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 8), std::string("0;1;ABC\0", 8));
  // The fill value is still there, so nothing was written behind the NUL.
  EXPECT_EQ(out[8], 0x55);
  EXPECT_EQ(hex(written()), hex(cat({opening("R6;1;"), ack_run, r_closing})));
  EXPECT_EQ(fake().counters().last_read_size, 100);
}

TEST_F(UsbExchangeTest, RTranslatesItsReplyWhenAsked) {
  reg->set_table_row(1, "Каса 1"_a);
  std::uint8_t out[100];
  // 6;1;0; and КАСА 1; are 13 characters, and the NUL makes 14. The name was set in mixed case and
  // comes back in capitals. Without translation the same 13 bytes stand in the register's code
  // page.
  ASSERT_EQ(usb_exchange_r(1, 6, 1, out, 1, 1), 14);
  EXPECT_EQ(AnsiString(reinterpret_cast<char*>(out)), "6;1;0;КАСА 1;"_a);
  ASSERT_EQ(usb_exchange_r(1, 6, 1, out, 1, 0), 14);
  EXPECT_EQ(hex(Bytes(out, out + 13)), hex(test_support::bytes_of("6;1;0;\x6A\x60\x71\x60 1;")));
}

TEST_F(UsbExchangeTest, RDoesNotLookForPad) {
  script('R', 1, sim::Reply::with_text("0;\xFF;"));
  std::uint8_t out[100];
  // Four text bytes and the NUL. The same 0xFF in a reply to F or B makes those exchanges fail, so
  // R is the one to use this byte as plain text.
  EXPECT_EQ(usb_exchange_r(1, 6, 1, out, 1, 0), 5);
  EXPECT_EQ(out[2], 0xFF);
}

// --- transfers that fail, and hostile devices ----------------------------------------------------------------

TEST_F(UsbExchangeTest, FailedReadIsRetriedOnTheReopenedDevice) {
  fake().fail_reads(1, -5);
  EXPECT_EQ(usb_exchange_b(1, "1;5;0;", 0, 1), 12);
  const fakeusb_stats s = fake().counters();
  // One open from SetUp and one after the failed read. A single handle is left open, so the old
  // one was closed when the device was opened again.
  EXPECT_EQ(s.opens, 2);
  EXPECT_EQ(s.open_handles, 1);
  EXPECT_EQ(s.misuses, 0);
  EXPECT_EQ(reply_text(), "D;");
}

TEST_F(UsbExchangeTest, UnusableRepliesEndWithShortDeselectAndNoReply) {
  // Longer than the 1500 bytes of one read, so the first read of the reply cannot reach the CR.
  std::string big(1600, 'A');
  sim::Reply pad = sim::Reply::with_text("1;\xFF;2;");
  sim::Reply split;
  // LF, D and the semicolon come first. A reply is not put together from several reads, so the CR
  // that follows is of no use.
  split.split = {3};  // the CR arrives in a later read
  sim::Reply crc_cut;
  crc_cut.cut = 5;  // LF "D;" CR and one CRC byte
  sim::Reply silent = sim::Reply::silence();
  sim::Reply longer = sim::Reply::with_text(big);
  struct Case {
    const char* what;
    char command;
    sim::Reply reply;
  };
  for (const Case& c :
       {Case{"F PAD before CR", 'F', pad}, Case{"B PAD before CR", 'B', pad}, Case{"B CR in a later read", 'B', split},
        Case{"F CR in a later read", 'F', split}, Case{"R CR in a later read", 'R', split},
        Case{"B CRC byte missing", 'B', crc_cut}, Case{"B reply longer than a read", 'B', longer},
        Case{"R reply longer than its area", 'R', longer}, Case{"F silent", 'F', silent}, Case{"B silent", 'B', silent},
        Case{"R silent", 'R', silent}}) {
    SCOPED_TRACE(c.what);
    fake().new_sim(nullptr);
    reg = fake().sim();
    script(c.command, 1, c.reply);
    const std::size_t before = written().size();
    EXPECT_EQ(exchange_by_letter(c.command), link_status::no_reply);
    // Only the end of the writing is compared: whatever went out before, the exchange has to
    // finish with the short deselect.
    const Bytes tail = written_since(before);
    ASSERT_GE(tail.size(), short_deselect.size());
    EXPECT_EQ(hex(Bytes(tail.end() - static_cast<std::ptrdiff_t>(short_deselect.size()), tail.end())),
              hex(short_deselect));
    EXPECT_EQ(reg->acks(), 1);  // the select's; no reply was acknowledged
  }
}

TEST_F(UsbExchangeTest, StaleBytesBehindAReadAreNeverTakenForItsCrc) {
  // The same reply twice, the second without its CRC bytes: reply_buffer still holds the first one's.
  EXPECT_EQ(usb_exchange_b(1, "1;5;0;", 0, 0), 12);
  sim::Reply cut;
  // The first reply left its two CRC bytes at positions 4 and 5, and they would be right for this
  // text too. The check must therefore go by how many bytes the read brought, here 4, and not by
  // what the buffer holds.
  cut.cut = 4;  // LF "D;" CR
  script('B', 1, cut);
  EXPECT_EQ(usb_exchange_b(1, "1;5;0;", 0, 0), link_status::no_reply);
}

TEST_F(UsbExchangeTest, EndlessReadsWithoutLfAreBounded) {
  fake().flood(1500, 'A', 1);  // everything after the select's read
  EXPECT_EQ(usb_exchange_b(1, "1;5;0;", 0, 0), link_status::no_reply);
  // The reading stops after as many reads as reply_buffer has bytes, plus the one for the select.
  // Without such a limit a device that keeps sending would hold the exchange for good.
  EXPECT_EQ(fake().counters().reads, 1 + static_cast<int>(reply_buffer_size));
  const Bytes all = written();
  EXPECT_EQ(hex(Bytes(all.end() - static_cast<std::ptrdiff_t>(short_deselect.size()), all.end())), hex(short_deselect));
}

TEST_F(UsbExchangeTest, FullReadsWithoutCrAreNoReply) {
  struct Case {
    const char* what;
    char command;
  };
  for (const Case& c : {Case{"F", 'F'}, Case{"B", 'B'}, Case{"R", 'R'}}) {
    SCOPED_TRACE(c.what);
    // The reset takes the device away too, so it is added and connected again. The handle from the
    // previous case belongs to the old device and is cleared first.
    fake().reset();
    fake().add_device(fake().add_bus(), usb_vendor_id, usb_product_id);
    usb_handle = nullptr;
    ASSERT_EQ(usb_connect(), 1);
    // These reads begin with LF and so pass the first test, but no CR follows in the full 1500
    // bytes. The select before them is still answered, as the flood starts after one read.
    fake().flood(1500, 0x0A, 1);
    EXPECT_EQ(exchange_by_letter(c.command), link_status::no_reply);
  }
}

}  // namespace
