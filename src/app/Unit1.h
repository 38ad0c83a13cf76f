// The main window: connection to the register, fpinit.ini, the menu that leads
// to the journal window, and the state the other windows read.
#pragma once

#include <array>

#include "platform/vcl/dialogs.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/menus.h"

class TForm3 : public TForm {
 public:
  explicit TForm3(TComponent* owner);
  ~TForm3() override;

  TGroupBox* GroupBox1;
  TLabel* Label1;
  TComboBox* ComboBox1;
  TLabel* Label2;
  TComboBox* ComboBox2;
  TLabel* Label3;
  TComboBox* ComboBox3;
  TShape* Shape1;
  TButton* Button3;
  TRadioButton* RadioButton1;
  TRadioButton* RadioButton2;
  TGroupBox* GroupBox2;
  TShape* Shape2;
  TButton* Button2;
  TButton* Button1;
  TStatusBar* StatusBar1;
  TMainMenu* MainMenu1;
  TMenuItem* N2;
  TMenuItem* N45;
  TMenuItem* N5;
  TApplicationEvents* ApplicationEvents1;
  TActionList* ActionList1;
  TAction* Action1;

  void FormCreate(TObject* Sender);
  void FormActivate(TObject* Sender);
  void Button1Click(TObject* Sender);
  void Button2Click(TObject* Sender);
  void Button3Click(TObject* Sender);
  void Button5Click(TObject* Sender);
  void N5Click(TObject* Sender);
  void N45Click(TObject* Sender);
  void Action1Execute(TObject* Sender);
  void ApplicationEvents1Activate(TObject* Sender);
  void ApplicationEvents1Deactivate(TObject* Sender);

  bool AppIsActive();
  // Finds the COM port of the device with the class and description at the
  // index: 0 found, -2 no such device, other values: try the next index.
  // The search is not carried out: the result is 0 and port_name keeps its value.
  int GetUSBPort(TObject* Sender, int device_index, const AnsiString& device_class, const AnsiString& description,
                 AnsiString& port_name);
  int RestoreUSBPort(TObject* Sender, int device_index, const AnsiString& device_class, const AnsiString& description,
                     AnsiString& port_name);

  bool AppActive = false;
  AnsiString VersionText;
  bool AbortReading = false;
  int HeaderLineCount = 0;
  std::array<AnsiString, 20> HeaderLines;
  bool AltSaleLineLayout = false;
  char CommandTestTitle[300] = {};
  char LogFileName[300] = {};
  AnsiString ExeDir;
  AnsiString IniPath;
  AnsiString PriorityLevel;
  AnsiString PriorityElJournal;
  int UkrVersion = 0;
  bool UsbProbeDone = false;
  bool UseHeaderFromConfig = false;
};

extern TForm3* Form3;

// The virtual COM port of a register on USB, as the probe finds it.
extern AnsiString usb_port_name;
