// The connect buttons of the main window against the simulated register on a
// pseudo-terminal and against the fake libusb library.
#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string>

#include "fakeusb/fakeusb_control.h"
#include "link/serial.h"
#include "link/usb.h"
#include "ordinary_user.h"
#include "platform/win/serial.h"
#include "pty_register.h"
#include "windows.h"

namespace {

using namespace app_test;

// Registering in a namespace-scope initializer makes the environment known before main runs the
// tests. GoogleTest takes ownership of the object and deletes it, so nothing here may free it.
const auto* const windows = ::testing::AddGlobalTestEnvironment(new Windows);

// Comparisons are exact, double spaces included. The register's own name and a semicolon follow
// the prefix: number 5 gives "ECR05;" at the end.
const AnsiString connected_prefix = "Подключение установлено с  аппаратом:  "_a;
const AnsiString no_serial_answer = "Подключения нет. Проверьте выбранную скорость обмена и сетевой номер аппарата"_a;
const AnsiString no_usb_answer = "Подключения нет. Проверьте сетевой номер аппарата"_a;
sim::Options at_address(int address) {
  sim::Options options;
  options.address = address;
  return options;
}

// No section header here: the tests expect the file to read "[Communication]" plus this text. A
// failed connect must leave exactly that, which is how the tests show that nothing was stored.
// Further sections can be appended, since every line ends in CR LF.
const std::string stored_ini = "Port=COM3\r\nSpeed=19200\r\nNCase=5\r\n";

class Connect : public MainWindow {
 protected:
  // The ini file is in place before the window is activated. The USB handle and ready flag are
  // globals that outlive a test, so they are cleared here rather than trusted to start empty.
  void SetUp() override {
    MainWindow::SetUp();
    write_ini(stored_ini);
    activate();
    fakeusb::control();  // held loaded across the link's reloads
    usb_handle = nullptr;
    usb_ready = 0;
    fakeusb::control().reset();
  }
  // Each connect button is a toggle, so it is clicked only while its link is up; a click on an
  // idle link would try to connect. A USB disconnect leaves its indicator yellow, hence the
  // explicit return to red. All this precedes the base TearDown, while the form can still be used.
  void TearDown() override {
    if (Form3->Shape1->BrushColor() == clLime) Form3->Button3->Click();
    if (Form3->Button2->Caption() == "Отключить"_a) Form3->Button2->Click();
    Form3->Shape2->SetBrushColor(clRed);
    usb_drop_handle();
    MainWindow::TearDown();
  }

  // The port typed as the user would, the speed and number picked.
  void choose(const std::string& port, const char* speed, const char* number) {
    // Port and number are set as free text and need not be list items. The speed is looked up in
    // the list, so it must be spelled as the list spells it.
    Form3->ComboBox1->SetText(port);
    Form3->ComboBox2->SetItemIndex(Form3->ComboBox2->Items().IndexOf(speed));
    Form3->ComboBox3->SetText(number);
  }

  // ComboBox3 is left out on purpose: the register number stays editable while connected, so its
  // state tells nothing. N2 is shared with the USB link, which enables it too.
  void expect_serial_disconnected() {
    EXPECT_EQ(Form3->Shape1->BrushColor(), clRed);
    EXPECT_EQ(Form3->Button3->Caption(), "Подключить"_a);
    EXPECT_TRUE(Form3->ComboBox1->Enabled());
    EXPECT_TRUE(Form3->ComboBox2->Enabled());
    EXPECT_FALSE(Form3->N2->Enabled());
  }

  // A device hangs on a bus, so the bus is made first and its id passed on. Each call adds another
  // bus with another device.
  void plug_usb_register() {
    const int bus = fakeusb::control().add_bus();
    fakeusb::control().add_device(bus, usb_vendor_id, usb_product_id);
  }
};

TEST_F(Connect, ASpeedTheLinkDoesNotOfferCannotConnect) {
  // The pseudo-terminal works on this engine by reference, so the engine is declared first and
  // destroyed last. The same order holds in the tests below.
  sim::SimRegister engine;
  sim::PtyRegister pty(engine);
  choose(pty.slave_path(), "110", "1");
  Form3->Button3->Click();
  ASSERT_EQ(script.asked().size(), 1u);
  EXPECT_EQ(script.asked()[0].text, "Невозможно подключить порт"_a);
  expect_serial_disconnected();
  EXPECT_EQ(Form3->StatusBar1->SimpleText(), "");
  EXPECT_EQ(read_file(ini_path()), "[Communication]\r\n" + stored_ini);
  EXPECT_EQ(engine.selects(), 0);
}

// A bare pseudo-terminal: a port that is there and that nobody serves.
struct Pty {
  // The slave side can be opened only after grantpt and unlockpt succeed. On any failure the path
  // stays empty, which is what callers assert on. ptsname returns a static buffer, so the name is
  // copied at once. O_NOCTTY keeps the terminal from becoming the test's controlling one.
  Pty() {
    master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master >= 0 && ::grantpt(master) == 0 && ::unlockpt(master) == 0)
      if (const char* name = ::ptsname(master)) slave = name;
  }
  ~Pty() {
    if (master >= 0) ::close(master);
  }
  int master = -1;
  std::string slave;
};

// Another program that holds the port: it locks it, or opens it exclusively.
struct Holder {
  // The lock from flock is advisory and is noticed only by a program that asks for it, root
  // included. TIOCEXCL makes the kernel refuse later opens, but not those of root, so that mode is
  // tested as an ordinary user. Either ends when the descriptor closes. If the open or the claim
  // fails, held stays false and callers must check it.
  Holder(const std::string& path, bool exclusive) : fd(::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC)) {
    if (fd >= 0) held = exclusive ? ::ioctl(fd, TIOCEXCL) == 0 : ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  }
  ~Holder() {
    if (fd >= 0) ::close(fd);
  }
  // A copy would close the same descriptor twice, and the second close could hit an unrelated file
  // that had reused the number.
  Holder(const Holder&) = delete;
  Holder& operator=(const Holder&) = delete;
  int fd;
  bool held = false;
};

// The line break separates the reason that follows. The message for an unsupported speed has
// neither break nor reason.
const AnsiString cannot_connect = "Невозможно подключить порт\n"_a;

TEST_F(Connect, APortThatCannotBeOpenedCannotConnectAndTheMessageSaysWhy) {
  Pty pty;
  ASSERT_FALSE(pty.slave.empty());
  // Held by pointer so that the lock can be dropped in mid-test while the pseudo-terminal lives
  // on.
  auto locker = std::make_unique<Holder>(pty.slave, false);
  ASSERT_TRUE(locker->held);
  struct Case {
    std::string port;
    AnsiString reason;
  };
  // COM names count from 1 (COM2 is /dev/ttyS1), so COM0 has no device and the message shows no
  // path. A bare "ttyUSB0" is reported as typed. /dev/null exists but is no terminal, which gives
  // a reason of its own.
  for (const Case& c : {
           Case{"/dev/no-such-port", "Порт /dev/no-such-port не найден."_a},
           Case{"COM0", "Порт COM0 не найден."_a},
           Case{"ttyUSB0", "Порт ttyUSB0 не найден."_a},
           Case{"/dev/null", "Устройство /dev/null не является последовательным портом."_a},
           Case{pty.slave, "Порт "_a + pty.slave + " занят другой программой."_a},
       }) {
    SCOPED_TRACE(c.port);
    // Messages pile up over the loop, so each case counts from here instead of expecting a total
    // of one.
    const std::size_t before = script.asked().size();
    choose(c.port, "9600", "1");
    Form3->Button3->Click();
    ASSERT_EQ(script.asked().size(), before + 1);
    EXPECT_EQ(script.asked().back().text, cannot_connect + c.reason);
    expect_serial_disconnected();
    EXPECT_EQ(read_file(ini_path()), "[Communication]\r\n" + stored_ini);
  }

  // Let go by the other program, the port opens and the select goes out.
  locker.reset();
  // A port that opens but stays silent raises no message box; only the status bar reports it.
  const std::size_t before = script.asked().size();
  Form3->Button3->Click();
  EXPECT_EQ(script.asked().size(), before);
  EXPECT_EQ(Form3->StatusBar1->SimpleText(), no_serial_answer);
}

// A COM name opens its /dev/ttyS node; one without the port's hardware answers EIO.
TEST_F(Connect, AComPortWithoutItsHardwareIsNotFound) {
  // The replacement is a plain function pointer, so the lambda can capture nothing and has to
  // write to a static.
  static std::string opened;
  serial_detail::PortCalls calls = serial_detail::system_port_calls;
  calls.open = [](const char* path) {
    opened = path;
    errno = EIO;
    return -1;
  };
  serial_detail::set_port_calls(&calls);
  choose("COM2", "9600", "1");
  Form3->Button3->Click();
  // The real calls come back before the first ASSERT, which may leave the test early and would
  // otherwise leave a pointer to the dead local table.
  serial_detail::set_port_calls(nullptr);
  EXPECT_EQ(opened, "/dev/ttyS1");
  ASSERT_EQ(script.asked().size(), 1u);
  EXPECT_EQ(script.asked()[0].text, cannot_connect + "Порт COM2 (/dev/ttyS1) не найден."_a);
}

// Run as an ordinary user, whom the port's mode and another program's exclusive open bind (root passes both).
TEST_F(Connect, AnOrdinaryUserIsToldWhichGroupTheAccessNeedsAndWhenAnotherProgramHoldsThePort) {
  if (!test_support::running_as_root())
    GTEST_SKIP() << "needs root, to give the port away and run as the ordinary user";
  const group* dialout = ::getgrnam("dialout");
  if (dialout == nullptr) GTEST_SKIP() << "no group dialout here";
  // getgrnam returns static storage that a later lookup may overwrite, so only the number is kept.
  const gid_t dialout_gid = dialout->gr_gid;
  Pty pty;
  ASSERT_FALSE(pty.slave.empty());
  const std::string& port = pty.slave;
  auto connect_as_ordinary_user = [&] {
    return test_support::as_ordinary_user_text([&]() -> std::string {
      const std::size_t before = script.asked().size();
      choose(port, "9600", "1");
      Form3->Button3->Click();
      // A wrong message count becomes a text that matches no expectation, so the comparisons
      // outside fail on it.
      if (script.asked().size() != before + 1) return "no single message";
      return script.asked().back().text;
    });
  };

  // Owner root, group dialout, mode 0660: the ordinary user is shut out, yet membership in the
  // group would let him in, so the message names it.
  ASSERT_EQ(::chown(port.c_str(), 0, dialout_gid), 0);
  ASSERT_EQ(::chmod(port.c_str(), 0660), 0);
  auto message = connect_as_ordinary_user();
  if (!message) GTEST_SKIP() << "cannot run as the ordinary user";
  EXPECT_EQ(*message, cannot_connect + "Нет доступа к порту "_a + port +
                          ": нужно членство в группе dialout (после добавления в группу войдите в систему заново)."_a);

  // Where the group has no right either, joining it would not help.
  ASSERT_EQ(::chmod(port.c_str(), 0600), 0);
  EXPECT_EQ(connect_as_ordinary_user(), cannot_connect + "Нет доступа к порту "_a + port + "."_a);

  // With mode 0666 permissions no longer stand in the way, so a refusal can come only from the
  // exclusive open.
  ASSERT_EQ(::chmod(port.c_str(), 0666), 0);
  const Holder holder(port, true);
  ASSERT_TRUE(holder.held);
  EXPECT_EQ(connect_as_ordinary_user(), cannot_connect + "Порт "_a + port + " занят другой программой."_a);
}

TEST_F(Connect, ARegisterThatAnswersConnectsAndTheChoiceIsStored) {
  sim::SimRegister engine(at_address(5));
  sim::PtyRegister pty(engine);
  choose(pty.slave_path(), "19200", "5");
  Form3->Button3->Click();
  EXPECT_TRUE(script.asked().empty());
  EXPECT_EQ(engine.selects(), 1);
  EXPECT_EQ(Form3->Shape1->BrushColor(), clLime);
  EXPECT_EQ(Form3->Button3->Caption(), "Отключить"_a);
  EXPECT_FALSE(Form3->ComboBox1->Enabled());
  EXPECT_FALSE(Form3->ComboBox2->Enabled());
  EXPECT_TRUE(Form3->ComboBox3->Enabled());
  EXPECT_TRUE(Form3->N2->Enabled());
  EXPECT_EQ(Form3->StatusBar1->SimpleText(), connected_prefix + "ECR05;");
  // Speed and number equal the stored ones, so the Port line alone changes. The ini has no further
  // sections, so the version and level checked below are the defaults.
  EXPECT_EQ(read_file(ini_path()), "[Communication]\r\nPort=" + pty.slave_path() + "\r\nSpeed=19200\r\nNCase=5\r\n");
  EXPECT_EQ(Form3->UkrVersion, -1);
  EXPECT_EQ(Form3->PriorityLevel, "medium");

  // Disconnect.
  Form3->Button3->Click();
  expect_serial_disconnected();
  EXPECT_EQ(Form3->StatusBar1->SimpleText(), "");
}

// Each value arrives as its buffer holds it; LogName only while logging is on.
TEST_F(Connect, TheSerialConnectReadsItsSettingsIntoTheirBuffers) {
  sim::SimRegister engine(at_address(5));
  sim::PtyRegister pty(engine);
  // 25 characters against the 19 that are kept; the log name below has 400, of which 299 are kept.
  const std::string level(25, 'h');
  write_ini(stored_ini + "[Priority]\r\nLevel=" + level +
            "\r\nElJournal=yes\r\n[LogFile]\r\nLog=0\r\nLogName=own.log\r\n[UkrVer]\r\nVersion=3\r\n");
  // Emptied first, so that a name left from earlier cannot pass for one read while Log=0.
  Form3->LogFileName[0] = '\0';
  choose(pty.slave_path(), "19200", "5");
  Form3->Button3->Click();
  ASSERT_EQ(Form3->Shape1->BrushColor(), clLime);
  EXPECT_EQ(Form3->PriorityLevel, level.substr(0, 19));
  EXPECT_EQ(Form3->PriorityElJournal, "yes");
  EXPECT_STREQ(Form3->LogFileName, "");
  EXPECT_EQ(Form3->UkrVersion, 3);
  // Disconnects, so that the next click connects again and rereads the settings. The sections then
  // missing must bring back the defaults instead of keeping the first round's values.
  Form3->Button3->Click();

  const std::string log_name(400, 'n');
  write_ini(stored_ini + "[LogFile]\r\nLog=1\r\nLogName=" + log_name + "\r\n");
  Form3->Button3->Click();
  ASSERT_EQ(Form3->Shape1->BrushColor(), clLime);
  EXPECT_EQ(std::string(Form3->LogFileName), log_name.substr(0, 299));
  EXPECT_EQ(Form3->PriorityLevel, "medium");
  EXPECT_EQ(Form3->PriorityElJournal, "");
  EXPECT_EQ(Form3->UkrVersion, -1);
}

TEST_F(Connect, TheSelectWakesTheRegisterOfTheChosenNumber) {
  sim::SimRegister engine(at_address(5));
  sim::PtyRegister pty(engine);
  choose(pty.slave_path(), "9600", "1");
  Form3->Button3->Click();
  // No answer from register 1: the port is let go again and nothing is stored.
  expect_serial_disconnected();
  EXPECT_EQ(Form3->StatusBar1->SimpleText(), no_serial_answer);
  EXPECT_EQ(engine.selects(), 0);
  EXPECT_EQ(read_file(ini_path()), "[Communication]\r\n" + stored_ini);
  // Called as a probe: -1 means there was no open port to close.
  EXPECT_EQ(close_port(), -1) << "the port was closed";

  Form3->ComboBox3->SetText("5");
  Form3->Button3->Click();
  EXPECT_EQ(Form3->Shape1->BrushColor(), clLime);
  EXPECT_EQ(engine.selects(), 1);
}

TEST_F(Connect, ANumberThatIsNoIntegerStopsBeforeThePortIsOpened) {
  sim::SimRegister engine;
  sim::PtyRegister pty(engine);
  choose(pty.slave_path(), "9600", "x1");
  Form3->Button3->Click();
  ASSERT_EQ(script.asked().size(), 1u);
  EXPECT_EQ(script.asked()[0].text, "'x1' is not a valid integer value");
  expect_serial_disconnected();
  EXPECT_EQ(close_port(), -1) << "no port was opened";

  // A number outside 1 to 99 wakes nobody.
  Form3->ComboBox3->SetText("100");
  Form3->Button3->Click();
  EXPECT_EQ(Form3->StatusBar1->SimpleText(), no_serial_answer);
  // The raw bytes are checked because a silent register alone would not show whether a select had
  // been sent to some other number.
  const sim::Bytes sent = engine.received();
  EXPECT_EQ(std::count(sent.begin(), sent.end(), control_byte::DC1), 0);
}

TEST_F(Connect, UsbWithoutADeviceOnlyTurnsItsIndicatorRed) {
  // Marker values: the status text must survive the click, and the yellow makes the change to red
  // visible.
  Form3->StatusBar1->SetSimpleText("before");
  Form3->Shape2->SetBrushColor(clYellow);
  Form3->Button2->Click();
  EXPECT_EQ(Form3->Shape2->BrushColor(), clRed);
  EXPECT_EQ(Form3->Button2->Caption(), "Подключить"_a);
  EXPECT_EQ(Form3->StatusBar1->SimpleText(), "before");
  EXPECT_FALSE(Form3->N2->Enabled());
}

TEST_F(Connect, UsbConnectsAndDisconnects) {
  plug_usb_register();
  Form3->Button2->Click();
  EXPECT_EQ(Form3->Shape2->BrushColor(), clLime);
  EXPECT_EQ(Form3->Button2->Caption(), "Отключить"_a);
  EXPECT_TRUE(Form3->N2->Enabled());
  EXPECT_EQ(Form3->StatusBar1->SimpleText(), connected_prefix + "ECR01;");
  EXPECT_EQ(Form3->Shape1->BrushColor(), clRed) << "the serial indicator is not the USB's";

  Form3->Button2->Click();
  // Yellow marks a link that was closed; red is for a device that was not found.
  EXPECT_EQ(Form3->Shape2->BrushColor(), clYellow);
  EXPECT_EQ(Form3->Button2->Caption(), "Подключить"_a);
  EXPECT_FALSE(Form3->N2->Enabled());
  EXPECT_EQ(Form3->StatusBar1->SimpleText(), "");
  EXPECT_EQ(usb_ready, 0);
  EXPECT_EQ(fakeusb::control().counters().open_handles, 0);
}

TEST_F(Connect, AUsbDeviceThatDoesNotAnswerStaysOpen) {
  plug_usb_register();
  const sim::Options other = at_address(7);  // the USB select always wakes 01
  fakeusb::control().new_sim(&other);
  // Unlike the serial link, which lets its port go when nobody answers, USB keeps the device open
  // and shows it as connected. Only the menu stays disabled.
  Form3->Button2->Click();
  EXPECT_EQ(Form3->Shape2->BrushColor(), clLime);
  EXPECT_EQ(Form3->Button2->Caption(), "Отключить"_a);
  EXPECT_EQ(Form3->StatusBar1->SimpleText(), no_usb_answer);
  EXPECT_FALSE(Form3->N2->Enabled());
  EXPECT_EQ(fakeusb::control().counters().open_handles, 1);
}

TEST_F(Connect, AUsbDisconnectDisablesTheMenuWhileTheSerialLinkStands) {
  sim::SimRegister engine;
  sim::PtyRegister pty(engine);
  choose(pty.slave_path(), "9600", "1");
  Form3->Button3->Click();
  ASSERT_EQ(Form3->Shape1->BrushColor(), clLime);
  plug_usb_register();
  Form3->Button2->Click();
  // The first click connects and the second disconnects. N2 then goes off although the serial link
  // is still up.
  Form3->Button2->Click();
  EXPECT_FALSE(Form3->N2->Enabled());
  EXPECT_EQ(Form3->Shape1->BrushColor(), clLime);

  // A journal visit brings back the stored port though USB is connected; About leaves the choice.
  plug_usb_register();
  Form3->Button2->Click();
  ASSERT_EQ(Form3->Shape2->BrushColor(), clLime);
  // Index 6 is COM7, a choice that differs from the stored path, so a restored port can be told
  // from an untouched one.
  Form3->ComboBox1->SetItemIndex(6);
  // The answer is queued before the click that opens the window, because the click returns only
  // once the modal window is answered.
  script.answer([](const vcl::ModalRequest&) {
    Form54->Close();
    return 0;
  });
  Form3->N5->Click();
  EXPECT_EQ(Form3->ComboBox1->Text(), "COM7");
  script.answer([](const vcl::ModalRequest&) {
    Form3->Show();
    return 0;
  });
  Form3->N45->Click();
  EXPECT_EQ(Form3->ComboBox1->Text(), pty.slave_path());
}

TEST_F(Connect, TheTypedPathOfAConnectedRegisterSurvivesTheJournalWindowAndIsOpenedNext) {
  sim::SimRegister engine;
  sim::PtyRegister pty(engine);
  choose(pty.slave_path(), "9600", "1");
  Form3->Button3->Click();
  ASSERT_EQ(Form3->Shape1->BrushColor(), clLime);
  script.answer([](const vcl::ModalRequest& request) {
    EXPECT_EQ(request.form, Form53);
    Form3->Show();  // what the journal window does on closing
    return 0;
  });
  Form3->N45->Click();
  EXPECT_EQ(Form3->ComboBox1->Text(), pty.slave_path());

  Form3->Button3->Click();  // disconnect
  expect_serial_disconnected();
  activate();
  EXPECT_EQ(Form3->ComboBox1->Text(), pty.slave_path());
  Form3->Button3->Click();
  EXPECT_EQ(Form3->Shape1->BrushColor(), clLime);
  EXPECT_EQ(engine.selects(), 2) << "the second connect woke the register on the same line";
  // The one request is the journal window, so neither connect raised a message.
  EXPECT_EQ(script.asked().size(), 1u);
}

TEST_F(Connect, TheUnwiredProbeHandlerOnlyEmptiesThePortName) {
  usb_port_name = "COM9";
  Form3->UsbProbeDone = false;
  // Called directly, as no button leads to it. The name starts non-empty and the flag false, so
  // both effects show.
  Form3->Button5Click(nullptr);
  EXPECT_EQ(usb_port_name, "");
  EXPECT_TRUE(Form3->UsbProbeDone);
}

}  // namespace
