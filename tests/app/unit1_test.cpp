// The main window, the About window and the wait window on the offscreen
// platform, created as the program creates them.
#include <QCoreApplication>
#include <QKeyEvent>
#include <QPixmap>
#include <QWidget>
#include <functional>

#include "windows.h"

namespace {

using namespace app_test;

// Expected in Form3->VersionText. The caption and the About label contain the same text, so a new
// version means changing main_caption and the label check below too.
const AnsiString version = "вер. 1.29 от 07.06.2017"_a;
const AnsiString missing_message = "Файл fpinit.ini отсутствует.\n Создание файла!"_a;

// The variable exists only so that the call runs during static initialization, before the tests
// start. Googletest takes ownership of the environment, so nothing here deletes it. The windows
// are made once for the whole program: what one test leaves in Form3 or Form4, the next one finds.
const auto* const windows = ::testing::AddGlobalTestEnvironment(new Windows);

// Looks at the forms as create_windows() left them, without an activation. It therefore has to run
// before the tests that change them; googletest keeps the order of definition within a suite
// unless shuffling is asked for.
TEST_F(MainWindow, StartsWithItsComponentsInTheirFirstState) {
  EXPECT_EQ(Application->MainForm(), Form3);
  EXPECT_FALSE(Form53->Visible());
  EXPECT_FALSE(Form54->Visible());
  EXPECT_FALSE(Form4->Visible());
  EXPECT_FALSE(Form11->Visible());
  EXPECT_EQ(Form3->ClientWidth(), 541);
  EXPECT_EQ(Form3->ClientHeight(), 280);
  EXPECT_EQ(Form3->Shape1->BrushColor(), clRed);
  EXPECT_EQ(Form3->Shape2->BrushColor(), clRed);
  EXPECT_EQ(Form3->Button3->Caption(), "Подключить"_a);
  EXPECT_EQ(Form3->Button2->Caption(), "Подключить"_a);
  EXPECT_FALSE(Form3->N2->Enabled());
  EXPECT_EQ(Form3->StatusBar1->SimpleText(), "");
  EXPECT_TRUE(Form3->RadioButton1->Checked());
  EXPECT_FALSE(Form3->RadioButton1->Visible());
  EXPECT_FALSE(Form3->RadioButton2->Checked());
  // ASSERT rather than EXPECT, because the next line indexes the list. Indexes count from zero:
  // item 19 is COM20, and in ComboBox3 item 98 is "99".
  ASSERT_EQ(Form3->ComboBox1->Items().Count(), 20);
  EXPECT_EQ(Form3->ComboBox1->Items().Strings(19), "COM20");
  ASSERT_EQ(Form3->ComboBox2->Items().Count(), 11);
  EXPECT_EQ(Form3->ComboBox2->Items().Strings(6), "9600");
  ASSERT_EQ(Form3->ComboBox3->Items().Count(), 99);
  EXPECT_EQ(Form3->ComboBox3->Items().Strings(98), "99");
  EXPECT_EQ(Form3->VersionText, version);
  EXPECT_FALSE(Form3->AbortReading);
}

TEST_F(MainWindow, WithoutFpinitIniTellsCreatesItAndChoosesTheDefaults) {
  fs::remove_all(ini_path());
  Form3->ComboBox1->SetItemIndex(4);
  activate();

  ASSERT_EQ(script.asked().size(), 1u);
  EXPECT_EQ(script.asked()[0].text, missing_message);
  EXPECT_EQ(read_file(ini_path()),
            "[CountryMode]\r\nCountry code=0\r\n"
            "[Fiscal Printer]\r\nExtendedTax=1\r\n"
            "[LogFile]\r\nLog=0\r\nLogName=tarvox.log\r\n"
            "[Communication]\r\nPort=COM1\r\nSpeed=9600\r\nNCase=1\r\n");
  EXPECT_EQ(Form3->ComboBox1->Text(), "COM1");
  EXPECT_EQ(Form3->ComboBox2->Text(), "9600");
  EXPECT_EQ(Form3->ComboBox3->Text(), "1");
  EXPECT_EQ(Form3->IniPath, ini_path().string());
  EXPECT_EQ(Form3->ExeDir, exe_dir().string() + "/");

  // One probe step, then the pause; the buttons wait for the end.
  EXPECT_EQ(sleeps, (std::vector<unsigned>{100, 1000}));
  EXPECT_EQ(captions_while_waiting[0], "Тестирование USB устройств: Шаг 1"_a);
  EXPECT_FALSE(buttons_enabled_while_waiting);
  EXPECT_EQ(Form3->Caption(), main_caption);
  EXPECT_TRUE(Form3->Button1->Enabled());
  EXPECT_TRUE(Form3->Button3->Enabled());
  EXPECT_TRUE(Form3->N5->Enabled());
  EXPECT_TRUE(Form3->UsbProbeDone);
  EXPECT_EQ(usb_port_name, "");
  EXPECT_EQ(DecimalSeparator, '.');

  // Present now: no message the next time.
  activate();
  EXPECT_EQ(script.asked().size(), 1u);
}

TEST_F(MainWindow, AnIniFileThatCannotBeCreatedGivesTheDefaultsAndTheMessageEachTime) {
  fs::remove_all(ini_path());
  fs::create_directories(ini_path());  // in the file's way, even for root
  // The first speed in the list is not 9600, which is item 6, so the check below proves that the
  // fallback was really selected.
  Form3->ComboBox2->SetItemIndex(0);
  activate();
  activate();
  // One message for each activation: the folder stays in the way, so the file is still missing the
  // second time.
  EXPECT_EQ(script.asked().size(), 2u);
  EXPECT_EQ(Form3->ComboBox1->Text(), "COM1");
  EXPECT_EQ(Form3->ComboBox2->Text(), "9600");
  EXPECT_EQ(Form3->ComboBox3->Text(), "1");
  EXPECT_TRUE(Form3->Button1->Enabled());
  // Needed by the tests that follow: write_ini could not open its file while a folder has that
  // name.
  fs::remove_all(ini_path());
}

// To a check that follows links, a dangling link looks like a missing file, and an ordinary create
// would then make the link's target. The test expects the message and the defaults, with the link
// left in place and nothing made at its target.
TEST_F(MainWindow, ADanglingLinkInTheIniFilesPlaceIsNotFollowed) {
  const fs::path elsewhere = config_folder() / "elsewhere.ini";
  fs::remove_all(ini_path());
  fs::create_directories(config_folder());
  fs::create_symlink(elsewhere, ini_path());
  activate();
  EXPECT_EQ(script.asked().size(), 1u);
  EXPECT_FALSE(fs::exists(elsewhere));
  EXPECT_TRUE(fs::is_symlink(ini_path()));
  EXPECT_EQ(Form3->ComboBox1->Text(), "COM1");
  // Removes the link itself. If it stayed, a later write_ini would write through it into
  // elsewhere.ini.
  fs::remove(ini_path());
}

// One row of the table below: what the ini file holds and what the box must show after an
// activation.
struct StoredChoice {
  const char* line;  // of [Communication]
  // A pointer to member, not to a box: the table is built before the environment creates the
  // windows, when Form3 has no boxes to point to yet. The test applies it to Form3 when it runs.
  TComboBox* TForm3::*box;
  const char* chosen;
};

class StoredChoices : public MainWindow, public ::testing::WithParamInterface<StoredChoice> {};

// The file holds just the one line under [Communication]. Since the file exists, even a value that
// matches nothing falls back silently, without the message about a missing file.
TEST_P(StoredChoices, SelectTheMatchingItemOrTheFallback) {
  write_ini(GetParam().line);
  activate();
  EXPECT_EQ((Form3->*GetParam().box)->Text(), GetParam().chosen) << GetParam().line;
  EXPECT_TRUE(script.asked().empty());
}

// The rows sit on the edges of the lists. COM21 is one past the last port, and 0 and 100 lie just
// outside 1 to 99, so each gives the first item; 99 is still taken. "com5" selects COM5, so case
// does not matter for ports. An empty or unlisted speed gives 9600.
INSTANTIATE_TEST_SUITE_P(Table, StoredChoices,
                         ::testing::Values(StoredChoice{"Port=com5\r\n", &TForm3::ComboBox1, "COM5"},
                                           StoredChoice{"Port=COM21\r\n", &TForm3::ComboBox1, "COM1"},
                                           StoredChoice{"Port=\r\n", &TForm3::ComboBox1, "COM1"},
                                           StoredChoice{"Port=COM20\r\n", &TForm3::ComboBox1, "COM20"},
                                           // Nine characters arrive: "COM2 is m" matches nothing.
                                           StoredChoice{"Port=COM2 is mine\r\n", &TForm3::ComboBox1, "COM1"},
                                           // A device path is kept whole, as typed.
                                           StoredChoice{"Port=/dev/ttyUSB0\r\n", &TForm3::ComboBox1, "/dev/ttyUSB0"},
                                           StoredChoice{"Port=/dev/serial/by-id/usb-Register_0042-if00\r\n",
                                                        &TForm3::ComboBox1, "/dev/serial/by-id/usb-Register_0042-if00"},
                                           StoredChoice{"Speed=14400\r\n", &TForm3::ComboBox2, "9600"},
                                           StoredChoice{"Speed=4800\r\n", &TForm3::ComboBox2, "4800"},
                                           StoredChoice{"Speed=115200\r\n", &TForm3::ComboBox2, "115200"},
                                           StoredChoice{"Speed=\r\n", &TForm3::ComboBox2, "9600"},
                                           StoredChoice{"NCase=0\r\n", &TForm3::ComboBox3, "1"},
                                           StoredChoice{"NCase=100\r\n", &TForm3::ComboBox3, "1"},
                                           StoredChoice{"NCase=17\r\n", &TForm3::ComboBox3, "17"},
                                           StoredChoice{"NCase=99\r\n", &TForm3::ComboBox3, "99"}));

TEST_F(MainWindow, AStoredDevicePathOfAnyLengthIsRestoredWhole) {
  // 20 + 700 + 6 = 726 characters, so a fixed buffer of a few hundred would cut the path, and the
  // ending -Port0 would show it.
  const std::string path = "/dev/serial/by-path/" + std::string(700, 'P') + "-Port0";
  write_ini("Port=" + path + "\r\n");
  activate();
  EXPECT_EQ(Form3->ComboBox1->Text(), path);
  // No list item matches the path; it stands as free text in the box, with no item selected.
  EXPECT_EQ(Form3->ComboBox1->ItemIndex(), -1);
}

TEST_F(MainWindow, ReturnsFromTheJournalWindowActivateItAgainAndTheVersionStaysSingle) {
  write_ini("Port=COM3\r\nSpeed=19200\r\nNCase=5\r\n");
  for (int i = 0; i < 3; ++i) {
    // The answer runs while Form53 is open as a modal window, inside the Click() below. The Show()
    // in it activates the main window, which reads fpinit.ini again: item 6 is COM7, yet COM3 is
    // back at the end.
    script.answer([](const vcl::ModalRequest& request) {
      EXPECT_EQ(request.form, Form53);
      EXPECT_FALSE(Form3->Visible()) << "the main window gives way to the journal window";
      Form3->ComboBox1->SetItemIndex(6);  // chosen without a connection: not kept
      Form3->Show();                      // what the journal window does on closing
      return mrCancel;
    });
    Form3->N45->Click();
  }
  EXPECT_EQ(sleeps.size(), 6u) << "three activations, each with its probe step and its pause";
  // After three activations the version must still stand once in the caption and once in the About
  // label; text appended at each activation would pile up here.
  EXPECT_EQ(Form3->Caption(), main_caption);
  EXPECT_EQ(Form54->Label1->Caption(), "ПО Чтение чеков и Z-отчетов (вер. 1.29 от 07.06.2017)"_a);
  EXPECT_EQ(Form3->ComboBox1->Text(), "COM3");
  EXPECT_EQ(Form3->ComboBox2->Text(), "19200");
  EXPECT_EQ(Form3->ComboBox3->Text(), "5");
  EXPECT_TRUE(Form3->Visible());
}

// "Закрыть" and the close box: the main window activates once, in full, when
// the journal window has gone and its loop is over.
TEST_F(MainWindow, BackFromTheJournalWindowItActivatesOnceTheJournalWindowHasGone) {
  write_ini("Port=COM3\r\n");
  const std::vector<std::pair<const char*, std::function<void()>>> leavings = {
      {"Закрыть", [] { Form53->Button2->Click(); }}, {"the close box", [] { Form53->widget()->close(); }}};
  for (const auto& [how, leave] : leavings) {
    sleeps.clear();
    bool journal_gone_at_pause = false;
    const Sleeper recording = rtl::set_sleeper([&](unsigned ms) {
      sleeps.push_back(ms);
      if (ms == 1000) journal_gone_at_pause = !Form53->Visible() && !Form53->Modal() && Form3->Visible();
    });
    script.answer([&](const vcl::ModalRequest&) {
      leave();
      EXPECT_TRUE(sleeps.empty()) << how << ": activated under the journal window";
      return 0;
    });
    Form3->N45->Click();
    rtl::set_sleeper(recording);
    EXPECT_EQ(sleeps, (std::vector<unsigned>{100, 1000})) << how;
    EXPECT_TRUE(journal_gone_at_pause) << how;
    EXPECT_EQ(Form3->Caption(), main_caption) << how;
  }
}

// Return and Enter press the focused button of every window.
TEST_F(MainWindow, ReturnPressesTheFocusedButtonInEveryWindow) {
  activate();  // its buttons are enabled once it is active
  int buttons = 0;
  for (TForm* form : std::initializer_list<TForm*>{Form3, Form53, Form54, Form11}) {
    for (int i = 0; i < form->ComponentCount(); ++i) {
      auto* button = dynamic_cast<TButton*>(form->Components(i));
      if (!button || !button->Visible() || !button->Enabled()) continue;
      const TNotifyEvent handler = button->OnClick;
      int pressed = 0;
      button->OnClick = [&](TObject*) { ++pressed; };
      for (int key : {int(Qt::Key_Return), int(Qt::Key_Enter)}) {
        QKeyEvent press(QEvent::KeyPress, key, key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        QCoreApplication::sendEvent(button->widget(), &press);
      }
      button->OnClick = handler;
      ++buttons;
      EXPECT_EQ(pressed, 2) << rtl::cp1251_to_utf8(form->Caption()) << ": " << rtl::cp1251_to_utf8(button->Caption());
    }
  }
  EXPECT_EQ(buttons, 13) << "the visible buttons of the four windows";
}

TEST_F(MainWindow, TheAboutWindowComesAndGoesWithoutActivatingTheMainWindow) {
  write_ini("Port=COM3\r\n");
  activate();
  // Drops the waits of the activation just made, so that any wait found later would come from a
  // new one.
  sleeps.clear();
  // COM7 differs from the stored COM3. An activation would read the file and put COM3 back, so
  // COM7 surviving shows that there was none.
  Form3->ComboBox1->SetItemIndex(6);
  script.answer([](const vcl::ModalRequest& request) {
    EXPECT_EQ(request.form, Form54);
    EXPECT_EQ(request.caption, "О программе Чтение чеков и Z-отчетов Tarvox"_a);
    Form54->Button1->Click();
    return 0;
  });
  Form3->N5->Click();
  // The scripted answer was used up, so the About window really opened and the checks inside the
  // answer ran.
  EXPECT_EQ(script.pending(), 0);
  EXPECT_FALSE(Form54->Visible());
  EXPECT_TRUE(sleeps.empty());
  EXPECT_EQ(Form3->ComboBox1->Text(), "COM7");
}

TEST_F(MainWindow, AppIsActiveFollowsTheApplicationEvents) {
  // A separate form without an owner, so the flag starts unset whatever the earlier tests did to
  // Form3. The event handlers are called directly, without a real change of focus.
  TForm3 fresh(nullptr);
  EXPECT_FALSE(fresh.AppIsActive()) << "not before the first activation";
  fresh.ApplicationEvents1->OnActivate(nullptr);
  EXPECT_TRUE(fresh.AppIsActive());
  fresh.ApplicationEvents1->OnDeactivate(nullptr);
  EXPECT_FALSE(fresh.AppIsActive());
  EXPECT_EQ(fresh.GetUSBPort(nullptr, 0, "Ports", "x", usb_port_name), 0);
  EXPECT_TRUE(fresh.Action1->Execute());
}

TEST_F(MainWindow, ClosingTheWaitWindowAsksAndRetryKeepsTheReadingGoing) {
  Form3->AbortReading = false;
  Form4->Show();
  // One answer serves one question: Retry leaves the window open and the flag unset. The Cancel
  // queued further down closes the window and sets AbortReading.
  script.answer(IDRETRY);
  Form4->widget()->close();  // its close box
  ASSERT_EQ(script.asked().size(), 1u);
  EXPECT_EQ(script.asked()[0].text, "Прервать"_a);
  EXPECT_EQ(script.asked()[0].caption, "Прервать чтение"_a);
  EXPECT_EQ(script.asked()[0].flags, MB_RETRYCANCEL);
  EXPECT_TRUE(Form4->Visible());
  EXPECT_FALSE(Form3->AbortReading);

  script.answer(IDCANCEL);
  Form4->widget()->close();
  EXPECT_FALSE(Form4->Visible());
  EXPECT_TRUE(Form3->AbortReading);

  // Esc or the box's own close box answer Cancel too.
  Form3->AbortReading = false;
  Form4->Show();
  // No answer is queued for this question, so the script itself answers as a cancelled box does.
  Form4->Close();
  EXPECT_FALSE(Form4->Visible());
  EXPECT_TRUE(Form3->AbortReading);
  // Form3 is shared, so the flag is cleared again for the tests that follow.
  Form3->AbortReading = false;
}

TEST_F(MainWindow, EachWindowIsSavedAsAPictureForReview) {
  write_ini("Port=COM3\r\nSpeed=19200\r\nNCase=5\r\n");
  activate();
  Form3->StatusBar1->SetSimpleText("Подключение установлено с  аппаратом:  TR-01"_a);
  Form4->SetCaption("ВНИМАНИЕ!!!!"_a);
  Form4->Label1->SetCaption("ИДЁТ ЗАГРУЗКА ДАННЫХ...."_a);
  const fs::path folder = exe_dir() / "windows";
  fs::create_directories(folder);
  for (const auto& [form, name] : {std::pair<TForm*, const char*>{Form3, "main"},
                                   {Form54, "about"},
                                   {Form4, "wait"},
                                   {Form53, "journal"},
                                   {Form11, "xmltest"}}) {
    // Remembered so that only the windows shown for the picture are hidden again; the main window
    // stays visible if it was.
    const bool shown = form->Visible();
    form->widget()->show();
    const QPixmap picture = form->widget()->grab();
    if (!shown) form->widget()->hide();
    EXPECT_FALSE(picture.isNull());
    EXPECT_TRUE(picture.save(QString::fromStdString((folder / (std::string(name) + ".png")).string())));
  }
  // The status line and the label get their first texts back, because the forms outlive this test.
  Form3->StatusBar1->SetSimpleText("");
  Form4->Label1->SetCaption("Label1");
}

}  // namespace
