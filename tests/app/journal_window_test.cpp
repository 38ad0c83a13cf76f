// The journal window itself: its first state, the defaults of its date and
// time edits, the number ranges it shows, closing and saving the rendering,
// and a rendering that fails with what is no Exception.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <chrono>
#include <new>

#include "journal_test_windows.h"
#include "link/serial.h"
#include "pty_register.h"
#include "sim_register.h"

// After the simulated register: Qt's "emit" keyword would rename its member.
#include <QAbstractItemModel>
#include <QLineEdit>
#include <QListView>

// Running out of memory, on demand: while armed on a thread, the first
// allocation there of at least that many bytes fails as the allocator fails,
// with std::bad_alloc. Every other allocation goes to the allocator this one
// replaces (the C++ library's, or the sanitizer's), which also frees them all.
namespace {
// The smallest size that fails, or 0 while nothing is armed. It is per thread, so large
// allocations on other threads go on as usual.
thread_local std::size_t fail_allocation_from = 0;
}  // namespace

void* operator new(std::size_t size) {
  if (fail_allocation_from != 0 && size >= fail_allocation_from) {
    // Disarm before throwing: the failure happens once, and the handlers that run afterwards can
    // allocate again, even large blocks.
    fail_allocation_from = 0;
    throw std::bad_alloc();
  }
  // _Znwm is the mangled name of operator new(unsigned long), so the lookup fits platforms with a
  // 64-bit size_t. RTLD_NEXT skips this definition; a plain lookup could find it again and
  // recurse. The static keeps the pointer after the first call.
  static const auto next = reinterpret_cast<void* (*)(std::size_t)>(dlsym(RTLD_NEXT, "_Znwm"));
  return next(size);
}

using namespace journal_test;

namespace {

// Registered while statics are initialised, before main runs the tests. GoogleTest owns the
// environment and deletes it. The windows outlive the single test, so what a test changes in them
// carries over to the next.
const auto* const windows = ::testing::AddGlobalTestEnvironment(new Windows);

// Applies no time zone: 9:05:31 is counted from the epoch as if it were UTC, and the date test
// expects 09:05 back from it.
std::chrono::system_clock::time_point local_time(int year, unsigned month, unsigned day, int h, int m, int s) {
  using namespace std::chrono;
  return sys_days{std::chrono::year{year} / std::chrono::month{month} / std::chrono::day{day}} + hours{h} + minutes{m} +
         seconds{s};
}

class JournalWindow : public ::testing::Test {
 protected:
  void TearDown() override {
    // The date test's clock refers to a loop variable; drop it here, or a later reading of the
    // time would reach a variable that is gone.
    rtl::set_clock({});
    Form53->Hide();
    Form3->Hide();
  }
  // Answers the dialogs a test opens and records what they asked. A dialog for which no answer is
  // left counts as cancelled, as the second save below shows.
  vcl::ModalScript script;
};

// Later tests change Edit1, Edit2 and ComboBox1 in the shared window, so this one has to run
// before them to see the values start-up left.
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

// The range starts on the first day of the month before and ends today. On 20 January 2018 the
// month before lies in the old year, giving 01.12.17. Seconds are dropped: 9:05:31 shows as 09:05.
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

// Index 0 of ComboBox1 shows Z-report numbers, index 1 receipt numbers. The two ends of the range
// noted so far go to Edit1 and Edit2; 53 is not noted, and the gap does not matter.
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
  // Runs while the dialog is up: it copies the filter and the proposed name before the path
  // replaces that name. Returning 1 confirms the dialog.
  script.answer([&](const vcl::ModalRequest& r) {
    filter = r.dialog->Filter();
    offered = r.dialog->FileName();
    r.dialog->SetFileName(path.string());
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
  const std::vector<AnsiString> shown = Form53->ListBox2->Items().lines();
  Form53->Button3->Click();
  ASSERT_EQ(script.asked().size(), 2u);
  EXPECT_EQ(script.asked()[1].kind, vcl::ModalKind::message_box);
  EXPECT_EQ(script.asked()[1].text,
            "Не удалось записать файл /nonexistent-folder/journal.txt: нет такого файла или папки.\n"
            "Документы остались в окне, но в файл не записаны."_a);
  EXPECT_EQ(script.asked()[1].flags, MB_OK | MB_ICONWARNING);
  EXPECT_EQ(Form53->ListBox2->Items().lines(), shown);
}

TEST_F(JournalWindow, ClosingShowsTheMainWindowAgain) {
  // Hidden first, so that its being visible at the end can come only from Button2.
  Form3->Hide();
  Form53->Show();
  Form53->Button2->Click();
  EXPECT_FALSE(Form53->Visible());
  EXPECT_TRUE(Form3->Visible());
}

// A failure of another kind than the platform's exceptions, here memory that runs
// out while a receipt is rendered, leaves the renderer; the request driver then
// adds both of its failure lines below what was rendered.
TEST_F(JournalWindow, AFailureOfAnotherKindWhileRenderingAddsBothFailureLines) {
  const std::string name(20000, 'n');  // the one allocation big enough to fail
  sim::SimRegister reg;
  reg.load_journal(rtl::utf8_to_cp1251(
      R"(<DAT DI="1" DT="0" FN="3000123456" TN="ПН 123456789012" V="1" ZN="400123456"><C T="0" CN="1" ON="Іван">)"
      R"(<CP N="1" NM=")" +
      name +
      R"(" SM="100" TX="1"></CP><E N="2" NO="5" SM="100"></E></C><TS>20170315103000</TS></DAT>)"
      R"(<MAC DI="1" NT="1">QUJD</MAC>)"));
  sim::PtyRegister pty(reg);
  ASSERT_EQ(open_port(pty.slave_path().c_str(), 115200), 1);
  Form3->Shape1->SetBrushColor(clLime);
  Form3->ComboBox3->SetText("1");
  // The expected lines start with the built-in header, so the configured one is switched off and
  // put back afterwards, the forms being shared.
  const bool configured_header = Form3->UseHeaderFromConfig;
  Form3->UseHeaderFromConfig = false;
  const Sleeper previous_sleeper = rtl::set_sleeper([](unsigned) {});

  // The rendering starts once ListBox2 is cleared for it.
  auto* model = static_cast<QListView*>(Form53->ListBox2->widget())->model();
  // Connected without a context object, the lambda runs on the thread that resets the model, so
  // the thread-local threshold is armed where the rendering allocates.
  const QMetaObject::Connection arm =
      QObject::connect(model, &QAbstractItemModel::modelReset, [] { fail_allocation_from = 16384; });
  // Gives the list something to clear; its absence from the expected lines shows that the clearing
  // took place.
  Form53->ListBox2->Items().Add("earlier rendering");
  Form53->ComboBox1->SetItemIndex(1);
  Form53->Edit1->SetText("5");
  Form53->Edit2->SetText("5");
  Form53->Button1->Click();
  QObject::disconnect(arm);
  fail_allocation_from = 0;
  rtl::set_sleeper(previous_sleeper);
  close_port();
  Form3->Shape1->SetBrushColor(clRed);
  Form3->UseHeaderFromConfig = configured_header;

  EXPECT_TRUE(script.asked().empty());
  EXPECT_TRUE(Form53->Visible());
  EXPECT_FALSE(Form4->Visible());
  // The header, identity, cashier line and dash were added before the long name was reached, so
  // they stay; the item and the closing lines are missing.
  const std::vector<AnsiString> expected = {"          ДП \"Компанія ORVANT\""_a,
                                            "                м.Київ"_a,
                                            "           ПН 123456789012"_a,
                                            "     ЗН 400123456  ФН 3000123456"_a,
                                            "         Іван Каса01"_a,
                                            "  " + AnsiString(38, '-'),
                                            "Непредвиденный сбой в структуре получаемой информации!"_a,
                                            "Попробуйте выбрать другой диапазон номеров или дат!"_a};
  EXPECT_EQ(Form53->ListBox2->Items().lines(), expected);
}

TEST_F(JournalWindow, ThePasswordComesFromTheSettingsAndIsNotShown) {
  EXPECT_EQ(Form53->Edit3->Text(), "000000");
  EXPECT_EQ(static_cast<QLineEdit*>(Form53->Edit3->widget())->echoMode(), QLineEdit::Password);

  const fs::path settings = app_test::header_ini_path();
  const std::string kept = read_file(settings);
  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // file before PrintPassword reads it.
  std::ofstream(settings, std::ios::binary) << "[Print]\r\nPassword=123456\r\n";
  EXPECT_EQ(TForm53::PrintPassword(), "123456");
  std::ofstream(settings, std::ios::binary) << kept;
}

}  // namespace
