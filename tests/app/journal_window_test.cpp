// The journal window itself: its first state, the defaults of its date and
// time edits, the number ranges it shows, closing and saving the rendering.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <chrono>

#include "journal_test_windows.h"

using namespace journal_test;

namespace {

const auto* const windows = ::testing::AddGlobalTestEnvironment(new Windows);

std::chrono::system_clock::time_point local_time(int year, unsigned month, unsigned day, int h, int m, int s) {
  using namespace std::chrono;
  return sys_days{std::chrono::year{year} / std::chrono::month{month} / std::chrono::day{day}} + hours{h} + minutes{m} +
         seconds{s};
}

class JournalWindow : public ::testing::Test {
 protected:
  void TearDown() override {
    rtl::set_clock({});
    Form53->Hide();
    Form3->Hide();
  }
  vcl::ModalScript script;
};

TEST_F(JournalWindow, StartsWithItsComponentsInTheirFirstState) {
  EXPECT_EQ(Form53->Caption(), "Форма запроса и отображения данных"_a);
  ASSERT_EQ(Form53->ComboBox1->Items().Count(), 4);
  EXPECT_EQ(Form53->ComboBox1->Items().Strings(3), "Внес./Изъят."_a);
  EXPECT_EQ(Form53->ComboBox1->ItemIndex(), 2);
  EXPECT_EQ(Form53->Edit1->Text(), "1");
  EXPECT_EQ(Form53->Edit2->Text(), "1");
  EXPECT_EQ(Form53->Edit6->Text(), "00:00");
  EXPECT_FALSE(Form53->Button6->Visible());
  EXPECT_FALSE(Form53->Button6->Enabled());
  EXPECT_EQ(Form53->StopFlag, 0);
  EXPECT_EQ(Form53->HeaderLineIndex, -1);
  EXPECT_EQ(Form53->SaveDialog1->DefaultExt(), "txt");
  EXPECT_EQ(Form53->ListBox1->Left(), Form53->ListBox2->Left());
  EXPECT_EQ(Form53->ListBox1->Width(), Form53->ListBox2->Width());
  EXPECT_EQ(Form53->ComboBox2->Items().Count(), 20) << "the header lines are loaded";
  EXPECT_EQ(Form53->ComboBox2->Text(), "Выберите из списка строку для редактирования"_a);
  EXPECT_EQ(Form53->ComboBox2->ItemIndex(), -1);
}

TEST_F(JournalWindow, TheDateEditsDefaultToThePreviousMonthUntilNow) {
  struct Case {
    std::chrono::system_clock::time_point now;
    const char* start;
    const char* end;
    const char* end_time;
  };
  for (const Case& c : {Case{local_time(2017, 12, 15, 9, 5, 31), "01.11.17", "15.12.17", "09:05"},
                        Case{local_time(2018, 1, 20, 23, 59, 0), "01.12.17", "20.01.18", "23:59"}}) {
    rtl::set_clock([&c] { return c.now; });
    Form53->FormCreate(nullptr);
    EXPECT_EQ(Form53->Edit4->Text(), c.start);
    EXPECT_EQ(Form53->Edit5->Text(), c.end);
    EXPECT_EQ(Form53->Edit6->Text(), "00:00");
    EXPECT_EQ(Form53->Edit7->Text(), c.end_time);
    EXPECT_EQ(Form53->ComboBox1->ItemIndex(), 2);
    EXPECT_EQ(DecimalSeparator, '.');
  }
}

TEST_F(JournalWindow, TheKindShowsTheNumbersMetSoFar) {
  Form53->Journal.note_receipt_number(138);
  Form53->Journal.note_receipt_number(139);
  Form53->Journal.note_z_number(52);
  Form53->Journal.note_z_number(54);
  Form53->Show();
  Form53->ComboBox1->SetItemIndex(0);
  Form53->ComboBox1Change(nullptr);
  EXPECT_EQ(Form53->Edit1->Text(), "52");
  EXPECT_EQ(Form53->Edit2->Text(), "54");
  Form53->ComboBox1->SetItemIndex(1);
  Form53->ComboBox1Change(nullptr);
  EXPECT_EQ(Form53->Edit1->Text(), "138");
  EXPECT_EQ(Form53->Edit2->Text(), "139");
}

TEST_F(JournalWindow, SavesTheRenderedLinesAsTheyStand) {
  const fs::path path = exe_dir() / "journal.txt";
  fs::remove(path);
  const std::vector<AnsiString> lines = {"  ----------------------------------------"_a, "Каса01 "_a, ""_a,
                                         "12.50  "_a};
  Form53->ListBox2->Items().Clear();
  for (const AnsiString& line : lines) Form53->ListBox2->Items().Add(line);

  AnsiString filter, offered;
  script.answer([&](const vcl::ModalRequest& r) {
    filter = r.dialog->Filter();
    offered = r.dialog->FileName();
    r.dialog->SetFileName(rtl::utf8_to_cp1251(path.string()));
    return 1;
  });
  Form53->Button3->Click();
  EXPECT_EQ(filter, "*.txt");
  EXPECT_EQ(offered, "*.txt");
  EXPECT_EQ(read_file(path), crlf_text(lines));

  // Cancelled: nothing written.
  fs::remove(path);
  Form53->Button3->Click();
  EXPECT_FALSE(fs::exists(path));
}

TEST_F(JournalWindow, AFileThatCannotBeWrittenIsReported) {
  script.answer([](const vcl::ModalRequest& r) {
    r.dialog->SetFileName("/nonexistent-folder/journal.txt");
    return 1;
  });
  Form53->Button3->Click();
  ASSERT_EQ(script.asked().size(), 2u);
  EXPECT_EQ(script.asked()[1].kind, vcl::ModalKind::message_box);
}

TEST_F(JournalWindow, ClosingShowsTheMainWindowAgain) {
  Form3->Hide();
  Form53->Show();
  Form53->Button2->Click();
  EXPECT_FALSE(Form53->Visible());
  EXPECT_TRUE(Form3->Visible());
}

TEST_F(JournalWindow, ThePasswordComesFromTheSettingsAndIsNotShown) {
  EXPECT_EQ(Form53->Edit3->Text(), "000000");
  EXPECT_EQ(static_cast<QLineEdit*>(Form53->Edit3->widget())->echoMode(), QLineEdit::Password);

  const fs::path settings = app_test::header_ini_path();
  const std::string kept = read_file(settings);
  std::ofstream(settings, std::ios::binary) << "[Print]\r\nPassword=123456\r\n";
  EXPECT_EQ(TForm53::PrintPassword(), "123456");
  std::ofstream(settings, std::ios::binary) << kept;
}

}  // namespace
