// The journal window: asks the register for journal documents by number or by
// date range, joins the replies into one journal XML text, parses and renders
// it, and edits the receipt header lines. Its member functions are split by
// concern: Unit53.cpp the window and the request driver, Unit53_request.cpp
// the conversation with the register, Unit53_header.cpp the header editing
// and the print-range command.
#pragma once

#include <functional>
#include <memory>

#include "app/JournalRender.h"
#include "model/values.h"
#include "platform/vcl/dialogs.h"
#include "platform/vcl/forms.h"
#include "platform/xml/xmldoc.h"

class TForm53 : public TForm, public TJournalRender {
 public:
  explicit TForm53(TComponent* owner);
  ~TForm53() override;

  TGroupBox* GroupBox1;
  TLabel* Label1;
  TComboBox* ComboBox1;  // document_type: 0 Z-reports, 1 receipts, 2 both, 3 service receipts
  TButton* Button1;
  TLabel* Label4;
  TEdit* Edit3;  // the password of the print-range command
  TLabel* Label2;
  TEdit* Edit1;
  TLabel* Label3;
  TEdit* Edit2;
  TButton* Button6;
  TGroupBox* GroupBox2;
  TButton* Button4;
  TButton* Button5;
  TLabel* Label5;
  TMaskEdit* Edit4;
  TLabel* Label6;
  TMaskEdit* Edit5;
  TLabel* Label7;
  TMaskEdit* Edit6;
  TMaskEdit* Edit7;
  TListBox* ListBox1;  // the request XML, beneath ListBox2
  TListBox* ListBox2;  // the rendered lines
  TButton* Button2;
  TButton* Button3;
  TCheckBox* CheckBox1;
  TComboBox* ComboBox2;  // the header lines being edited
  TButton* Button7;
  TButton* Button8;
  TSaveDialog* SaveDialog1;
  std::unique_ptr<TXMLDocument> XMLDocument1;

  void FormCreate(TObject* Sender);
  void FormClose(TObject* Sender, TCloseAction& Action);
  void Button1Click(TObject* Sender);
  void Button2Click(TObject* Sender);
  void Button3Click(TObject* Sender);
  void Button4Click(TObject* Sender);
  void Button5Click(TObject* Sender);
  void Button6Click(TObject* Sender);
  void Button7Click(TObject* Sender);
  void Button8Click(TObject* Sender);
  void ComboBox1Change(TObject* Sender);
  void ComboBox2Change(TObject* Sender);

  // The request driver: mode 0 by numbers, 1 by dates.
  void RunRequest(int mode);
  // 0 the request ran, 1 refused with a message.
  int StartRequestByNumbers();
  int StartRequestByDates();
  // Asks the register for the document numbers of the date range; both stay
  // as they are when the exchange fails.
  void NumbersForDateRange(int& first, int& last);
  // Field 1 or 2 of a ";" separated text as an integer; -1 for other fields.
  int ReplyField(const AnsiString& text, int field);
  // Fetches every number of first..last part by part into ListBox1 and temp.xml.
  void RequestNumbers(int first, int last, int request_kind);

  // The register password of the print-range command: [Print] Password of the
  // executable's settings file, the factory password when absent.
  static AnsiString PrintPassword();

  // One B or F exchange with the register (mode 0, translate 1) over the
  // serial link or USB; it leaves the reply in reply_buffer as the link's
  // exchanges do and returns their result. The link itself by default; a fuzz
  // target plays the register's side here.
  using LinkExchange = std::function<int(char command, bool serial, int device, const char* text)>;
  static int RegisterExchange(char command, bool serial, int device, const char* text);
  LinkExchange Link = RegisterExchange;

  void SetStopFlag(int value) { StopFlag = value; }
  int GetStopFlag() const { return StopFlag; }

  // Requested receipt number -> request status (1 received, 2 nothing).
  sootv ReceiptStatus;
  int StopFlag = 0;
  int HeaderLineIndex = -1;

  // The request statuses of RequestNumbers.
  static constexpr int status_received = 1;
  static constexpr int status_nothing = 2;

 private:
  // One B or F exchange over the transport the main window's indicator
  // chooses; the reply text, read from the shared buffer, goes to `reply`.
  int exchange(char command, const AnsiString& text, AnsiString& reply);
  void end_request();
};

extern TForm53* Form53;
