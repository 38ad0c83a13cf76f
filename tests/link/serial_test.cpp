// The serial link's exchanges against the simulated register: exact byte runs
// and results of the answered paths, arguments, addresses, port handling.
#include "platform/win/serial.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "link/codepage.h"
#include "ordinary_user.h"
#include "platform/win/priority.h"
#include "serial_line.h"

using namespace serial_line;
using test_support::hex;

namespace {

// With the F; in front the command text is 32 characters. LF, CR and two CRC bytes bring the frame
// to 36, the result the F tests expect.
const char* const date_range = "01;12;16;00;00;15;01;17;09;05;";  // 30 characters

// Two documents: receipt 25 of 1 December 2016, 10:30, and Z-report 7 of the same evening. The
// receipt's time lies inside date_range, and the B test asks for both documents by these numbers,
// so changing a number or a time here breaks those tests.
const char* const journal =
    "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<RQ V=\"1\">\r\n"
    "<DAT DI=\"1\" V=\"1\"><C T=\"0\"><P N=\"1\" NM=\"X\" SM=\"100\"></P><E N=\"2\" NO=\"25\" SM=\"100\"></E></C>"
    "<TS>20161201103000</TS></DAT><MAC DI=\"1\" NT=\"1\">QUJD</MAC>\r\n"
    "<DAT DI=\"2\" V=\"1\"><Z NO=\"7\"><NC N=\"1\"></NC></Z><TS>20161201200000</TS></DAT><MAC DI=\"2\">QUJD</MAC>\r\n"
    "</RQ>\r\n";

TEST(SerialExchange, RReadsATableRow) {
  Line line;
  line.reg.script({sim::On::frame, 'R', 1, sim::Reply::with_text("0;1;ABC")});
  std::uint8_t out[100];
  // The fill is not zero, so the NUL expected at out[7] has to come from the exchange and not from
  // a clean array.
  std::memset(out, 0x55, sizeof out);
  // The result counts the characters of 0;1;ABC and leaves out the CR, which becomes a NUL in the
  // caller's area.
  EXPECT_EQ(exchange_r(1, 6, 1, out, 1, 0), 7);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 8), std::string("0;1;ABC\0", 8));
  const Bytes expected = accepted_r(1, "R6;1;");
  EXPECT_EQ(hex(line.sent(expected)), hex(expected));
  // The frame of R6;1; as it goes on the wire.
  EXPECT_EQ(hex(frame("R6;1;")), "0A 52 36 3B 31 3B 0D 32 D4");
}

TEST(SerialExchange, RTranslatesItsReplyWhenAsked) {
  Line line;
  // КАСА in the register's code page, and a byte outside it.
  line.reg.script({sim::On::frame, 'R', 2, sim::Reply::with_text("6;1;\x6A\x60\x71\x60\x85;")});
  std::uint8_t out[100];
  // Ten is 6;1; with four characters, five name bytes and the last semicolon. Translation works
  // byte for byte, so the length is the same with and without it; the byte 0x85, which has no
  // counterpart, comes out as a space.
  ASSERT_EQ(exchange_r(1, 6, 1, out, 1, 1), 10);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out)), "6;1;" + std::string("\xCA\xC0\xD1\xC0 ;"));
  ASSERT_EQ(exchange_r(1, 6, 1, out, 1, 0), 10);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out)), "6;1;\x6A\x60\x71\x60\x85;");
}

TEST(SerialExchange, RReadsTheRowsOfTable6) {
  Line line;
  // The name is set in mixed case but is expected back in capitals, since the trip through the
  // register's code page loses the case. The 13 is 6;3;0; with six characters, the name with six
  // and a semicolon.
  line.reg.set_table_row(3, "\xCA\xE0\xF1\xE0 1");  // Каса 1
  ASSERT_EQ(exchange_r(1, 6, 3, reply_buffer, 1, 1), 13);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(reply_buffer)), "6;3;0;\xCA\xC0\xD1\xC0 1;");
}

TEST(SerialExchange, FReturnsTheFrameLengthAndTheReply) {
  // Declared before the line so that the recording sleeper is in place for the whole exchange and
  // is put back last. Without it the test would really wait out F's second.
  SleepLog log;
  Line line;
  line.reg.set_number_range(12, 57);
  // The result is the length of the frame sent, not of the reply: 2 + 30 characters of text plus
  // LF, CR and two CRC bytes. The reply itself has to be read from reply_buffer, where it starts
  // at byte 0 without its LF.
  EXPECT_EQ(exchange_f(1, date_range, 0, 1), 36);
  EXPECT_EQ(buffer_text(7), "12;57;\r");
  const Bytes expected = accepted_fb(1, std::string("F;") + date_range);
  EXPECT_EQ(hex(line.sent(expected)), hex(expected));
}

TEST(SerialExchange, FSleepsASecondAfterTheAck) {
  SleepLog log;
  Line line;
  ASSERT_EQ(exchange_f(1, date_range, 0, 1), 36);
  EXPECT_EQ(log.waits, std::vector<unsigned>{1000});
}

TEST(SerialExchange, FAnswersTheReceiptsOfTheDates) {
  SleepLog log;
  Line line;
  line.reg.load_journal(journal);
  // The reply names the first and the last receipt of the period. Just one receipt lies in it, so
  // both are 25; the Z-report's number 7 does not count.
  ASSERT_EQ(exchange_f(1, date_range, 0, 1), 36);
  EXPECT_EQ(buffer_text(7), "25;25;\r");
}

TEST(SerialExchange, BFetchesAJournalPart) {
  Line line;
  line.reg.load_journal(journal);
  // B;1;25;0; has 9 characters, and with LF, CR and the CRC the frame is 13 bytes long.
  ASSERT_EQ(exchange_b(1, "1;25;0;", 0, 1), 13);
  // The reply ends at a CR and not at a NUL, and older bytes may stand behind it, so the text is
  // cut at the first CR before it is decoded.
  const std::string reply(reinterpret_cast<char*>(reply_buffer), std::strchr((char*)reply_buffer, '\r'));
  EXPECT_EQ(base64_decode(reply).substr(0, 17), "<DAT DI=\"1\" V=\"1\"");
  EXPECT_NE(base64_decode(reply).find("</MAC>"), std::string::npos);
  const Bytes expected = accepted_fb(1, "B;1;25;0;");
  EXPECT_EQ(hex(line.sent(expected)), hex(expected));

  ASSERT_EQ(exchange_b(1, "0;7;1;", 0, 1), 12);  // past the Z-report's last part
  EXPECT_EQ(buffer_text(3), "D;\r");
}

TEST(SerialExchange, BPrintReturnsTheCountBeforeTheCr) {
  Line line;
  line.reg.script({sim::On::frame, 'B', 1, sim::Reply::with_text("OK;12;")});
  // Unlike the other B call, which would return the frame length 13 here, this one returns the
  // length of the reply text: OK;12; is 6 characters. Its arguments also come in another order,
  // the data before the device.
  EXPECT_EQ(exchange_b_print("1;25;0;", 1, 0, 0), 6);
  EXPECT_EQ(buffer_text(7), "OK;12;\r");
  const Bytes expected = accepted_fb(1, "B;1;25;0;");
  EXPECT_EQ(hex(line.sent(expected)), hex(expected));
}

TEST(SerialExchange, FAndBTranslateTheirCommandText) {
  Line line;
  line.reg.script({sim::On::frame, 'B', 2, sim::Reply::with_text("D;")});
  // The last argument switches the translation on. The two calls differ in nothing else, so the
  // two recorded frames show its effect: the letters change, while B; and the digit stay as they
  // are.
  ASSERT_GT(exchange_b(1, "\xCA\xE0\xF1\xE0 1;", 0, 1), 0);  // Каса 1
  ASSERT_GT(exchange_b(1, "\xCA\xE0\xF1\xE0 1;", 0, 0), 0);
  ASSERT_EQ(line.reg.frames().size(), 2u);
  EXPECT_EQ(line.reg.frames()[0], "B;\x6A\x60\x71\x60 1;");
  EXPECT_EQ(line.reg.frames()[1], "B;\xCA\xE0\xF1\xE0 1;");
}

TEST(SerialExchange, AShorterReplyLeavesTheTailOfTheLongerOne) {
  Line line;
  // reply_buffer is not cleared between replies. ABCDEFGHIJ and its CR fill bytes 0 to 10, ECR01;
  // and its CR then cover bytes 0 to 6, and XY with its CR covers bytes 0 to 2. What is left of
  // each is what the last line compares.
  line.reg.script({sim::On::frame, 'B', 1, sim::Reply::with_text("ABCDEFGHIJ")});
  line.reg.script({sim::On::frame, 'B', 1, sim::Reply::with_text("XY")});
  ASSERT_GT(exchange_b(1, "1;1;0;", 0, 0), 0);
  ASSERT_GT(exchange_b(1, "1;1;0;", 0, 0), 0);
  // The select answer (ECR01;) came between the two replies.
  EXPECT_EQ(buffer_text(11), "XY\r01;\rHIJ\r");
}

TEST(SerialArguments, BadModeOrDeviceWritesNothingAndKeepsThePriority) {
  // Two cases carry two bad arguments to fix the order of the checks. R with mode 2 and device 0
  // reports the mode, so the mode is tested first; B with device 100 and mode 7 reports the
  // device. The 195 characters make a frame of 2 + 195 + 4 = 201 bytes, one more than the area
  // holds.
  struct Case {
    const char* what;
    std::function<int()> call;
    int result;
  } cases[] = {
      {"R mode 2 device 0", [] { return exchange_r(0, 6, 1, reply_buffer, 2, 0); }, link_status::bad_mode},
      {"R device 100", [] { return exchange_r(100, 6, 1, reply_buffer, 1, 0); }, link_status::bad_parameter},
      {"F mode -1", [] { return exchange_f(1, "x", -1, 1); }, link_status::bad_mode},
      {"F device 0", [] { return exchange_f(0, "x", 0, 1); }, link_status::bad_parameter},
      {"B device 100, mode 7", [] { return exchange_b(100, "x", 7, 1); }, link_status::bad_parameter},
      {"B-print mode 2", [] { return exchange_b_print("x", 1, 2, 1); }, link_status::bad_mode},
      {"B-print device 0", [] { return exchange_b_print("x", 0, 1, 1); }, link_status::bad_parameter},
      {"B data past the frame area", [] { return exchange_b(1, std::string(195, '1').c_str(), 0, 1); },
       link_status::bad_parameter},
  };
  Line line;
  const int nice_before = thread_nice();
  for (const auto& c : cases) {
    EXPECT_EQ(c.call(), c.result) << c.what;
    EXPECT_EQ(thread_nice(), nice_before) << c.what;
  }
  // The checks come before the first write, so not even the lead-in may have reached the register.
  EXPECT_TRUE(line.pty.received(0, 50).empty());
}

TEST(SerialArguments, BDoesNotTestTheModeAndTakesTheLongestCommand) {
  Line line;
  line.reg.script({sim::On::frame, 'B', 2, sim::Reply::with_text("D;")});
  // Mode 7 is taken, and the result is the usual frame length: 8 characters and 4 framing bytes.
  EXPECT_EQ(exchange_b(1, "1;1;0;", 7, 0), 12);
  // The largest command that fits: 2 + 194 + 4 = 200 bytes, the exact size of the frame area.
  EXPECT_EQ(exchange_b(1, std::string(194, '1').c_str(), 0, 0), 200);
}

TEST(SerialAddress, TheLastDeviceNumberStaysForTheSelect) {
  Line line(at_address(7));
  ASSERT_EQ(exchange_b(7, "1;1;0;", 0, 1), 12);
  const Bytes first = accepted_fb(7, "B;1;1;0;");
  // Waiting for the whole first exchange matters: bytes still under way when the record is cleared
  // would show up in the second comparison.
  EXPECT_EQ(hex(line.sent(first)), hex(first));
  line.reg.clear_received();
  // select_device takes no number. It uses the one the last exchange left behind, here 7, and so
  // depends on the call above.
  ASSERT_EQ(select_device(), 0);
  EXPECT_EQ(buffer_text(7), "ECR07;\r");
  const Bytes second = cat({select_run(7), ack_run});
  EXPECT_EQ(hex(line.sent(second)), hex(second));
}

TEST(SerialAddress, ARegisterAnswersOnlyItsOwnNumber) {
  Line line(at_address(42));
  ASSERT_EQ(exchange_r(42, 6, 1, reply_buffer, 1, 0), 7);
  // One select is enough: the right number is answered at the first try, without repeats.
  EXPECT_EQ(line.reg.selects(), 1);
  EXPECT_EQ(line.reg.frames(), std::vector<std::string>{"R6;1;"});
}

TEST(SerialSelect, TheAnswerStandsInTheReplyBufferWithoutPad) {
  Line line;
  ASSERT_EQ(exchange_r(1, 6, 1, reply_buffer, 1, 0), 7);  // address 01
  line.sent(accepted_r(1, "R6;1;"));
  // The literal is split because a hex escape takes in every hex digit that follows, and C and D
  // are hex digits. The two PAD bytes are dropped on receipt, so ABCD stands together in the
  // buffer.
  line.script(sim::On::select, sim::Reply::with_text("AB\xFF\xFF"
                                                     "CD"));
  line.reg.clear_received();
  ASSERT_EQ(select_device(), 0);
  EXPECT_EQ(buffer_text(5), "ABCD\r");
  const Bytes expected = cat({select_run(1), ack_run});
  EXPECT_EQ(hex(line.sent(expected)), hex(expected));
}

TEST(SerialSelect, ABrokenAnswerFailsTheTryAndTheNextTryIsAcknowledged) {
  // The select answer ECR01; goes as LF, six characters, CR and two CRC bytes.
  sim::Reply not_lf;
  not_lf.raw = Bytes{0x15};
  sim::Reply text_cut;
  // What arrives is LF, E and C, so the try runs out before a CR is seen.
  text_cut.cut = 3;
  sim::Reply crc_cut;
  // Nine of the ten bytes: the text and its CR are whole, yet the try still fails because the
  // second CRC byte is missing.
  crc_cut.cut = 9;
  const std::pair<const char*, sim::Reply> cases[] = {
      {"first byte not LF", not_lf}, {"no CR", text_cut}, {"one CRC byte", crc_cut}};
  for (const auto& [what, reply] : cases) {
    Line line;
    // The device number outlives a test, so it is set here rather than taken from whichever
    // exchange ran before.
    ASSERT_TRUE(set_device_address(1));
    line.script(sim::On::select, reply);
    EXPECT_EQ(select_device(), 0) << what;
    EXPECT_EQ(buffer_text(7), "ECR01;\r") << what;
    // The reply is scripted for one select only; the second gets the register's normal answer. A
    // single ack_run at the end shows that the broken answer was not acknowledged.
    const Bytes expected = cat({select_run(1), select_run(1), ack_run});
    EXPECT_EQ(hex(line.sent(expected)), hex(expected)) << what;
    EXPECT_EQ(line.reg.acks(), 1) << what;
  }
}

TEST(SerialPort, OpensEveryOfferedSpeedWithTheLineSettings) {
  struct Case {
    int baud;
    speed_t speed;  // 0: no B constant, set through BOTHER
  } cases[] = {{4800, B4800},   {9600, B9600}, {14400, 0},      {19200, B19200},  {28800, 0},
               {38400, B38400}, {56000, 0},    {57600, B57600}, {115200, B115200}};
  sim::SimRegister reg;
  sim::PtyRegister pty(reg);
  for (const auto& c : cases) {
    ASSERT_EQ(open_port(pty.slave_path().c_str(), c.baud), 1) << c.baud;
    termios tio{};
    // A second descriptor on the same terminal sees the settings the port layer made. When the
    // open is refused, the test still checks that each speed opens and closes.
    const int fd = ::open(pty.slave_path().c_str(), O_RDWR | O_NOCTTY);
    if (fd >= 0) {  // the port is held exclusively; only a privileged test can look
      ASSERT_EQ(tcgetattr(fd, &tio), 0);
      ::close(fd);
      EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8)) << c.baud;
      EXPECT_TRUE(tio.c_cflag & CSTOPB) << c.baud;
      EXPECT_FALSE(tio.c_cflag & (PARENB | CRTSCTS)) << c.baud;
      EXPECT_TRUE(tio.c_cflag & CLOCAL && tio.c_cflag & CREAD) << c.baud;
      EXPECT_FALSE(tio.c_iflag & (IXON | IXOFF)) << c.baud;
      EXPECT_FALSE(tio.c_lflag & (ICANON | ECHO)) << c.baud;
      // With both at zero a read returns at once with whatever is there. The waiting is left to
      // poll, which a later test measures.
      EXPECT_EQ(tio.c_cc[VMIN], 0);
      EXPECT_EQ(tio.c_cc[VTIME], 0);
      if (c.speed)
        EXPECT_EQ(cfgetospeed(&tio), c.speed) << c.baud;
      else
        EXPECT_EQ(tio.c_cflag & CBAUD, static_cast<tcflag_t>(CBAUDEX)) << c.baud;  // BOTHER
    }
    EXPECT_EQ(close_port(), 1);
  }
}

TEST(SerialPort, RefusesSpeedsAndPortsItCannotUse) {
  sim::SimRegister reg;
  sim::PtyRegister pty(reg);
  EXPECT_EQ(open_port(pty.slave_path().c_str(), 2400), link_status::bad_parameter);
  EXPECT_EQ(open_port(pty.slave_path().c_str(), -9600), link_status::bad_parameter);
  // A refused speed is turned down before any port is opened, so there is nothing to close and no
  // system error to report.
  EXPECT_EQ(close_port(), -1);  // nothing was opened
  EXPECT_EQ(port_open_error(), 0);
  struct Case {
    const char* name;
    int error;  // why, as the caller learns it
  };
  // The name /dev/null can be opened but is no terminal, hence ENOTTY. The others lead to no
  // device, including COM without a number, COM0 and the empty name.
  for (const Case& c : {Case{"/dev/rontavel-no-such-port", ENOENT}, Case{"/dev/null", ENOTTY}, Case{"LPT1", ENOENT},
                        Case{"COM0", ENOENT}, Case{"COM", ENOENT}, Case{"", ENOENT}}) {
    EXPECT_EQ(open_port(c.name, 9600), link_status::port_open_failed) << c.name;
    EXPECT_EQ(port_open_error(), c.error) << c.name;
    EXPECT_EQ(close_port(), -1) << c.name;
  }
  EXPECT_TRUE(pty.received(0, 50).empty());
}

// While the port is open no other program may use it: one that opens it is refused (the exclusive open binds
// everyone but root), one that locks it too.
TEST(SerialPort, AnOpenPortIsHeldAgainstOtherPrograms) {
  sim::SimRegister reg;
  sim::PtyRegister pty(reg);
  const std::string& port = pty.slave_path();
  ASSERT_EQ(open_port(port.c_str(), 9600), 1);
  EXPECT_EQ(port_open_error(), 0);

  const int other = ::open(port.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (other >= 0) {  // root passes the exclusive open
    // Locks taken with flock belong to the open file description, so a second open in this same
    // process conflicts with the port's lock just as another program would.
    EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(errno, EWOULDBLOCK);
    ::close(other);
  }
  if (test_support::running_as_root()) {
    // The file mode must let the ordinary user in, or the open would fail for lack of permission
    // and the expected EBUSY would prove nothing about the exclusive open.
    ASSERT_EQ(::chmod(port.c_str(), 0666), 0);
    const auto error = test_support::as_ordinary_user([&] {
      const int fd = ::open(port.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
      if (fd >= 0) ::close(fd);
      return fd >= 0 ? 0 : errno;
    });
    if (error) {
      EXPECT_EQ(*error, EBUSY);
    }
  }
  EXPECT_EQ(close_port(), 1);

  // Let go, the port takes a lock again.
  const int later = ::open(port.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (later >= 0) {
    EXPECT_EQ(::flock(later, LOCK_EX | LOCK_NB), 0);
    ::close(later);
  }
}

// The waits the port hands to poll, as the port layer sees them.
std::vector<int> poll_waits;

// Still waits through the real poll, so a live register can answer while the timeouts are
// recorded.
int recorded_poll(pollfd* fds, nfds_t count, int timeout_ms) {
  poll_waits.push_back(timeout_ms);
  return serial_detail::system_port_calls.poll(fds, count, timeout_ms);
}

// A line on which every wait runs out at once.
int silent_poll(pollfd*, nfds_t, int timeout_ms) {
  poll_waits.push_back(timeout_ms);
  return 0;
}

TEST(SerialPort, EveryByteIsOneReadThatWaits300Ms) {
  struct Case {
    const char* what;
    int (*poll)(pollfd*, nfds_t, int);
    std::function<int()> call;
    int result;
    std::size_t reads;
  } cases[] = {
      // Five select tries of one read each.
      {"silent select", silent_poll, [] { return select_device(); }, link_status::no_answer, 5},
      // The select answer LF ECR01; CR and its CRC: 10 bytes; then ACK, LF,
      // 0;1;ABC CR and the CRC: 12 bytes.
      {"answered R", recorded_poll, [] { return exchange_r(1, 6, 1, reply_buffer, 1, 0); }, 7, 22},
  };
  for (const auto& c : cases) {
    Line line;
    line.reg.script({sim::On::frame, 'R', 1, sim::Reply::with_text("0;1;ABC")});
    // A copy of the system's calls with only poll replaced, so reads and writes still reach the
    // pseudo-terminal.
    serial_detail::PortCalls calls = serial_detail::system_port_calls;
    calls.poll = c.poll;
    // Cleared after the line is opened, so waits made while opening do not count.
    poll_waits.clear();
    const auto* previous = serial_detail::set_port_calls(&calls);
    const int result = c.call();
    // The calls are put back before the checks and before the line closes its port; the local copy
    // is gone by then and must no longer be in use.
    serial_detail::set_port_calls(previous);
    EXPECT_EQ(result, c.result) << c.what;
    EXPECT_EQ(poll_waits, std::vector<int>(c.reads, 300)) << c.what;
  }
}

TEST(SerialPort, CloseWritesTheShortDeselect) {
  sim::SimRegister reg;
  sim::PtyRegister pty(reg);
  ASSERT_EQ(open_port(pty.slave_path().c_str(), 19200), 1);
  // Closing needs a port that is open: the first call succeeds and writes the run, the second
  // finds nothing and returns -1.
  EXPECT_EQ(close_port(), 1);
  EXPECT_EQ(hex(pty.received(short_deselect.size())), hex(short_deselect));
  EXPECT_EQ(close_port(), -1);
  // A closed port reads nothing, at once.
  EXPECT_EQ(select_device(), link_status::no_answer);
  EXPECT_EQ(exchange_b(1, "1;25;0;", 0, 1), link_status::no_answer);
}

}  // namespace
