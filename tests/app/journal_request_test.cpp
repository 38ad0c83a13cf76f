// Requests of the journal window against the simulated register on a
// pseudo-terminal: the B requests part by part, the XML lines and temp.xml,
// statuses, failures, the "Нет связи!" box, aborts, and the range checks.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "journal_test_windows.h"
#include "link/serial.h"
#include "platform/rtl/sleep.h"
#include "pty_register.h"
#include "sim_register.h"

// After the simulated register: Qt's "emit" keyword would rename its member.
#include <QTimer>

using namespace journal_test;

namespace {

// Drives the journal window through its own edits and buttons while a simulated register answers
// on a pseudo-terminal. A test scripts the register's replies and the answers to message boxes
// first, clicks, and then compares what came out: the frames the register received, the XML lines
// in ListBox1 and temp.xml, the status maps, and the rendering or failure lines in ListBox2. The
// forms are created once and shared by all tests, so the fixture puts back the state a test
// depends on, while the register, its line and its log of frames are new for each test.
const auto* const windows = ::testing::AddGlobalTestEnvironment(new Windows);

// The driver adds these lines to ListBox2 instead of showing a box. A value that cannot be
// converted gives both lines; XML that does not parse gives only the first.
const AnsiString parse_failure = "Непредвиденный сбой в структуре получаемой информации!"_a;
const AnsiString try_other_range = "Попробуйте выбрать другой диапазон номеров или дат!"_a;
// The request writes prolog and root itself before it asks for any number, so they stand in
// ListBox1 even when no document follows.
const AnsiString prolog = R"(<?xml version="1.0" encoding="windows-1251"?>)";
const AnsiString root = R"(<RQ V="1">)";

// The simulated register on its line, with the port open on it.
struct Line {
  explicit Line(sim::Options options) : reg(options), pty(reg) {}
  // reg must stay declared before pty: members are initialised in this order and destroyed in
  // reverse, so the pseudo-terminal never outlives the register it serves.
  sim::SimRegister reg;
  sim::PtyRegister pty;
};

// Scripted as a failed reply. A default sim::Reply{} in a script instead lets the register answer
// as usual and only uses up its count.
sim::Reply bad_crc() {
  sim::Reply r;
  r.bad_crc = true;
  return r;
}

class JournalRequest : public ::testing::Test {
 protected:
  void SetUp() override {
    connect({});
    Form3->Shape1->SetBrushColor(clLime);  // as a connected main window shows it
    Form3->ComboBox3->SetText("1");
    // The progress label is written only while the application is active, and the pause tests read
    // that label.
    Form3->AppActive = true;
    Form3->AbortReading = false;
    // Replaces the real sleep, so failure pauses take no time, and notes the label at each 200 ms
    // one. The lambda holds this fixture, so TearDown has to put the previous sleeper back.
    previous_sleeper_ = rtl::set_sleeper([this](unsigned ms) {
      if (ms == 200) pause_labels.push_back(Form4->Label2->Caption());
    });
    // The list boxes and temp.xml outlive a test; without this an earlier test's lines or file
    // could satisfy or spoil a comparison.
    Form53->ListBox1->Items().Clear();
    Form53->ListBox2->Items().Clear();
    fs::remove(temp_xml());
  }
  void TearDown() override {
    // The port is open on the pseudo-terminal that line owns, so it is closed before line goes
    // away.
    close_port();
    line.reset();
    Form3->Shape1->SetBrushColor(clRed);
    rtl::set_sleeper(previous_sleeper_);
    Form53->Hide();
  }

  // Also called from a test body to get a register with other options. The old port is closed
  // first because assigning line destroys the pseudo-terminal under it. The new register starts
  // with an empty frame log. A failed ASSERT here leaves only this function, not its caller.
  void connect(sim::Options options) {
    if (line) close_port();
    line = std::make_unique<Line>(options);
    line->reg.load_journal_file(fixture("sample_journal.xml"));
    ASSERT_EQ(open_port(line->pty.slave_path().c_str(), 115200), 1);
  }
  sim::SimRegister& reg() { return line->reg; }

  // Takes the range as text so that a test can enter what is no integer. Click returns when the
  // request is over, so replies and box answers must be scripted before this call.
  void request(int type, const char* first, const char* last) {
    Form53->ComboBox1->SetItemIndex(type);
    Form53->Edit1->SetText(first);
    Form53->Edit2->SetText(last);
    Form53->Button1->Click();
  }

  // Everything received since connect, F frames included. The log only grows, so a test that
  // clicks more than once remembers the size before each click.
  std::vector<std::string> frames() const { return line->reg.frames(); }
  // The B frames asked for one number, in order.
  std::vector<std::string> frames_for(const std::string& kind_and_number) const {
    std::vector<std::string> out;
    // The closing ";" keeps "1;138" from matching a number such as 1380, while plain "1" matches
    // each B frame of kind 1.
    for (const std::string& f : frames())
      if (f.rfind("B;" + kind_and_number + ";", 0) == 0) out.push_back(f);
    return out;
  }
  // How many B parts the register serves for a document line.
  static int parts_of(const AnsiString& document, std::size_t part_size = 600) {
    // Division rounded up: 1201 bytes in parts of 600 give (1201 + 599) / 600 = 3. This equals the
    // number of B frames only while the end tag lies whole in the last part; a split tag costs one
    // more.
    return static_cast<int>((document.size() + part_size - 1) / part_size);
  }
  static fs::path temp_xml() { return app_test::temp_xml_path(); }

  std::unique_ptr<Line> line;
  vcl::ModalScript script;
  std::vector<AnsiString> pause_labels;  // the progress label at every 200 ms pause
  // Indexed by file line, not by number: 2 and 4 are the receipts 138 and 139, 3 and 5 the
  // Z-reports 52 and 53.
  const std::vector<AnsiString> sample = sample_lines();

 private:
  Sleeper previous_sleeper_;
};

TEST_F(JournalRequest, ReceiptsByNumbersAssembleTheXmlLinesAndTempXml) {
  Form53->ListBox2->Items().Add("earlier rendering");
  request(1, "138", "139");

  // Every part of a number in order, until the piece that holds the end tag.
  std::vector<std::string> expected;
  for (const auto& [number, line] : {std::pair{"138", 2}, std::pair{"139", 4}})
    for (int part = 0; part < parts_of(sample[line]); ++part)
      expected.push_back("B;1;" + std::string(number) + ";" + std::to_string(part) + ";");
  // Comparing the whole log also shows that no part is asked after the end tag has arrived.
  EXPECT_EQ(frames(), expected);

  const std::vector<AnsiString> xml = {prolog, root, sample[2], sample[4], "</RQ>"};
  EXPECT_EQ(Form53->ListBox1->Items().lines(), xml);
  EXPECT_EQ(read_file(temp_xml()), crlf_text(xml));
  // Status 1 marks a number whose document was received, 2 one that was asked but gave no line. A
  // number never finished has no entry.
  EXPECT_EQ(Form53->ReceiptStatus.get_map(), (std::map<int, int>{{138, 1}, {139, 1}}));
  EXPECT_FALSE(Form53->ZStatus.get_filled());
  EXPECT_EQ(Form53->FirstNumber, 138);
  EXPECT_EQ(Form53->LastNumber, 139);

  // The new rendering replaces the old one.
  EXPECT_EQ(Form53->ListBox2->Items().lines(), rendering_of(xml, 1, 138, 139));
  // The expected lines come from the same renderer, so the comparison above would also hold for an
  // almost empty rendering; this rules that out.
  EXPECT_GT(Form53->ListBox2->Items().Count(), 10);
  EXPECT_TRUE(pause_labels.empty());
  EXPECT_FALSE(Form4->Visible());
  EXPECT_TRUE(Form53->Visible());
  EXPECT_EQ(Form4->Caption(), "ВНИМАНИЕ!!!!"_a);
  EXPECT_EQ(Form4->Label1->Caption(), "ИДЁТ ЗАГРУЗКА ДАННЫХ...."_a);
  EXPECT_EQ(Form4->Label2->Caption(), "");
  EXPECT_TRUE(script.asked().empty());
}

TEST_F(JournalRequest, ZReportsAskKindZeroAndRecordInTheirOwnMap) {
  // Kind 0 goes into the second field of the frame, and the numbers go into ZStatus, leaving the
  // receipt map unfilled.
  request(0, "52", "53");
  ASSERT_FALSE(frames().empty());
  EXPECT_EQ(frames()[0], "B;0;52;0;");
  EXPECT_EQ(frames_for("1").size(), 0u);
  EXPECT_EQ(Form53->ListBox1->Items().lines(), (std::vector<AnsiString>{prolog, root, sample[3], sample[5], "</RQ>"}));
  EXPECT_EQ(Form53->ZStatus.get_map(), (std::map<int, int>{{52, 1}, {53, 1}}));
  EXPECT_FALSE(Form53->ReceiptStatus.get_filled());
}

TEST_F(JournalRequest, NoDataAtPartZeroGivesNoLineAndStatusTwo) {
  // Index 3 asks kind 1, just as index 1 does. Receipt 140 is past the last one in the sample, so
  // the register has no data for it.
  request(3, "139", "140");
  // No data is a proper answer and not a failure: the part is not asked again.
  EXPECT_EQ(frames_for("1;140"), (std::vector<std::string>{"B;1;140;0;"}));
  EXPECT_EQ(Form53->ListBox1->Items().lines(), (std::vector<AnsiString>{prolog, root, sample[4], "</RQ>"}));
  EXPECT_EQ(Form53->ReceiptStatus.get_map(), (std::map<int, int>{{139, 1}, {140, 2}}));
}

TEST_F(JournalRequest, AnEndTagSplitOverTwoPiecesEndsTheNumberAtTheNextNoData) {
  // Part 0 ends in "</M", part 1 holds "AC>": neither piece holds the tag.
  const AnsiString& document = sample[4];
  sim::Options options;
  // The part size is an option of the register, so it takes a new connection. The tag has six
  // characters, and cutting three bytes off the document's end leaves half of it in each piece.
  options.part_size = document.size() - 3;
  connect(options);
  request(1, "139", "139");
  // Part 2 gets the no-data reply. Since two parts came before it, that ends the document normally
  // with status 1, where the same reply to part 0 would give status 2.
  EXPECT_EQ(frames(), (std::vector<std::string>{"B;1;139;0;", "B;1;139;1;", "B;1;139;2;"}));
  EXPECT_EQ(Form53->ListBox1->Items().lines(), (std::vector<AnsiString>{prolog, root, document, "</RQ>"}));
  EXPECT_EQ(Form53->ReceiptStatus.get_map(), (std::map<int, int>{{139, 1}}));
}

TEST_F(JournalRequest, FailuresPauseAndCountOverTheWholeRequest) {
  // Four failures on 138's first part, its parts, then one failure on 139:
  // the count stood at four, so that fifth failure gives 139 up.
  const int parts = parts_of(sample[2]);
  // Entries are used up in the order they are added, each for its count of B frames: four damaged,
  // all of 138's parts good, then one damaged for 139.
  reg().script({sim::On::frame, 'B', 4, bad_crc()});
  reg().script({sim::On::frame, 'B', parts, sim::Reply{}});
  reg().script({sim::On::frame, 'B', 1, bad_crc()});
  request(1, "138", "139");

  // A failed part is asked again under the same part number, so the four damaged replies add four
  // frames, and index 4 is still part 0.
  ASSERT_EQ(frames_for("1;138").size(), static_cast<std::size_t>(4 + parts));
  EXPECT_EQ(frames_for("1;138")[4], "B;1;138;0;");
  EXPECT_EQ(frames_for("1;139"), (std::vector<std::string>{"B;1;139;0;"}));
  EXPECT_EQ(Form53->ListBox1->Items().lines(), (std::vector<AnsiString>{prolog, root, sample[2], "</RQ>"}));
  EXPECT_EQ(Form53->ReceiptStatus.get_map(), (std::map<int, int>{{138, 1}, {139, 2}}));
  // Five pauses; the last one comes after 138's progress was shown.
  ASSERT_EQ(pause_labels.size(), 5u);
  // One of two numbers is done when 139 fails: 1 / 2 gives 50.00%. Good parts do not clear the
  // count, which is why a single failure was enough here.
  EXPECT_EQ(pause_labels[4], "50.00%     138");
}

TEST_F(JournalRequest, ANoDataReplyClearsTheFailureCount) {
  // Four failures, then 140 has no data: the count starts again, so four more
  // failures on 139 do not give it up.
  reg().script({sim::On::frame, 'B', 4, bad_crc()});
  reg().script({sim::On::frame, 'B', 1, sim::Reply{}});
  reg().script({sim::On::frame, 'B', 4, bad_crc()});
  request(1, "140", "141");
  // 141 gets status 2 because its fifth try answers no data. Giving it up would leave the same
  // status, so the pauses (4 + 4) and the five frames below are what tell the two apart.
  EXPECT_EQ(Form53->ReceiptStatus.get_map(), (std::map<int, int>{{140, 2}, {141, 2}}));
  EXPECT_EQ(pause_labels.size(), 8u);
  EXPECT_EQ(frames_for("1;141").size(), 5u) << "the fifth try is answered";
}

TEST_F(JournalRequest, NoAnswerRetryAsksTheNumberAgainFromPartZero) {
  // Part 0 is answered, then the register does not answer the five selects of part 1.
  reg().script({sim::On::select, 0, 1, sim::Reply{}});
  // A B frame is sent only after its select is answered, and five unanswered selects in a row
  // bring up the box. Part 1 therefore never appears in the log before the retry.
  reg().script({sim::On::select, 0, 5, sim::Reply::silence()});
  script.answer(IDRETRY);
  request(1, "138", "138");

  ASSERT_EQ(script.asked().size(), 1u);
  EXPECT_EQ(script.asked()[0].text, "Повторить"_a);
  EXPECT_EQ(script.asked()[0].caption, "Нет связи!"_a);
  EXPECT_EQ(script.asked()[0].flags, MB_RETRYCANCEL);
  const std::vector<std::string> asked = frames_for("1;138");
  // One frame before the box and at least two after it: the retry starts at part 0 and then goes
  // on to part 1.
  ASSERT_GE(asked.size(), 3u);
  EXPECT_EQ(asked[0], "B;1;138;0;");
  EXPECT_EQ(asked[1], "B;1;138;0;") << "the parts received before are dropped";
  EXPECT_EQ(Form53->ListBox1->Items().lines(), (std::vector<AnsiString>{prolog, root, sample[2], "</RQ>"}));
  EXPECT_TRUE(pause_labels.empty()) << "no pause before a retry";
}

TEST_F(JournalRequest, NoAnswerCancelEndsTheRequestWithWhatCameBefore) {
  // Each part needs its own select, so this many good ones let all of 138 through. The five silent
  // ones then fall on 139's first part.
  reg().script({sim::On::select, 0, parts_of(sample[2]), sim::Reply{}});
  reg().script({sim::On::select, 0, 5, sim::Reply::silence()});
  script.answer(IDCANCEL);
  request(1, "138", "139");

  // Cancel still closes the XML with its end line, saves it and renders it. The rendering gets the
  // range that was asked, 138 to 139, not the one that was received.
  const std::vector<AnsiString> xml = {prolog, root, sample[2], "</RQ>"};
  EXPECT_EQ(Form53->ListBox1->Items().lines(), xml);
  EXPECT_EQ(read_file(temp_xml()), crlf_text(xml));
  EXPECT_TRUE(Form3->AbortReading);
  // 139 has no entry at all: a cancelled number is neither received nor given up.
  EXPECT_EQ(Form53->ReceiptStatus.get_map(), (std::map<int, int>{{138, 1}}));
  EXPECT_EQ(Form53->ListBox2->Items().lines(), rendering_of(xml, 1, 138, 139));
  EXPECT_FALSE(Form4->Visible());
}

TEST_F(JournalRequest, ClosingTheWaitWindowStopsAfterTheCurrentNumber) {
  // Posted from the first pump, the close runs at the second one (139's): that
  // number is fetched but not kept, and 140 is never asked.
  QTimer::singleShot(0, [] { QTimer::singleShot(0, [] { Form4->Close(); }); });
  // The answer has to wait in the script, because the box opens while Click is still running.
  script.answer(IDCANCEL);  // "Прервать чтение"
  request(1, "138", "140");

  ASSERT_EQ(script.asked().size(), 1u);
  EXPECT_EQ(script.asked()[0].caption, "Прервать чтение"_a);
  EXPECT_TRUE(Form3->AbortReading);
  EXPECT_TRUE(frames_for("1;140").empty());
  const std::vector<AnsiString> xml = {prolog, root, sample[2], "</RQ>"};
  EXPECT_EQ(Form53->ListBox1->Items().lines(), xml);
  // 139 was fetched, but the abort is seen before it is recorded, so it has neither a line nor a
  // status.
  EXPECT_EQ(Form53->ReceiptStatus.get_map(), (std::map<int, int>{{138, 1}}));
  EXPECT_EQ(Form53->ListBox2->Items().lines(), rendering_of(xml, 1, 138, 140));
}

TEST_F(JournalRequest, RetryKeepsTheFailureCountSoTheNextFailureGivesTheNumberUp) {
  // Four failures on 138, then its select goes unanswered and the user retries:
  // the count still stands at four, so one more failure gives 138 up.
  reg().script({sim::On::frame, 'B', 4, bad_crc()});
  // One good select for each of the four damaged frames; the fifth select then meets the silence
  // and brings up the box.
  reg().script({sim::On::select, 0, 4, sim::Reply{}});
  reg().script({sim::On::select, 0, 5, sim::Reply::silence()});
  reg().script({sim::On::frame, 'B', 1, bad_crc()});
  script.answer(IDRETRY);
  request(1, "138", "139");

  ASSERT_EQ(script.asked().size(), 1u);
  EXPECT_EQ(script.asked()[0].caption, "Нет связи!"_a);
  // Four frames before the box and one after it, all for part 0. The unanswered selects sent no
  // frame, and the retry did not clear the count, so the fifth failure ends the number.
  EXPECT_EQ(frames_for("1;138"), std::vector<std::string>(5, "B;1;138;0;"));
  EXPECT_EQ(Form53->ReceiptStatus.get_map(), (std::map<int, int>{{138, 2}, {139, 1}}));
  EXPECT_EQ(Form53->ListBox1->Items().lines(), (std::vector<AnsiString>{prolog, root, sample[4], "</RQ>"}));
  // Each of the five failures pauses, the last one included; the retry adds no pause.
  EXPECT_EQ(pause_labels.size(), 5u);
}

TEST_F(JournalRequest, ARangeThatEndsAtTheLargestNumberEndsThere) {
  // Had the number wrapped past the largest int, the third number's select
  // would go unanswered and ask "Нет связи!".
  const AnsiString document = R"(<DAT DI="1"><C T="0"><E NO="2147483647"></E></C></DAT><MAC DI="1">AB</MAC>)";
  line->reg.load_journal(document);
  // Two good selects serve the two numbers of the range. The silence behind them is a trap that
  // stays unused as long as the loop stops at the last number instead of stepping past it.
  reg().script({sim::On::select, 0, 2, sim::Reply{}});
  reg().script({sim::On::select, 0, 5, sim::Reply::silence()});
  request(1, "2147483646", "2147483647");

  EXPECT_TRUE(script.asked().empty());
  EXPECT_EQ(frames(), (std::vector<std::string>{"B;1;2147483646;0;", "B;1;2147483647;0;"}));
  EXPECT_EQ(Form53->ListBox1->Items().lines(), (std::vector<AnsiString>{prolog, root, document, "</RQ>"}));
  EXPECT_EQ(Form53->ReceiptStatus.get_map(), (std::map<int, int>{{2147483646, 2}, {2147483647, 1}}));
}

TEST_F(JournalRequest, ADocumentLineEndsAtItsFirstNulByte) {
  using namespace std::string_literals;
  // The piece after the NUL holds the end tag: it ends the number, but the line stops at the NUL.
  const std::string kept = R"(<DAT DI="1"><C T="0"><E NO="7"></E></C></DAT>)";
  // The s suffix keeps the NUL in the string; a plain "\0" would be taken as an empty C string and
  // add nothing.
  line->reg.load_journal(kept + "\0"s + R"(rest<MAC DI="1">AB</MAC>)");
  request(1, "7", "7");
  // The end tag is looked for in the piece as received, beyond the NUL too, so no second part is
  // asked. Only the kept line is cut.
  EXPECT_EQ(frames(), (std::vector<std::string>{"B;1;7;0;"}));
  EXPECT_EQ(Form53->ListBox1->Items().lines(), (std::vector<AnsiString>{prolog, root, kept, "</RQ>"}));
  EXPECT_EQ(Form53->ReceiptStatus.get_map(), (std::map<int, int>{{7, 1}}));
}

TEST_F(JournalRequest, TheProgressIsRoundedOnceAndShownOnlyWhileTheApplicationIsActive) {
  struct Case {
    int first;
    int last;
    int n;  // the number whose progress is read: the request stops after it
    bool active;
    AnsiString shown;
  };
  line->reg.load_journal("");  // every number answers "D;" at once
  // Progress is (n - first + 1) of (last - first + 1). For 1..160 at 21 that is 21 / 160 =
  // 13.125%, shown as 13.13, and 47 / 160 = 29.375% becomes 29.38.
  const Case cases[] = {
      {1, 1, 1, true, "100.00%     1"},
      {1, 1, 1, false, ""},
      {1, 160, 21, true, "13.13%     21"},  // 13.125 exactly: one rounding, half away from zero
      {1, 160, 47, true, "29.38%     47"},
      {1, 3, 1, true, "33.33%     1"},
      {2147483646, 2147483647, 2147483647, true, "100.00%     2147483647"},
  };
  for (const Case& c : cases) {
    // When n is the last number, no request follows to use up the damaged reply, so it would
    // otherwise reach the next case.
    reg().clear_script();
    // Number n + 1 fails once, and that pause stops the request after it: the
    // label keeps the progress of n.
    reg().script({sim::On::frame, 'B', c.n - c.first + 1, sim::Reply{}});
    // With 1..160 at 21, the 21 replies before this one answer numbers 1 to 21, and this one
    // damages number 22.
    reg().script({sim::On::frame, 'B', 1, bad_crc()});
    const Sleeper previous = rtl::set_sleeper([](unsigned) { Form3->AbortReading = true; });
    Form3->AppActive = c.active;
    Form3->AbortReading = false;
    // An empty label at the end of the inactive case then means that nothing was written to it.
    Form4->Label2->SetCaption("");
    // Called directly, because after a request by button the label is empty again and the progress
    // could not be read.
    Form53->RequestNumbers(c.first, c.last, 1);
    rtl::set_sleeper(previous);
    EXPECT_EQ(Form4->Label2->Caption(), c.shown) << c.first << ".." << c.last << " at " << c.n;
  }
  // TearDown touches neither the wait window nor the abort flag, so both are put back here.
  Form4->Hide();
  Form3->AbortReading = false;
}

TEST_F(JournalRequest, RefusedRangesShowTheirMessageAndAskNothing) {
  struct Case {
    const char* first;
    const char* last;
    AnsiString message;
  };
  const AnsiString below_one = "Началный номер должен быть >0!"_a;
  const AnsiString reversed = "Конечный номер должен быть не меньше начального!"_a;
  // 0 to -1 breaks both rules and gets the first message, which fixes the order of the two checks.
  for (const Case& c : {Case{"0", "5", below_one}, Case{"0", "-1", below_one}, Case{"5", "4", reversed}}) {
    // A script for each case, so that asked() counts only the box of this range.
    vcl::ModalScript boxes;
    Form53->ListBox2->Items().Clear();
    Form53->ListBox2->Items().Add("earlier rendering");
    request(1, c.first, c.last);
    ASSERT_EQ(boxes.asked().size(), 1u) << c.first << ".." << c.last;
    EXPECT_EQ(boxes.asked()[0].text, c.message);
    // The range is checked before ListBox2 is cleared, so a refused request leaves the old
    // rendering in place.
    EXPECT_EQ(Form53->ListBox2->Items().lines(), (std::vector<AnsiString>{"earlier rendering"}));
  }
  EXPECT_TRUE(frames().empty());
  EXPECT_FALSE(Form4->Visible());
  EXPECT_TRUE(Form53->Visible());
}

TEST_F(JournalRequest, ANumberThatIsNoIntegerAddsBothFailureLines) {
  Form53->ListBox2->Items().Add("earlier rendering");
  request(1, "abc", "5");
  // The conversion fails before anything is cleared or asked, so both lines are added below the
  // old rendering, and no box is shown.
  EXPECT_EQ(Form53->ListBox2->Items().lines(),
            (std::vector<AnsiString>{"earlier rendering", parse_failure, try_other_range}));
  EXPECT_TRUE(frames().empty());
  EXPECT_FALSE(Form4->Visible());
  EXPECT_TRUE(Form53->Visible());
}

TEST_F(JournalRequest, ADeviceNumberThatIsNoIntegerLeavesTheLinesWithoutTheirEnd) {
  // This number is converted after the opening lines are added but before the XML is closed and
  // saved. The failure therefore skips the end line and temp.xml.
  Form3->ComboBox3->SetText("x1");
  request(1, "138", "139");
  EXPECT_EQ(Form53->ListBox1->Items().lines(), (std::vector<AnsiString>{prolog, root}));
  EXPECT_FALSE(fs::exists(temp_xml()));
  EXPECT_EQ(Form53->ListBox2->Items().lines(), (std::vector<AnsiString>{parse_failure, try_other_range}));
}

TEST_F(JournalRequest, XmlThatIsNotWellFormedIsTriedTwiceAndAddsOneLine) {
  // The E element is left open. The transfer does not notice, because it looks only for the end
  // tag; the failure comes when the assembled lines are parsed.
  line->reg.load_journal(R"(<DAT DI="1"><C T="0"><E NO="7"></C></DAT><MAC DI="1">AB</MAC>)");
  Form53->ListBox2->Items().Add("earlier rendering");
  request(1, "7", "7");
  EXPECT_EQ(Form53->ListBox1->Items().Count(), 4);
  EXPECT_EQ(Form53->ListBox2->Items().lines(), (std::vector<AnsiString>{"earlier rendering", parse_failure}));
  EXPECT_FALSE(Form4->Visible());
  EXPECT_TRUE(Form53->Visible());
}

TEST_F(JournalRequest, ByDatesAsksTheNumberRangeThenTheReceipts) {
  Form53->ComboBox1->SetItemIndex(2);
  Form53->Edit4->SetText("01.03.17");
  Form53->Edit5->SetText("16.03.17");
  Form53->Edit6->SetText("00:00");
  Form53->Edit7->SetText("23:59");
  Form53->Button4->Click();

  ASSERT_FALSE(frames().empty());
  // The start comes first, then the end, each as day, month, year, hour and minute. The reply
  // gives the number range that the B frames then run through.
  EXPECT_EQ(frames()[0], "F;01;03;17;00;00;16;03;17;23;59;");
  EXPECT_EQ(frames()[1], "B;1;138;0;") << "by dates always asks receipts";
  EXPECT_EQ(Form53->FirstNumber, 138);
  EXPECT_EQ(Form53->LastNumber, 139);
  EXPECT_EQ(Form53->Journal.first_receipt_no.get(), 138);
  EXPECT_EQ(Form53->Journal.last_receipt_no.get(), 139);
  EXPECT_EQ(Form53->ListBox1->Items().lines(), (std::vector<AnsiString>{prolog, root, sample[2], sample[4], "</RQ>"}));
}

TEST_F(JournalRequest, ByDatesAsksReceiptsButRecordsInTheMapOfTheChosenKind) {
  Form53->Edit4->SetText("01.03.17");
  Form53->Edit5->SetText("16.03.17");
  Form53->Edit6->SetText("00:00");
  Form53->Edit7->SetText("23:59");
  const std::map<int, int> both_received = {{138, 1}, {139, 1}};
  for (int type : {0, 1, 3}) {
    const std::size_t before = frames().size();
    Form53->ComboBox1->SetItemIndex(type);
    Form53->Button4->Click();
    const std::vector<std::string> all = frames();
    // Only the frames of this click: sent[0] is the F frame and sent[1] the first B.
    const std::vector<std::string> sent(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
    ASSERT_GE(sent.size(), 2u) << type;
    EXPECT_EQ(sent[1], "B;1;138;0;") << type;
    EXPECT_EQ(std::count_if(sent.begin(), sent.end(), [](const std::string& f) { return f.rfind("B;1;", 0) == 0; }),
              std::count_if(sent.begin(), sent.end(), [](const std::string& f) { return f[0] == 'B'; }))
        << type << ": every B asks kind 1";
    const sootv& recorded = type == 0 ? Form53->ZStatus : Form53->ReceiptStatus;
    const sootv& untouched = type == 0 ? Form53->ReceiptStatus : Form53->ZStatus;
    EXPECT_EQ(recorded.get_map(), both_received) << type;
    // In the second round ZStatus was filled by the first one, so this also shows that a request
    // empties both maps and not just the one it records in.
    EXPECT_FALSE(untouched.get_filled()) << type;
  }
}

TEST_F(JournalRequest, DateChecksCompareTheTwoDigitFieldsAndNotTheTimes) {
  struct Case {
    const char* start;
    const char* end;
    const char* start_time;
    const char* end_time;
    bool refused;
    const char* sent;
  };
  // Year 00 counts as less than 99, so 31.12.99 to 01.01.00 is refused. On equal dates an end time
  // before the start time is not compared and goes out in the frame as entered.
  for (const Case& c : {Case{"15.01.17", "14.01.17", "00:00", "23:59", true, ""},
                        Case{"31.12.99", "01.01.00", "00:00", "23:59", true, ""},
                        Case{"15.01.17", "15.01.17", "10:00", "09:00", false, "F;15;01;17;10;00;15;01;17;09;00;"}}) {
    vcl::ModalScript boxes;
    reg().clear_script();
    // The log carries over from case to case: a refused range must leave its size unchanged, and
    // an accepted one puts its F frame at this index.
    const std::size_t before = frames().size();
    Form53->Edit4->SetText(c.start);
    Form53->Edit5->SetText(c.end);
    Form53->Edit6->SetText(c.start_time);
    Form53->Edit7->SetText(c.end_time);
    Form53->Button4->Click();
    if (c.refused) {
      ASSERT_EQ(boxes.asked().size(), 1u) << c.start << ".." << c.end;
      EXPECT_EQ(boxes.asked()[0].text, "Конечная дата должна быть не меньше начальной!"_a);
      EXPECT_EQ(frames().size(), before);
    } else {
      EXPECT_TRUE(boxes.asked().empty());
      ASSERT_GT(frames().size(), before);
      EXPECT_EQ(frames()[before], c.sent);
    }
  }
}

TEST_F(JournalRequest, AnUnfilledDateAddsBothFailureLines) {
  Form53->Edit4->SetText("");
  Form53->Button4->Click();
  EXPECT_EQ(Form53->ListBox2->Items().lines(), (std::vector<AnsiString>{parse_failure, try_other_range}));
  EXPECT_TRUE(frames().empty());
}

TEST_F(JournalRequest, ReturnNumbersShowsTheRangeOfTheDates) {
  Form53->Edit4->SetText("16.03.17");
  Form53->Edit5->SetText("16.03.17");
  Form53->Edit6->SetText("00:00");
  Form53->Edit7->SetText("23:59");
  Form53->Button5->Click();
  // Button5 sends only the F frame: it fills the two number edits and fetches no documents.
  EXPECT_EQ(frames(), (std::vector<std::string>{"F;16;03;17;00;00;16;03;17;23;59;"}));
  EXPECT_EQ(Form53->Edit1->Text(), "139");
  EXPECT_EQ(Form53->Edit2->Text(), "139");
  EXPECT_TRUE(Form53->Button1->Enabled());
  EXPECT_TRUE(Form53->Button6->Enabled());
  EXPECT_FALSE(Form53->Button6->Visible());

  // A reply without the second ";" is shown as the conversion error.
  reg().set_number_range(0, 0);
  // "12" has no ";" to close its first field, so the conversion throws. The error is shown in a
  // box, and the edits keep 139 from the first click.
  reg().script({sim::On::frame, 'F', 1, sim::Reply::with_text("12")});
  Form53->Button5->Click();
  ASSERT_EQ(script.asked().size(), 1u);
  EXPECT_NE(script.asked()[0].text.find("is not a valid integer value"), AnsiString::npos);
  EXPECT_EQ(Form53->Edit1->Text(), "139");
}

// A field counts only when a ";" closes it, so "12;57" has a readable first field but no second.
// An empty field is no integer and throws too, while a field index of 3 gives -1 without an
// exception.
TEST(ReplyField, ReadsTheFirstTwoFields) {
  EXPECT_EQ(Form53->ReplyField("12;57;0;", 1), 12);
  EXPECT_EQ(Form53->ReplyField("12;57;0;", 2), 57);
  EXPECT_EQ(Form53->ReplyField("12;57;0;", 3), -1);
  EXPECT_THROW(Form53->ReplyField("12", 1), EConvertError);
  EXPECT_THROW(Form53->ReplyField("12;57", 2), EConvertError);
  EXPECT_THROW(Form53->ReplyField(";57;", 1), EConvertError);
}

}  // namespace
