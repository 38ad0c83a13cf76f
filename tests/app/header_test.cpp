// The header-line store of the main window: the header settings file, and the
// register's table 6 read over the simulated register on a pseudo-terminal.
#include <memory>

#include "fakeusb/fakeusb_control.h"
#include "link/frame.h"
#include "link/usb.h"
#include "model/T.h"
#include "pty_register.h"
#include "windows.h"

namespace {

using namespace app_test;

const auto* const windows = ::testing::AddGlobalTestEnvironment(new Windows);

const AnsiString range_message = "Проверьте интервал кодирования!!!"_a;

// The journal window's editing copy: a simple combo box and the flag.
class HeaderStore : public MainWindow {
 protected:
  // The header file is removed first, so each test starts without stored lines. The form is
  // created as the owner of the combo box and the check box.
  void SetUp() override {
    MainWindow::SetUp();
    fs::remove(header_ini_path());
    form = std::make_unique<TForm>(nullptr);
    lines = new TComboBox(form.get(), csSimple);
    flag = new TCheckBox(form.get());
  }
  void TearDown() override {
    // Deletes the combo box and the check box along with their owner; neither may be deleted
    // separately, and both pointers are dangling from here on.
    form.reset();
    fs::remove(header_ini_path());
    MainWindow::TearDown();
  }

  std::vector<AnsiString> items() const { return lines->Items().lines(); }

  std::unique_ptr<TForm> form;
  TComboBox* lines = nullptr;
  TCheckBox* flag = nullptr;
};

TEST_F(HeaderStore, WithoutAHeaderFileLoadsTheDefaultsAndWritesNothing) {
  // Ticked beforehand, so that the unticked state afterwards is the work of the load.
  flag->SetChecked(true);
  Form3->LoadHeaderLines(lines, flag);

  EXPECT_FALSE(flag->Checked());
  EXPECT_FALSE(Form3->UseHeaderFromConfig);
  ASSERT_EQ(lines->Items().Count(), 20);
  EXPECT_EQ(Form3->HeaderLineCount, 20);
  EXPECT_EQ(lines->Items().Strings(0), "           Магазин      "_a);
  // Lengths of items 1 to 5, so item i is compared with entry i - 1. With the checks for outer
  // spaces they pin down the padding without repeating the texts.
  const std::size_t address_lengths[] = {22, 24, 28, 33, 38};
  for (int i = 1; i <= 5; ++i) {
    const AnsiString& line = lines->Items().Strings(i);
    EXPECT_EQ(line.size(), address_lengths[i - 1]) << i;
    EXPECT_EQ(line.front(), ' ') << i;
    EXPECT_EQ(line.back(), ' ') << i;
  }
  for (int i = 6; i < 20; ++i) EXPECT_EQ(lines->Items().Strings(i), "-") << i;
  EXPECT_EQ(std::vector<AnsiString>(Form3->HeaderLines.begin(), Form3->HeaderLines.end()), items());
  EXPECT_FALSE(fs::exists(header_ini_path()));
  EXPECT_TRUE(script.asked().empty());
}

// Covers four kinds of stored value: quoted with outer spaces, overlong, empty and missing. Key
// HFn belongs to item n - 1, so HF4 is item 3. An empty value and a missing key must stay
// distinct, since only the missing one takes its default.
TEST_F(HeaderStore, AnyFlagButZeroIsTrueAndSavesAsOne) {
  const AnsiString long_line(60, 'X');  // the file's lines arrive whole, beyond the 38 the user may type
  const AnsiString stored = "[HF]\r\nHF=5\r\nHF2=\"  Кав'ярня  \"\r\nHF4="_a + long_line + "\r\nHF7=\r\n";
  // The temporary stream is closed at the end of the statement, so the text is on disk before the
  // load reads it.
  std::ofstream(header_ini_path(), std::ios::binary) << stored;
  Form3->LoadHeaderLines(lines, flag);
  EXPECT_TRUE(flag->Checked());
  EXPECT_TRUE(Form3->UseHeaderFromConfig);
  EXPECT_EQ(lines->Items().Strings(1), "  Кав'ярня  "_a);
  EXPECT_EQ(lines->Items().Strings(3), long_line);
  EXPECT_EQ(lines->Items().Strings(2), "       с. Вишневе       "_a);  // missing key: its default
  EXPECT_EQ(lines->Items().Strings(6), "");                            // an empty line stays empty

  lines->Items().SetString(19, " Дякуємо! "_a);
  Form3->SaveHeaderLines(lines, flag);
  EXPECT_EQ(Form3->HeaderLines[19], " Дякуємо! "_a);

  // Saving replaces values in place: HF, HF2, HF4 and HF7 keep their positions and only the flag
  // changes, from 5 to 1. The keys that were missing follow in ascending order, which is why the
  // loop leaves out 2, 4 and 7.
  std::string expected = "[HF]\r\nHF=1\r\nHF2=\"  Кав'ярня  \"\r\nHF4="_a + long_line + "\r\nHF7=\r\n";
  for (int i : {1, 3, 5, 6, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}) {
    const AnsiString& line = lines->Items().Strings(i - 1);
    // Lines with an outer space are quoted, as reading a profile value would otherwise strip it.
    // front() and back() need a non-empty line; the only empty one, item 6, belongs to HF7 and is
    // not in the loop.
    const bool quoted = line.front() == ' ' || line.back() == ' ';
    expected += "HF" + std::to_string(i) + "=" + (quoted ? "\"" + line + "\"" : line) + "\r\n";
  }
  EXPECT_EQ(read_file(header_ini_path()), expected);

  // Unticked saves as 0, and a second window loads what was saved.
  flag->SetChecked(false);
  Form3->SaveHeaderLines(lines, flag);
  EXPECT_FALSE(Form3->UseHeaderFromConfig);
  TComboBox* again = new TComboBox(form.get(), csSimple);
  TCheckBox* again_flag = new TCheckBox(form.get());
  // Starts opposite to the saved 0, so the load has to clear it.
  again_flag->SetChecked(true);
  Form3->LoadHeaderLines(again, again_flag);
  EXPECT_FALSE(again_flag->Checked());
  EXPECT_EQ(again->Items().lines(), items());
}

TEST_F(HeaderStore, WithoutASerialConnectionTheRowsComeOverUsb) {
  write_ini("Port=COM1\r\nSpeed=9600\r\nNCase=1\r\n");
  activate();
  const fakeusb::Control& usb = fakeusb::control();
  // The link's globals may still describe an earlier test's device, so they are cleared before the
  // fake library starts afresh.
  usb_handle = nullptr;
  usb_ready = 0;
  usb.reset();
  usb.add_device(usb.add_bus(), usb_vendor_id, usb_product_id);
  for (int row = 1; row <= 20; ++row) usb.sim()->set_table_row(row, "ЛІНІЯ "_a + std::to_string(row));
  Form3->Button2->Click();
  ASSERT_EQ(Form3->Shape2->BrushColor(), clLime);
  // The serial indicator must not be lime, as the read takes the serial link when it is.
  ASSERT_NE(Form3->Shape1->BrushColor(), clLime);
  Form3->LoadHeaderLines(lines, flag);

  EXPECT_TRUE(Form3->ReadHeaderLinesFromRegister(t{0, 0, 0, 0, 20, 0, 6, 0}, lines));
  for (int i = 0; i < 20; ++i) EXPECT_EQ(lines->Items().Strings(i), "ЛІНІЯ "_a + std::to_string(i + 1));

  // This fixture's TearDown knows nothing of USB, so the test disconnects and restores the red
  // indicator itself.
  Form3->Button2->Click();
  Form3->Shape2->SetBrushColor(clRed);
  usb_drop_handle();
}

// Against the simulated register, connected through the main window's serial button.
class RegisterHeader : public HeaderStore {
 protected:
  // Connects the way a user would, then takes the two snapshots that the tests compare with. If
  // the connect fails, the fatal check keeps the test body from running, while TearDown still
  // does.
  void SetUp() override {
    HeaderStore::SetUp();
    write_ini("Port=COM1\r\nSpeed=9600\r\nNCase=1\r\n");
    activate();
    Form3->ComboBox1->SetText(pty.slave_path());
    Form3->ComboBox2->SetItemIndex(Form3->ComboBox2->Items().IndexOf("9600"));
    Form3->ComboBox3->SetText("1");
    Form3->Button3->Click();
    ASSERT_EQ(Form3->Shape1->BrushColor(), clLime);
    // Drops what the connect itself sent, so that the tests see only the traffic of the header
    // read.
    engine.clear_received();
    Form3->LoadHeaderLines(lines, flag);
    loaded = items();
    saved_lines = Form3->HeaderLines;
  }
  void TearDown() override {
    // The register and its terminal are members, so both are still alive for this disconnect.
    if (Form3->Shape1->BrushColor() == clLime) Form3->Button3->Click();
    HeaderStore::TearDown();
  }

  // Keeps only the row reads, in the order they were sent, so other frames can't disturb the
  // counts.
  std::vector<std::string> row_frames() const {
    std::vector<std::string> r;
    for (const auto& f : engine.frames())
      if (f.starts_with("R")) r.push_back(f);
    return r;
  }

  // Declared before pty, which is constructed from it; members are destroyed in reverse order, so
  // the terminal goes first.
  sim::SimRegister engine;
  sim::PtyRegister pty{engine};
  const t table6{0, 0, 0, 0, 20, 0, 6, 0};
  std::vector<AnsiString> loaded;
  std::array<AnsiString, 20> saved_lines;
};

TEST_F(RegisterHeader, ReadsTheTwentyRowsTranslatedIntoTheComboBoxOnly) {
  for (int row = 1; row <= 20; ++row) engine.set_table_row(row, "РЯДОК "_a + std::to_string(row));
  // Replaces the text just given to row 2 with one containing Ї, І and Є, to exercise the
  // translation of the Ukrainian letters.
  engine.set_table_row(2, "ЇЖАК І ЄНОТ"_a);
  EXPECT_TRUE(Form3->ReadHeaderLinesFromRegister(table6, lines));

  std::vector<std::string> expected_frames;
  for (int row = 1; row <= 20; ++row) expected_frames.push_back("R6;" + std::to_string(row) + ";");
  EXPECT_EQ(row_frames(), expected_frames);
  ASSERT_EQ(lines->Items().Count(), 20);
  EXPECT_EQ(lines->Items().Strings(0), "РЯДОК 1"_a);
  EXPECT_EQ(lines->Items().Strings(1), "ЇЖАК І ЄНОТ"_a);
  EXPECT_EQ(lines->Items().Strings(19), "РЯДОК 20"_a);
  // Only saving takes the combo box over.
  EXPECT_EQ(Form3->HeaderLines, saved_lines);
  EXPECT_FALSE(fs::exists(header_ini_path()));
  EXPECT_TRUE(script.asked().empty());
}

TEST_F(RegisterHeader, TheFourthFieldOfARowReplacesItsItem) {
  struct Case {
    const char* reply;
    AnsiString item;  // empty: the item keeps its text
  };
  // A field counts only when a semicolon closes it. \"6;3;0;TEXT\" leaves the item alone, while
  // \"6;3;0;TEXT;MORE;\" yields TEXT. A closed but empty fourth field, as in \"6;3;0;;\", becomes
  // a dash. A short or empty reply is no failure: the read still returns true.
  const Case cases[] = {
      {"6;3;0;;", "-"}, {"6;3;0;", ""}, {"6;3;0;TEXT", ""}, {"6;3", ""}, {"", ""}, {"6;3;0;TEXT;MORE;", "TEXT"},
  };
  for (const Case& c : cases) {
    // The previous case may have changed item 2, so the list is put back to the loaded lines.
    lines->Items().Clear();
    for (const AnsiString& line : loaded) lines->Items().Add(line);
    engine.clear_script();
    // The script's steps are used up in order. This one lets rows 1 and 2 be answered normally, so
    // the prepared reply meets row 3, which is item 2.
    engine.script({sim::On::frame, 'R', 2, {}});
    engine.script({sim::On::frame, 'R', 1, sim::Reply::with_text(c.reply)});
    EXPECT_TRUE(Form3->ReadHeaderLinesFromRegister(table6, lines)) << c.reply;
    EXPECT_EQ(lines->Items().Strings(2), c.item.empty() ? loaded[2] : c.item) << c.reply;
    EXPECT_EQ(lines->Items().Count(), 20) << c.reply;
  }
}

TEST_F(RegisterHeader, ARegisterThatStopsAnsweringAtRowSevenEndsTheReadAtOnce) {
  for (int row = 1; row <= 20; ++row) engine.set_table_row(row, "Р"_a + std::to_string(row));
  // Each row is preceded by a select of its own. Six are answered normally, then silence begins,
  // so row 7 fails before its frame is sent and only six frames are counted. Rows already read
  // stay in the combo box; there is no rollback.
  engine.script({sim::On::select, 0, 6, {}});
  engine.script({sim::On::select, 0, 1000, sim::Reply::silence()});

  EXPECT_FALSE(Form3->ReadHeaderLinesFromRegister(table6, lines));
  EXPECT_EQ(row_frames().size(), 6u);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(lines->Items().Strings(i), "Р"_a + std::to_string(i + 1));
  for (int i = 6; i < 20; ++i) EXPECT_EQ(lines->Items().Strings(i), loaded[i]);
  EXPECT_EQ(Form3->HeaderLines, saved_lines);
}

// A row whose exchange fails (here: a reply with a wrong CRC) is tried ten times.
TEST_F(RegisterHeader, ARowIsTriedTenTimes) {
  // The two sides of the limit. With 9 bad replies the tenth attempt succeeds and the other rows
  // follow, giving 9 + 20 = 29 frames; with 10 the read gives up on row 1 after 10 frames.
  for (const int failures : {9, 10}) {
    engine.clear_script();
    engine.clear_received();
    const std::size_t frames_before = row_frames().size();
    sim::Reply bad;
    bad.bad_crc = true;
    engine.script({sim::On::frame, 'R', failures, bad});
    EXPECT_EQ(Form3->ReadHeaderLinesFromRegister(table6, lines), failures < 10) << failures;
    EXPECT_EQ(row_frames().size() - frames_before, failures < 10 ? 9u + 20u : 10u) << failures;
  }
}

TEST_F(RegisterHeader, ADescriptorOfFewerThanTwentyRowsSendsNothing) {
  // Differs from table6 only in the fifth value, 19 instead of 20. The refusal comes before any
  // byte is sent and leaves the combo box untouched.
  const t rows19{0, 0, 0, 0, 19, 0, 6, 0};
  EXPECT_FALSE(Form3->ReadHeaderLinesFromRegister(rows19, lines));
  ASSERT_EQ(script.asked().size(), 1u);
  EXPECT_EQ(script.asked()[0].text, range_message);
  EXPECT_TRUE(engine.received().empty());
  EXPECT_EQ(items(), loaded);
}

TEST_F(RegisterHeader, ANumberThatIsNoIntegerStopsTheReadWithAConversionError) {
  Form3->ComboBox3->SetText("x1");
  // The exception leaves the method, so a caller has to be ready for it. Nothing was sent and no
  // item changed, because the number is converted before the first exchange.
  EXPECT_ANY_THROW(Form3->ReadHeaderLinesFromRegister(table6, lines));
  EXPECT_TRUE(engine.received().empty());
  EXPECT_EQ(items(), loaded);
  // The form is shared between tests, so the invalid number must not stay behind.
  Form3->ComboBox3->SetText("1");
}

}  // namespace
