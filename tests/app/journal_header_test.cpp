// Editing the header lines in the journal window, reading them from the
// register, and the print-range command that the window never shows.
#include <gtest/gtest.h>

#include "journal_test_windows.h"
#include "link/serial.h"
#include "platform/rtl/sleep.h"
#include "pty_register.h"
#include "sim_register.h"

// After the simulated register: Qt's "emit" keyword would rename its member.
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>

using namespace journal_test;

namespace {

const auto* const windows = ::testing::AddGlobalTestEnvironment(new Windows);

// Types the text key by key, as the user would.
void type(const QString& text) {
  // The events go to the inner line edit because setting the text from code would not imitate
  // typing. The key code stays 0, as the edit takes the character from the event's text.
  QLineEdit* line = Form53->ComboBox2->widget()->findChild<QLineEdit*>();
  for (QChar c : text) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QCoreApplication::sendEvent(line, &press);
    QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
    QCoreApplication::sendEvent(line, &release);
  }
}
void pick(int row) {
  Form53->ComboBox2->widget()->findChild<QListWidget*>()->setCurrentRow(row);
}

class HeaderEditing : public ::testing::Test {
 protected:
  void SetUp() override {
    Form53->Show();
    // The window is shared, so the index is put back to -1, meaning that no line is picked yet.
    Form53->HeaderLineIndex = -1;
    TStrings& items = Form53->ComboBox2->Items();
    items.Clear();
    for (int i = 1; i <= 20; ++i) items.Add("line " + std::to_string(i));
    // The prompt is none of the twenty lines; typing into it must not end up in the list.
    Form53->ComboBox2->SetText("Выберите из списка строку для редактирования"_a);
    // Replaces the waits of the exchange with nothing, so the tests don't spend real time on them.
    // TearDown has to put the former sleeper back, since the setting is global.
    previous_sleeper_ = rtl::set_sleeper([](unsigned) {});
  }
  void TearDown() override {
    Form53->Hide();
    rtl::set_sleeper(previous_sleeper_);
  }
  std::vector<AnsiString> items() const { return Form53->ComboBox2->Items().lines(); }
  // Must build the same twenty lines as SetUp, as it is the expected state before any edit.
  static std::vector<AnsiString> numbered() {
    std::vector<AnsiString> lines;
    for (int i = 1; i <= 20; ++i) lines.push_back("line " + std::to_string(i));
    return lines;
  }

  vcl::ModalScript script;

 private:
  Sleeper previous_sleeper_;
};

TEST_F(HeaderEditing, TypingBeforeALineIsPickedChangesNothing) {
  type("abc");
  EXPECT_EQ(items(), numbered());
  EXPECT_EQ(Form53->HeaderLineIndex, -1);
}

TEST_F(HeaderEditing, ThePickedLineFollowsTheTypingKeyByKey) {
  pick(2);
  EXPECT_EQ(Form53->HeaderLineIndex, 2);
  type("x");
  EXPECT_EQ(items()[2], "line 3x");
  type("y");
  EXPECT_EQ(items()[2], "line 3xy");

  // Moving to another line must keep the earlier edit and send new keys only to the new line.
  pick(6);
  type("!");
  std::vector<AnsiString> expected = numbered();
  expected[2] = "line 3xy";
  expected[6] = "line 7!";
  EXPECT_EQ(items(), expected);
  EXPECT_EQ(items().size(), 20u);
}

// Typing changes the journal window's own copy. Form3 receives the lines and the flag together,
// and only when Button7 is clicked.
TEST_F(HeaderEditing, EditedLinesReachTheMainWindowOnlyWhenWritten) {
  const AnsiString before = Form3->HeaderLines[0];
  pick(0);
  type("Z");
  EXPECT_EQ(Form3->HeaderLines[0], before);
  Form53->CheckBox1->SetChecked(true);
  Form53->Button7->Click();
  EXPECT_EQ(Form3->HeaderLines[0], "line 1Z");
  EXPECT_TRUE(Form3->UseHeaderFromConfig);
}

TEST_F(HeaderEditing, TheRegisterReplacesTheLinesWithTheRowsOfTableSix) {
  sim::SimRegister reg;
  for (int row = 1; row <= 20; ++row) reg.set_table_row(row, "РЯДОК "_a + std::to_string(row));
  sim::PtyRegister pty(reg);
  ASSERT_EQ(open_port(pty.slave_path().c_str(), 115200), 1);
  // The port was opened directly, not through the main window, so the indicator is set by hand;
  // without it the read would not take the serial link.
  Form3->Shape1->SetBrushColor(clLime);
  Form3->ComboBox3->SetText("1");
  Form53->Button8->Click();
  // Closed and reset before the fatal check below, which would otherwise leave the port open for
  // the next test.
  close_port();
  Form3->Shape1->SetBrushColor(clRed);

  ASSERT_EQ(reg.frames().size(), 20u);
  EXPECT_EQ(reg.frames()[0], "R6;1;");
  std::vector<AnsiString> rows;
  for (int row = 1; row <= 20; ++row) rows.push_back("РЯДОК "_a + std::to_string(row));
  EXPECT_EQ(items(), rows);
}

TEST_F(HeaderEditing, PrintRangeAsksFirstAndSendsThePasswordAndTheRangeOverSerial) {
  sim::SimRegister reg;
  sim::PtyRegister pty(reg);
  ASSERT_EQ(open_port(pty.slave_path().c_str(), 115200), 1);
  Form3->ComboBox3->SetText("1");
  Form53->Edit1->SetText("5");
  Form53->Edit2->SetText("7");

  // With No as the answer nothing may reach the register. The same open port then serves the
  // second click, so the answer is the difference that lets frames through.
  script.answer(IDNO);
  Form53->Button6Click(nullptr);
  EXPECT_TRUE(reg.frames().empty());
  ASSERT_EQ(script.asked().size(), 1u);
  EXPECT_EQ(script.asked()[0].text, "Печать требует затрат бумажной ленты"_a);
  EXPECT_EQ(script.asked()[0].caption, "Продолжить?"_a);
  EXPECT_EQ(script.asked()[0].flags, MB_YESNO);

  // Over the serial link even while the indicator says USB.
  Form3->Shape1->SetBrushColor(clRed);
  script.answer(IDYES);
  Form53->Button6Click(nullptr);
  close_port();
  ASSERT_FALSE(reg.frames().empty());
  EXPECT_EQ(reg.frames()[0], "B;000000;5;7;");
  // Goes through the dialogs of both clicks: the password is sent to the register but must not
  // appear in any text shown to the user.
  for (const vcl::ModalRequest& asked : script.asked()) EXPECT_EQ(asked.text.find("000000"), AnsiString::npos);
}

}  // namespace
