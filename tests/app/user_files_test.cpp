// The program's files in the user's folders, with the real windows and the
// simulated register on a pseudo-terminal: where the files land, and what the
// user is told when one of them cannot be written.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <numeric>

#include "environment.h"
#include "journal_test_windows.h"
#include "link/serial.h"
#include "lock_holder.h"
#include "platform/rtl/sleep.h"
#include "pty_register.h"
#include "sim_register.h"

// After the simulated register: Qt's "emit" keyword would rename its member.
#include <QComboBox>
#include <QLineEdit>

using namespace journal_test;
using app_test::config_folder;
using app_test::header_ini_path;
using app_test::ini_path;
using app_test::state_folder;
using app_test::temp_xml_path;

namespace {

const auto* const windows = ::testing::AddGlobalTestEnvironment(new Windows);

const AnsiString parse_failure = "Непредвиденный сбой в структуре получаемой информации!"_a;
const AnsiString connected = "Подключение установлено с  аппаратом:  ECR01;"_a;
const AnsiString choice_not_kept =
    "Подключение установлено, но порт, скорость и номер кассы в файл не записаны: "
    "при следующем запуске будут выбраны прежние."_a;

// Gives 0 when the path cannot be read, which never equals 0700, so a missing folder fails the
// check too. The mask keeps the set-id and sticky bits, so these must be clear as well.
unsigned mode_of(const fs::path& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// The program's texts are in cp1251, while the path gives UTF-8; messages that contain a path are
// compared after this conversion.
AnsiString system_text(const fs::path& path) {
  return rtl::utf8_to_cp1251(path.string());
}

class UserFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    reg.load_journal_file(fixture("sample_journal.xml"));
    // open_port returns 1 on success. A failed ASSERT here makes googletest skip the test's body.
    ASSERT_EQ(open_port(pty.slave_path().c_str(), 115200), 1);
    Form3->Shape1->SetBrushColor(clLime);  // as a connected main window shows it
    Form3->ComboBox3->SetText("1");
    previous_sleeper_ = rtl::set_sleeper([](unsigned) {});
  }
  void TearDown() override {
    // Runs before the members are destroyed, so the port is closed while the pseudo-terminal still
    // exists. The colour and the journal window are put back because the forms are shared.
    close_port();
    Form3->Shape1->SetBrushColor(clRed);
    rtl::set_sleeper(previous_sleeper_);
    Form53->Hide();
  }

  // Receipts 138 and 139, by numbers.
  void request_receipts() {
    Form53->ComboBox1->SetItemIndex(1);
    Form53->Edit1->SetText("138");
    Form53->Edit2->SetText("139");
    Form53->Button1->Click();
  }
  std::vector<AnsiString> receipts_xml() const { return {sample[0], sample[1], sample[2], sample[4], "</RQ>"}; }

  // The port that the fixture opened goes, so that the main window connects
  // as the user does: the port typed in, the speed and number picked.
  void let_go_of_the_port() {
    close_port();
    Form3->Shape1->SetBrushColor(clRed);
  }
  static void connect_to(const std::string& port) {
    static_cast<QComboBox*>(Form3->ComboBox1->widget())->lineEdit()->setText(QString::fromStdString(port));
    Form3->ComboBox2->SetItemIndex(Form3->ComboBox2->Items().IndexOf("115200"));
    Form3->ComboBox3->SetText("1");
    Form3->Button3->Click();
  }
  static void activate() {
    Form3->Hide();
    Form3->Show();
  }

  // Must stay declared before pty, which is built on it: members are made in this order and
  // destroyed in reverse.
  sim::SimRegister reg;
  sim::PtyRegister pty{reg};
  vcl::ModalScript script;
  const std::vector<AnsiString> sample = sample_lines();

 private:
  Sleeper previous_sleeper_;
};

TEST_F(UserFiles, LandInTheUsersFoldersWhichAreMadePrivate) {
  const fs::path config_home = config_folder().parent_path();
  const fs::path state_home = state_folder().parent_path();
  fs::remove_all(config_home);
  fs::remove_all(state_home);
  const char* const names[] = {"fpinit.ini", "temp.xml", "user_files_test.ini"};
  for (const char* name : names) fs::remove(exe_dir() / name);

  Form3->Hide();
  Form3->Show();  // activated: makes fpinit.ini
  Form53->Button7->Click();
  request_receipts();

  ASSERT_EQ(script.asked().size(), 1u);
  EXPECT_EQ(script.asked()[0].text, "Файл fpinit.ini отсутствует.\n Создание файла!"_a);
  EXPECT_EQ(Form3->IniPath, (config_home / "rontavel" / "fpinit.ini").string());
  EXPECT_TRUE(read_file(config_home / "rontavel" / "fpinit.ini").starts_with("[CountryMode]\r\n"));
  EXPECT_TRUE(read_file(config_home / "rontavel" / "user_files_test.ini").starts_with("[HF]\r\nHF=0\r\nHF1="));
  EXPECT_EQ(read_file(state_home / "rontavel" / "temp.xml"), crlf_text(receipts_xml()));
  for (const fs::path& folder : {config_home, config_home / "rontavel", state_home, state_home / "rontavel"})
    EXPECT_EQ(mode_of(folder), 0700u) << folder;
  for (const char* name : names) EXPECT_FALSE(fs::exists(exe_dir() / name)) << name << " beside the executable";
}

// The state folder's place is taken by a file, so the path to temp.xml runs
// through a regular file: it cannot be written, even by root.
TEST_F(UserFiles, ATempXmlThatCannotBeWrittenCostsNothingAndIsToldOnce) {
  fs::remove_all(state_folder());
  fs::create_directories(state_folder().parent_path());
  // The temporary stream closes at the end of the statement, so the file is in place before the
  // receipts are requested.
  std::ofstream(state_folder()) << "in the way";
  request_receipts();

  // Both lists must be complete although the copy failed: the documents go to the window whether
  // or not temp.xml can be written.
  EXPECT_EQ(Form53->ListBox1->Items().lines(), receipts_xml());
  EXPECT_EQ(Form53->ListBox2->Items().lines(), rendering_of(receipts_xml(), 1, 138, 139));
  EXPECT_EQ(Form53->ListBox2->Items().IndexOf(parse_failure), -1);
  ASSERT_EQ(script.asked().size(), 1u);
  EXPECT_EQ(script.asked()[0].text, "Не удалось записать файл "_a + system_text(temp_xml_path()) +
                                        ": часть пути не является папкой.\n"
                                        "Полученные документы будут показаны, но их копия в файл не записана."_a);
  EXPECT_EQ(script.asked()[0].caption, "rontavel");
  EXPECT_EQ(script.asked()[0].flags, MB_OK | MB_ICONWARNING);
  EXPECT_TRUE(Form53->Visible());
  EXPECT_FALSE(Form4->Visible());
  // Clears the way, so that the state folder can be made again by whatever runs next.
  fs::remove(state_folder());
}

// A folder where the header settings file should be.
TEST_F(UserFiles, AHeaderFileThatCannotBeWrittenKeepsTheLinesAndSaysWhich) {
  fs::remove_all(header_ini_path());
  fs::create_directories(header_ini_path());
  // Blanks at both ends, an apostrophe and angle quotes: a line that trimming or quoting would
  // change, so the checks below catch either.
  const AnsiString line = "  Кав'ярня «Ранок»  "_a;
  Form53->ComboBox2->Items().SetString(0, line);
  Form53->CheckBox1->SetChecked(true);
  // Taken after the edit and before the click, so a failed save that cleared or reloaded the lines
  // would show as a difference.
  const std::vector<AnsiString> shown = Form53->ComboBox2->Items().lines();
  Form53->Button7->Click();

  ASSERT_EQ(script.asked().size(), 1u);
  EXPECT_EQ(script.asked()[0].text, "Не удалось записать файл "_a + system_text(header_ini_path()) +
                                        ": на этом месте папка.\n"
                                        "Строки шапки остались в окне, но в файл не записаны."_a);
  EXPECT_EQ(Form53->ComboBox2->Items().lines(), shown);
  EXPECT_TRUE(Form53->CheckBox1->Checked());
  EXPECT_EQ(Form3->HeaderLines[0], line) << "the lines take effect all the same";
  EXPECT_TRUE(Form3->UseHeaderFromConfig);
  // Nothing was left inside the folder either, which is also what lets the plain remove() below
  // succeed.
  EXPECT_TRUE(fs::is_empty(header_ini_path()));
  fs::remove(header_ini_path());
}

// Another program keeps fpinit.ini's lock while the user connects: the
// connection stands, the window waits two seconds at most, and one message
// names the file, why, and what the user loses.
TEST_F(UserFiles, ALockedSettingsFileCostsTheConnectionNothingAndIsToldOnce) {
  let_go_of_the_port();
  app_test::write_ini("Port=COM3\r\nSpeed=19200\r\nNCase=5\r\n");
  activate();
  const std::string stored = read_file(ini_path());
  std::vector<unsigned> pauses;
  const Sleeper quiet = rtl::set_sleeper([&pauses](unsigned ms) { pauses.push_back(ms); });
  const auto waited = [&pauses] { return std::accumulate(pauses.begin(), pauses.end(), 0u); };

  {
    const test_support::LockHolder holder(ini_path().string());
    ASSERT_TRUE(holder.holding());
    connect_to(pty.slave_path());
  }
  const unsigned locked_connect = waited();
  ASSERT_EQ(script.asked().size(), 1u);
  EXPECT_EQ(script.asked()[0].text, "Не удалось записать файл "_a + system_text(ini_path()) +
                                        ": файл занят другой программой.\n"_a + choice_not_kept);
  EXPECT_EQ(script.asked()[0].flags, MB_OK | MB_ICONWARNING);
  EXPECT_EQ(Form3->Shape1->BrushColor(), clLime);
  EXPECT_EQ(Form3->StatusBar1->SimpleText(), connected);
  EXPECT_EQ(read_file(ini_path()), stored);

  // The window goes on: it disconnects, and connects again with the lock let go.
  EXPECT_TRUE(Form3->Button1->Enabled());
  Form3->Button3->Click();
  EXPECT_EQ(Form3->Shape1->BrushColor(), clRed);
  pauses.clear();
  connect_to(pty.slave_path());
  EXPECT_EQ(locked_connect - waited(), 2000u) << "the lock's wait, beside the link's own";
  EXPECT_EQ(script.asked().size(), 1u);
  EXPECT_EQ(read_file(ini_path()), "[Communication]\r\nPort=" + pty.slave_path() + "\r\nSpeed=115200\r\nNCase=1\r\n");
  Form3->Button3->Click();
  rtl::set_sleeper(quiet);
}

// A home, settings folders, a port and a saved file named in characters that
// Windows-1251 lacks (accented Latin, CJK, an emoji) besides its own: each
// file is written and read under its real name.
TEST_F(UserFiles, FoldersAndFilesOfAnyNameAreReachedByTheirOwnNames) {
  const fs::path root = fs::temp_directory_path() / ("rontavel josé 中文 😀 " + std::to_string(::getpid()));
  struct Layout {
    const char* config;  // nullptr: the default under the home
    const char* state;
    fs::path config_folder, state_folder;
    AnsiString shown_config_folder;  // in a message, below the root
  };
  const Layout layouts[] = {
      {nullptr, nullptr, root / "домівка é" / ".config" / "rontavel", root / "домівка é" / ".local/state/rontavel",
       "/домівка ?/.config/rontavel"_a},
      {"/налаштування ü 設定 🔧", "/стан ñ 状態 📦", root / "налаштування ü 設定 🔧" / "rontavel",
       root / "стан ñ 状態 📦" / "rontavel", "/налаштування ? ?? ?/rontavel"_a},
  };
  const AnsiString shown_root =
      fs::temp_directory_path().string() + "/rontavel jos? ?? ? " + std::to_string(::getpid());
  let_go_of_the_port();
  for (const Layout& layout : layouts) {
    fs::remove_all(root);
    fs::create_directories(root);
    const test_support::Variable home("HOME", (root / "домівка é").c_str());
    const test_support::Variable config("XDG_CONFIG_HOME",
                                        layout.config ? (root.string() + layout.config).c_str() : nullptr);
    const test_support::Variable state("XDG_STATE_HOME",
                                       layout.state ? (root.string() + layout.state).c_str() : nullptr);
    const std::size_t told = script.asked().size();
    const fs::path fpinit = layout.config_folder / "fpinit.ini";
    const fs::path header = layout.config_folder / "user_files_test.ini";

    activate();  // a first start: fpinit.ini is made
    ASSERT_EQ(script.asked().size(), told + 1);
    EXPECT_TRUE(read_file(fpinit).starts_with("[CountryMode]\r\n")) << fpinit;
    std::ofstream(fpinit, std::ios::binary) << "[Communication]\r\nPort=COM7\r\nSpeed=4800\r\nNCase=17\r\n";
    activate();  // no second first start, and the choice comes from the file
    EXPECT_EQ(script.asked().size(), told + 1);
    EXPECT_EQ(Form3->ComboBox1->Text(), "COM7");
    EXPECT_EQ(Form3->ComboBox2->Text(), "4800");
    EXPECT_EQ(Form3->ComboBox3->Text(), "17");

    // The port box takes a device path: a link of such a name, among the
    // devices (in /dev/shm, which everyone may write), to the register's terminal.
    const fs::path port = "/dev/shm/порт ü 端口 🔌 " + std::to_string(::getpid());
    fs::remove(port);
    connect_to(port.string());  // before the link is there: the name is told as well as it can be
    ASSERT_EQ(script.asked().size(), told + 2);
    EXPECT_EQ(script.asked().back().text, "Невозможно подключить порт\nПорт /dev/shm/порт ? ?? ? "_a +
                                              std::to_string(::getpid()) + " не найден."_a);
    fs::create_symlink(pty.slave_path(), port);
    connect_to(port.string());
    EXPECT_EQ(Form3->StatusBar1->SimpleText(), connected);
    EXPECT_TRUE(read_file(fpinit).ends_with("Speed=115200\r\nNCase=1\r\n"));

    std::ofstream(header, std::ios::binary) << "[Print]\r\nPassword=4321\r\n";
    EXPECT_EQ(TForm53::PrintPassword(), "4321");
    Form53->Button7->Click();
    EXPECT_TRUE(read_file(header).starts_with("[Print]\r\nPassword=4321\r\n[HF]\r\nHF="));

    request_receipts();
    EXPECT_EQ(read_file(layout.state_folder / "temp.xml"), crlf_text(receipts_xml()));
    const fs::path saved = root / "звіт ü 报告 🧾.txt";
    script.answer([&saved](const vcl::ModalRequest& r) {
      r.dialog->SetFileName(saved.string());
      return 1;
    });
    Form53->Button3->Click();
    EXPECT_EQ(read_file(saved), crlf_text(Form53->ListBox2->Items().lines()));
    EXPECT_EQ(script.asked().size(), told + 3) << "the save dialog, and no message";

    // A message names such a file as well as the system's text can.
    fs::remove(header);
    fs::create_directory(header);
    Form53->Button7->Click();
    ASSERT_EQ(script.asked().size(), told + 4);
    EXPECT_EQ(script.asked().back().text, "Не удалось записать файл "_a + shown_root + layout.shown_config_folder +
                                              "/user_files_test.ini: на этом месте папка.\n"
                                              "Строки шапки остались в окне, но в файл не записаны."_a);
    Form3->Button3->Click();  // disconnected again
    fs::remove(port);
  }
  fs::remove_all(root);
}

}  // namespace
