/*
 * Builds the main connection window and opens or closes the link to the register, over a serial
 * port or USB. On activation the window probes for USB devices, makes sure fpinit.ini exists and
 * fills the port, speed and number boxes from it. The connect buttons then open a link, select the
 * register and, when it answers, enable the menu that leads to the journal window. The connection
 * state is kept in the controls themselves: the serial side reads the colour of Shape1, the USB
 * side the caption of Button2. Both sides take the register's answer from the shared reply_buffer.
 */
#include "app/Unit1.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "app/About.h"
#include "app/Unit53.h"
#include "app/UserFiles.h"
#include "link/frame.h"
#include "link/serial.h"
#include "link/usb.h"
#include "platform/rtl/sleep.h"
#include "platform/rtl/sysutils.h"
#include "platform/win/profile.h"
#include "platform/win/serial.h"

// Null until the application creates the window; the journal side reads settings and connection
// state through this pointer.
TForm3* Form3 = nullptr;
AnsiString usb_port_name;

namespace {

const char* const usb_device_class = "Ports";

const char* const usb_device_description = "STMicroelectronics Virtual COM Port";

// Selects the item that equals the value read from fpinit.ini, or the fallback
// item when nothing was read or nothing matches.
void select_stored(TComboBox* box, const AnsiString& value, int fallback) {
  // An empty value is not searched for; it gives -1 just as a value without a match does, and both
  // end at the fallback item.
  int index = value.empty() ? -1 : box->Items().IndexOf(value);
  box->SetItemIndex(index >= 0 ? index : fallback);
}

// A [Communication] value read into a ten-character buffer: at most nine
// characters arrive, as stored files expect.
AnsiString read_communication(const char* key, const AnsiString& file) {
  char buffer[10];
  const unsigned length = GetPrivateProfileString("Communication", key, "", buffer, sizeof buffer, file.c_str());
  return AnsiString(buffer, length);
}

// The stored port: a COM name upper-cased in its first nine characters, as
// stored files expect; a device path (it begins with "/") whole, as typed.
AnsiString read_port(const AnsiString& file) {
  // A device path may be long, so this buffer grows, unlike the ten-character one above.
  std::vector<char> buffer(256);
  for (;;) {
    const unsigned length =
        GetPrivateProfileString("Communication", "Port", "", buffer.data(), buffer.size(), file.c_str());
    // A cut value comes back with length equal to the buffer size less one. With 256 bytes, 255
    // means "perhaps cut": 255 + 1 is not below 256, so the buffer doubles to 512 and the key is
    // read again. A length of 254 or less is known to be whole.
    if (length + 1 < buffer.size()) {
      const AnsiString name(buffer.data(), length);
      // "com3" becomes "COM3" to match the list items, while "/dev/ttyUSB0" keeps its case and
      // length, because device paths are case-sensitive. The empty test comes first, so name[0] is
      // read only when there is a character.
      return name.empty() || name[0] != '/' ? UpperCase(name.substr(0, 9)) : name;
    }
    buffer.resize(buffer.size() * 2);
  }
}

// The register's select answer as the status bar shows it: six characters of
// the reply text from `from`, which ends at the first zero byte of the buffer.
AnsiString select_answer(std::size_t from) {
  const char* text = reinterpret_cast<const char*>(reply_buffer) + from;
  // The search stops at the end of reply_buffer, so a reply without a zero byte is not read past
  // it; `from` must not exceed the buffer size.
  const std::size_t length = strnlen(text, reply_buffer_size - from);
  return "Подключение установлено с  аппаратом:  "_a + AnsiString(text, std::min<std::size_t>(length, 6));
}

// Why the port could not be opened, in words the user can act on.
AnsiString open_failure_reason(const std::string& name, int error) {
  // The device path is added in brackets only when the name maps to a different one; a path typed
  // by the user is shown once.
  const std::string path = serial_device_path(name);
  const AnsiString port =
      rtl::shown_path(name) + (path.empty() || path == name ? AnsiString() : " (" + rtl::shown_path(path) + ")");
  switch (error) {
    case EACCES:
    case EPERM: {
      // Without a group to suggest, the message states only that access was refused.
      const std::string group = device_group_to_join(path);
      if (group.empty()) return "Нет доступа к порту "_a + port + ".";
      return "Нет доступа к порту "_a + port + ": нужно членство в группе "_a + rtl::utf8_to_cp1251(group) +
             " (после добавления в группу войдите в систему заново)."_a;
    }
    case ENOENT:
    case ENODEV:
    case ENXIO:
    case EIO:  // the node of a serial port whose hardware is not there
      return "Порт "_a + port + " не найден."_a;
    case EBUSY:
      return "Порт "_a + port + " занят другой программой."_a;
    case ENOTTY:
      return "Устройство "_a + port + " не является последовательным портом."_a;
    default:
      // The system's error text is converted like the group name above, since the messages shown
      // are in code page 1251.
      return "Порт "_a + port + ": " + rtl::utf8_to_cp1251(std::strerror(error)) + ".";
  }
}

}  // namespace

// Creates the controls and ties their events to the methods below. Controls with a group box as
// parent have bounds counted from that box, the others from the window. Nothing is probed, read or
// opened here; that waits for FormActivate and the buttons.
TForm3::TForm3(TComponent* owner) : TForm(owner) {
  SetCaption("Tarvox"_a);
  SetBorderStyle(bsToolWindow);
  SetBorderIcons(biSystemMenu | biMinimize);
  SetPosition(poScreenCenter);
  SetClientSize(541, 280);

  GroupBox1 = new TGroupBox(this);
  GroupBox1->SetBounds(8, 4, 337, 232);
  GroupBox1->SetCaption("Подключение к последовательному порту"_a);

  Label1 = new TLabel(this);
  Label1->SetParent(GroupBox1);
  Label1->SetBounds(10, 28, 150, 16);
  Label1->SetCaption("Последовательный порт:"_a);
  // The box is editable, so a device path or a COM number above 20 can be typed in.
  ComboBox1 = new TComboBox(this, csDropDown);
  ComboBox1->SetParent(GroupBox1);
  ComboBox1->SetBounds(184, 24, 86, 24);
  for (int i = 1; i <= 20; ++i) ComboBox1->Items().Add("COM" + IntToStr(i));

  Label2 = new TLabel(this);
  Label2->SetParent(GroupBox1);
  Label2->SetBounds(10, 62, 150, 16);
  Label2->SetCaption("Скорость порта (бод):"_a);
  // Only listed speeds can be chosen, so Button3Click gets a number to convert.
  ComboBox2 = new TComboBox(this, csDropDownList);
  ComboBox2->SetParent(GroupBox1);
  ComboBox2->SetBounds(184, 58, 86, 24);
  // The order matters: FormActivate falls back to index 6, which is "9600" when counted from "110"
  // at 0. A speed inserted before it would shift that default.
  for (const char* speed : {"110", "300", "600", "1200", "2400", "4800", "9600", "19200", "38400", "57600", "115200"})
    ComboBox2->Items().Add(speed);

  Label3 = new TLabel(this);
  Label3->SetParent(GroupBox1);
  Label3->SetBounds(10, 96, 150, 16);
  Label3->SetCaption("Каса"_a);
  ComboBox3 = new TComboBox(this, csDropDown);
  ComboBox3->SetParent(GroupBox1);
  ComboBox3->SetBounds(184, 92, 86, 24);
  for (int i = 1; i <= 99; ++i) ComboBox3->Items().Add(IntToStr(i));

  Shape1 = new TShape(this);
  Shape1->SetParent(GroupBox1);
  Shape1->SetBounds(280, 24, 49, 49);
  Shape1->SetShape(stRoundSquare);
  // This colour is the serial connection's state, not just decoration: Button3Click takes red as
  // closed and any other colour as open, so the window must start red.
  Shape1->SetBrushColor(clRed);

  Button3 = new TButton(this);
  Button3->SetParent(GroupBox1);
  Button3->SetBounds(184, 136, 145, 27);
  Button3->SetCaption("Подключить"_a);
  Button3->OnClick = [this](TObject* sender) { Button3Click(sender); };

  RadioButton1 = new TRadioButton(this);
  RadioButton1->SetParent(GroupBox1);
  RadioButton1->SetBounds(12, 176, 120, 20);
  RadioButton1->SetCaption("Tarvox"_a);
  RadioButton1->SetChecked(true);
  RadioButton1->SetVisible(false);
  RadioButton2 = new TRadioButton(this);
  RadioButton2->SetParent(GroupBox1);
  RadioButton2->SetBounds(12, 200, 120, 20);
  RadioButton2->SetCaption("Krypton"_a);
  RadioButton2->SetVisible(false);

  GroupBox2 = new TGroupBox(this);
  GroupBox2->SetBounds(353, 4, 180, 160);
  GroupBox2->SetCaption("Подключение к USB"_a);
  Shape2 = new TShape(this);
  Shape2->SetParent(GroupBox2);
  Shape2->SetBounds(66, 28, 49, 49);
  Shape2->SetShape(stRoundSquare);
  Shape2->SetBrushColor(clRed);
  Button2 = new TButton(this);
  Button2->SetParent(GroupBox2);
  Button2->SetBounds(12, 112, 156, 27);
  // Button2Click compares this caption to tell whether to connect or disconnect; a new wording has
  // to be changed there too.
  Button2->SetCaption("Подключить"_a);
  Button2->OnClick = [this](TObject* sender) { Button2Click(sender); };

  Button1 = new TButton(this);
  Button1->SetBounds(441, 209, 92, 27);
  Button1->SetCaption("Закрыть"_a);
  Button1->OnClick = [this](TObject* sender) { Button1Click(sender); };

  StatusBar1 = new TStatusBar(this);
  StatusBar1->SetSimplePanel(true);

  MainMenu1 = new TMainMenu(this);
  N2 = new TMenuItem(this, MainMenu1);
  N2->SetCaption("КЛЭФ"_a);
  // Off until a register has answered, because the journal window opened from this menu needs a
  // working link.
  N2->SetEnabled(false);
  N45 = new TMenuItem(this, N2);
  N45->SetCaption("Вывод документов в электронном виде"_a);
  N45->OnClick = [this](TObject* sender) { N45Click(sender); };
  N5 = new TMenuItem(this, MainMenu1);
  N5->SetCaption("О программе..."_a);
  N5->OnClick = [this](TObject* sender) { N5Click(sender); };

  ApplicationEvents1 = new TApplicationEvents(this);
  ApplicationEvents1->OnActivate = [this](TObject* sender) { ApplicationEvents1Activate(sender); };
  ApplicationEvents1->OnDeactivate = [this](TObject* sender) { ApplicationEvents1Deactivate(sender); };

  ActionList1 = new TActionList(this);
  Action1 = new TAction(this, ActionList1);
  Action1->SetCaption("Action1"_a);
  Action1->OnExecute = [this](TObject* sender) { Action1Execute(sender); };

  OnCreate = [this](TObject* sender) { FormCreate(sender); };
  OnActivate = [this](TObject* sender) { FormActivate(sender); };
}

// The serial port and the USB device stay as they are: only the disconnect buttons close them.
TForm3::~TForm3() = default;

// Appends the version to the caption set by the constructor. It has to run before FormActivate,
// which uses VersionText for the window and for the about box.
void TForm3::FormCreate(TObject*) {
  VersionText = "вер. 1.29 от 07.06.2017"_a;
  SetCaption(Caption() + " " + VersionText);
}

// The buttons and the about item are disabled for the whole of the set-up, because the probe loop
// processes messages and a click could otherwise start a connection before IniPath and the boxes
// are filled.
void TForm3::FormActivate(TObject* Sender) {
  Button1->SetEnabled(false);
  Button3->SetEnabled(false);
  N5->SetEnabled(false);
  DecimalSeparator = '.';
  usb_port_name.clear();

  UsbProbeDone = false;
  int device_index = 0;
  // The probe asks for device 0, 1, 2 and so on. Result 0 ends it with the name as the call left
  // it, -2 ends it with the name cleared, and any other result goes on to the next index.
  for (int step = 1;; ++step) {
    SetCaption("Тестирование USB устройств: Шаг "_a + IntToStr(step));
    Sleep(100);
    // This handler keeps the message loop waiting, so the new caption shows only if painting and
    // pending messages are handled here.
    Repaint();
    Application->ProcessMessages();
    const int r = GetUSBPort(Sender, device_index, usb_device_class, usb_device_description, usb_port_name);
    if (r == 0) {
      UsbProbeDone = true;
      break;
    }
    if (r == -2) {
      usb_port_name.clear();
      UsbProbeDone = true;
      break;
    }
    ++device_index;
  }

  Sleep(1000);
  SetCaption("Соединение с РРО"_a + " " + VersionText);
  // Form54 must already exist when this window is activated.
  Form54->Label1->SetCaption("ПО Чтение чеков и Z-отчетов ("_a + VersionText + ")");

  ExeDir = ExtractFilePath(Application->ExeName());
  IniPath = fpinit_path();
  if (!FileExists(IniPath)) {
    ShowMessage("Файл fpinit.ini отсутствует.\n Создание файла!"_a);
    // When the folder does not take the file, the reads below deliver nothing
    // and the defaults are chosen; the message comes again next time. Only a
    // new file is made: a dangling link there is not followed.
    if (std::FILE* file = std::fopen(IniPath.c_str(), "wbx")) std::fclose(file);
    const char* ini = IniPath.c_str();
    // These defaults agree with the fallback items chosen below: COM1, 9600 and register number 1.
    WritePrivateProfileString("CountryMode", "Country code", "0", ini);
    WritePrivateProfileString("Fiscal Printer", "ExtendedTax", "1", ini);
    WritePrivateProfileString("LogFile", "Log", "0", ini);
    WritePrivateProfileString("LogFile", "LogName", "tarvox.log", ini);
    WritePrivateProfileString("Communication", "Port", "COM1", ini);
    WritePrivateProfileString("Communication", "Speed", "9600", ini);
    WritePrivateProfileString("Communication", "NCase", "1", ini);
  }

  const AnsiString port = read_port(IniPath);
  // A device path is not in the list, so it goes in as text. A COM name has to match an item: a
  // stored "COM25" is not among COM1 to COM20 and selects COM1.
  if (!port.empty() && port[0] == '/')
    ComboBox1->SetText(port);
  else
    select_stored(ComboBox1, port, 0);
  select_stored(ComboBox2, read_communication("Speed", IniPath), 6);
  select_stored(ComboBox3, read_communication("NCase", IniPath), 0);

  Button1->SetEnabled(true);
  Button3->SetEnabled(true);
  N5->SetEnabled(true);
}

void TForm3::Button1Click(TObject*) {
  Close();
}

// One button connects and disconnects. Connecting reads the settings, converts speed and number,
// opens the port, then selects the register; only an answer keeps the link and stores the choice
// in fpinit.ini. Any failure leaves the window as it was before the click, with the shape red, so
// the next click tries again.
void TForm3::Button3Click(TObject*) {
  if (Shape1->BrushColor() != clRed) {
    close_port();
    N2->SetEnabled(false);
    Shape1->SetBrushColor(clRed);
    Button3->SetCaption("Подключить"_a);
    ComboBox1->SetEnabled(true);
    ComboBox2->SetEnabled(true);
    StatusBar1->SetSimpleText("");
    return;
  }

  // IniPath is set by FormActivate, which therefore has to run before the first connection; the
  // pointer holds as long as IniPath is not changed.
  const char* ini = IniPath.c_str();
  char buffer[20];
  // The text is copied out with its returned length, so the same buffer can serve the next key; at
  // most 19 characters of a value arrive.
  PriorityLevel =
      AnsiString(buffer, GetPrivateProfileString("Priority", "Level", "medium", buffer, sizeof buffer, ini));
  PriorityElJournal =
      AnsiString(buffer, GetPrivateProfileString("Priority", "ElJournal", "", buffer, sizeof buffer, ini));
  // With logging off, LogFileName is not touched and keeps what it held.
  if (GetPrivateProfileInt("LogFile", "Log", 0, ini) != 0)
    GetPrivateProfileString("LogFile", "LogName", "Tarvox.log", LogFileName, sizeof LogFileName, ini);
  GetPrivateProfileInt("Fiscal Printer", "Reply", 1, ini);  // read, and not kept

  const int baud = StrToInt(ComboBox2->Text());
  // The select wakes the register whose number the user chose; a number that
  // is no integer stops here, before the port is touched.
  const int device = StrToInt(ComboBox3->Text());
  const int r = open_port(ComboBox1->PathText().c_str(), baud);
  if (r != 1) {
    if (r == link_status::port_setup_failed) close_port();  // opened, but not usable: let it go
    AnsiString message = "Невозможно подключить порт"_a;
    // The system's reason is added only when the open itself failed; a port that opened but could
    // not be set up gets the general message alone.
    if (r == link_status::port_open_failed)
      message += "\n" + open_failure_reason(ComboBox1->PathText(), port_open_error());
    ShowMessage(message);
    return;
  }
  // A number that set_device_address refuses is treated as no answer: no select is sent, and the
  // failure branch at the end closes the port.
  const int s = set_device_address(device) ? select_device() : link_status::no_answer;

  // The window is switched to connected before the select result is looked at. The failure branch
  // below undoes these changes one by one, so a control added here needs its counterpart there.
  N2->SetEnabled(true);
  Shape1->SetBrushColor(clLime);
  Button3->SetCaption("Отключить"_a);
  ComboBox1->SetEnabled(false);
  ComboBox2->SetEnabled(false);
  UkrVersion = -1;
  // The cast turns the default for an absent key back into -1.
  UkrVersion = static_cast<int>(GetPrivateProfileInt("UkrVer", "Version", -1, ini));

  if (s == 0) {
    // A serial reply starts at byte 0 of the buffer.
    StatusBar1->SetSimpleText(select_answer(0));
    // The connection stands whether or not the file takes its choice; the
    // first refusal is told, and the rest is not tried.
    const std::pair<const char*, AnsiString> choice[] = {
        {"Port", ComboBox1->Text()}, {"Speed", ComboBox2->Text()}, {"NCase", ComboBox3->Text()}};
    for (const auto& [key, value] : choice) {
      if (WritePrivateProfileString("Communication", key, value.c_str(), ini)) continue;
      // Saved at once, because later calls may change errno.
      const int error = errno;
      report_write_failure(IniPath, error,
                           "Подключение установлено, но порт, скорость и номер кассы в файл не записаны: "
                           "при следующем запуске будут выбраны прежние."_a);
      break;
    }
    return;
  }
  // The port opened but the register did not answer: the port is released and the boxes are
  // unlocked, so that another speed or number can be tried.
  close_port();
  N2->SetEnabled(false);
  Shape1->SetBrushColor(clRed);
  Button3->SetCaption("Подключить"_a);
  ComboBox1->SetEnabled(true);
  ComboBox2->SetEnabled(true);
  StatusBar1->SetSimpleText("Подключения нет. Проверьте выбранную скорость обмена и сетевой номер аппарата"_a);
}

// The caption decides the direction. If the device cannot be opened, the caption stays and the
// next click tries again. Once it is open the caption changes even when the register does not
// answer, so the next click disconnects; the journal menu is enabled only after an answer.
void TForm3::Button2Click(TObject*) {
  if (Button2->Caption() == "Подключить"_a) {
    if (usb_connect() != 1) {
      Shape2->SetBrushColor(clRed);
      return;
    }
    Shape2->SetBrushColor(clLime);
    Button2->SetCaption("Отключить"_a);
    if (usb_select_device() == 0) {
      N2->SetEnabled(true);
      StatusBar1->SetSimpleText(select_answer(1));  // after the LF the USB reply keeps at byte 0
    } else {
      // The device stays open: the next click disconnects it.
      StatusBar1->SetSimpleText("Подключения нет. Проверьте сетевой номер аппарата"_a);
    }
  } else if (Button2->Caption() == "Отключить"_a) {
    usb_disconnect();
    usb_ready = 0;
    N2->SetEnabled(false);
    Button2->SetCaption("Подключить"_a);
    // Yellow marks a device that was connected and then released, as opposed to red for one not
    // yet opened or one that failed to open.
    Shape2->SetBrushColor(clYellow);
    StatusBar1->SetSimpleText("");
  }
}

// Follows the same result rules as the probe in FormActivate, without captions or pauses.
// UsbProbeDone is false during the search and true after either way out.
void TForm3::Button5Click(TObject* Sender) {
  usb_port_name.clear();
  UsbProbeDone = false;
  for (int device_index = 0;; ++device_index) {
    const int r = RestoreUSBPort(Sender, device_index, usb_device_class, usb_device_description, usb_port_name);
    if (r == 0) break;
    if (r == -2) {
      usb_port_name.clear();
      break;
    }
  }
  UsbProbeDone = true;
}

void TForm3::N5Click(TObject*) {
  Form54->ShowModal();
}

// The link stays open, since the journal window reads the register through it. ShowModal returns
// only when that window is closed.
void TForm3::N45Click(TObject*) {
  Hide();
  Form53->ShowModal();
}

void TForm3::Action1Execute(TObject*) {}

// Together with the deactivate handler, keeps AppActive in step with whether the application has
// the focus; AppIsActive reports it.
void TForm3::ApplicationEvents1Activate(TObject*) {
  AppActive = true;
}

void TForm3::ApplicationEvents1Deactivate(TObject*) {
  AppActive = false;
}

bool TForm3::AppIsActive() {
  return AppActive;
}

int TForm3::GetUSBPort(TObject*, int, const AnsiString&, const AnsiString&, AnsiString&) {
  return 0;
}

int TForm3::RestoreUSBPort(TObject*, int, const AnsiString&, const AnsiString&, AnsiString&) {
  return 0;
}
