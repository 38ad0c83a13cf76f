// The main window: connection to the register, fpinit.ini, the menu that leads
// to the journal window, and the state the other windows read.
#pragma once

#include <array>

#include "app/ForForm.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/menus.h"

class t;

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

  // The header-line store (Unit1_header.cpp). The journal window hands in its
  // editing combo box and its flag.
  void LoadHeaderLines(TComboBox* lines, TCheckBox* flag);
  void SaveHeaderLines(TComboBox* lines, TCheckBox* flag);
  // Reads rows 1 to 20 of the descriptor's table into the items of lines:
  // true when all 20 were read.
  bool ReadHeaderLinesFromRegister(const t& descriptor, TComboBox* lines);

  // The register command-test interface (Unit1_commands.cpp), which the window
  // does not show: the handlers are bound to nothing.
  // Fill Command with one register command.
  void PrintEAN13Code1Click(TObject* Sender);
  void SetDateTime1Click(TObject* Sender);
  void SetUserLogo1Click(TObject* Sender);
  void GetDateTime1Click(TObject* Sender);
  void SetHesderFooter1Click(TObject* Sender);
  void GetHeaderFooter1Click(TObject* Sender);
  void AddArticul1Click(TObject* Sender);
  void GetArticulIndex1Click(TObject* Sender);
  void GetArticulDataByIndex1Click(TObject* Sender);
  void SetRegistratorParams1Click(TObject* Sender);
  void GetRegistratorParams1Click(TObject* Sender);
  void SetModePsw1Click(TObject* Sender);
  void ClearOpetratorPsw1Click(TObject* Sender);
  void SetPaymentParams1Click(TObject* Sender);
  void GetPaymentParams1Click(TObject* Sender);
  void SetOperatorParams1Click(TObject* Sender);
  void GetOperatorParams1Click(TObject* Sender);
  void Fiscalize1Click(TObject* Sender);
  void SetSerialNumber1Click(TObject* Sender);
  void GetSerialNumber1Click(TObject* Sender);
  void SetFiscalNumber1Click(TObject* Sender);
  void GetFiscalNumber1Click(TObject* Sender);
  void SetTaxIdNumber1Click(TObject* Sender);
  void GetTaxIdNumber1Click(TObject* Sender);
  void SetTaxes1Click(TObject* Sender);
  void GetTaxes1Click(TObject* Sender);
  void OpenNonFiscalReceipt1Click(TObject* Sender);
  void PrintText1Click(TObject* Sender);
  void CloseNonFiscalReceipt1Click(TObject* Sender);
  void OpenFiscalReceipt1Click(TObject* Sender);
  void SellItem1Click(TObject* Sender);
  void CloseFiscalReceipt1Click(TObject* Sender);
  void MakeCopy1Click(TObject* Sender);
  int setForm4();
  void DoIt(int code);
  // Each passes the hexadecimal code of its name to DoIt.
  void N20h1Click(TObject* Sender);
  void N21h1Click(TObject* Sender);
  void N22h1Click(TObject* Sender);
  void N23h1Click(TObject* Sender);
  void N24h1Click(TObject* Sender);
  void N25h1Click(TObject* Sender);
  void N26h1Click(TObject* Sender);
  void N27h1Click(TObject* Sender);
  void N28h1Click(TObject* Sender);
  void N29h1Click(TObject* Sender);
  void N2Bh1Click(TObject* Sender);
  void N2Ch1Click(TObject* Sender);
  void N2Dh1Click(TObject* Sender);
  void N2Eh1Click(TObject* Sender);
  void N2Fh1Click(TObject* Sender);
  void N30h1Click(TObject* Sender);
  void N40h1Click(TObject* Sender);
  void N41h1Click(TObject* Sender);
  void N42h1Click(TObject* Sender);
  void N43h1Click(TObject* Sender);
  void N44h1Click(TObject* Sender);
  void N45h1Click(TObject* Sender);
  void N46h1Click(TObject* Sender);
  void N47h1Click(TObject* Sender);
  void N48h1Click(TObject* Sender);
  void N60h1Click(TObject* Sender);
  void N61h1Click(TObject* Sender);
  void N62h1Click(TObject* Sender);
  void N63h1Click(TObject* Sender);
  void N64h1Click(TObject* Sender);
  void N65h1Click(TObject* Sender);
  void N66h1Click(TObject* Sender);
  void N67h1Click(TObject* Sender);
  void N68h1Click(TObject* Sender);
  void N69h1Click(TObject* Sender);
  void N6Ah1Click(TObject* Sender);
  void N6Bh1Click(TObject* Sender);
  void N6Ch1Click(TObject* Sender);
  void N6Dh1Click(TObject* Sender);
  void N6Eh1Click(TObject* Sender);
  void N6Fh1Click(TObject* Sender);
  void A0h1Click(TObject* Sender);
  void A1h1Click(TObject* Sender);
  void A2h1Click(TObject* Sender);
  void A3h1Click(TObject* Sender);
  void N80h1Click(TObject* Sender);
  void N82h1Click(TObject* Sender);
  void N83h1Click(TObject* Sender);
  void N30Click(TObject* Sender);
  void N31Click(TObject* Sender);
  void N43Click(TObject* Sender);
  void N1Click(TObject* Sender);
  void N3Click(TObject* Sender);
  void N7Click(TObject* Sender);
  void N8Click(TObject* Sender);
  void N9Click(TObject* Sender);
  void N10Click(TObject* Sender);
  void N11Click(TObject* Sender);
  void N12Click(TObject* Sender);
  void N13Click(TObject* Sender);
  void N14Click(TObject* Sender);
  void N15Click(TObject* Sender);
  void N16Click(TObject* Sender);
  void N18Click(TObject* Sender);
  void N19Click(TObject* Sender);
  void N20Click(TObject* Sender);
  void N21Click(TObject* Sender);
  void N22Click(TObject* Sender);
  void N23Click(TObject* Sender);
  void N24Click(TObject* Sender);
  void N25Click(TObject* Sender);
  void N26Click(TObject* Sender);
  void N27Click(TObject* Sender);
  void N29Click(TObject* Sender);
  void N32Click(TObject* Sender);
  void N33Click(TObject* Sender);
  void N34Click(TObject* Sender);
  void N35Click(TObject* Sender);
  void N36Click(TObject* Sender);
  void N38Click(TObject* Sender);
  void N40Click(TObject* Sender);
  void N41Click(TObject* Sender);
  void N42Click(TObject* Sender);
  void Button4Click(TObject* Sender);
  void FKP1011Click(TObject* Sender);
  void IDDEV1Click(TObject* Sender);
  void DoIt1();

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
  ForForm Command;
  char LogFileName[300] = {};
  std::string ExeDir;  // the two paths as the file system spells them
  std::string IniPath;
  AnsiString PriorityLevel;
  AnsiString PriorityElJournal;
  int UkrVersion = 0;
  bool UsbProbeDone = false;
  bool UseHeaderFromConfig = false;
};

extern TForm3* Form3;

// The virtual COM port of a register on USB, as the probe finds it.
extern AnsiString usb_port_name;
