#include "app/Unit53.h"

#include "app/Attention.h"
#include "app/Unit1.h"
#include "app/UserFiles.h"
#include "platform/rtl/sysutils.h"

TForm53* Form53 = nullptr;

namespace {

const AnsiString parse_failure = "Непредвиденный сбой в структуре получаемой информации!"_a;
// Added only by the outer catch of RunRequest; two failed parse attempts show parse_failure alone.
const AnsiString try_other_range = "Попробуйте выбрать другой диапазон номеров или дат!"_a;

TLabel* label_in(TComponent* owner, TWinControl* parent, int left, int top, const AnsiString& caption) {
  auto* label = new TLabel(owner);
  label->SetParent(parent);
  label->SetBounds(left, top, 120, 16);
  label->SetCaption(caption);
  return label;
}

// With a null parent SetParent is skipped, and the bounds are meant as coordinates of the form
// itself.
TButton* button_in(TComponent* owner, TWinControl* parent, int left, int top, int width, const AnsiString& caption) {
  auto* button = new TButton(owner);
  if (parent) button->SetParent(parent);
  button->SetBounds(left, top, width, 25);
  button->SetCaption(caption);
  return button;
}

TMaskEdit* masked_in(TComponent* owner, TWinControl* parent, int left, int top, const AnsiString& mask, int length,
                     const AnsiString& hint) {
  auto* edit = new TMaskEdit(owner);
  edit->SetParent(parent);
  edit->SetBounds(left, top, 73, 24);
  edit->SetEditMask(mask);
  edit->SetMaxLength(length);
  edit->SetHint(hint);
  return edit;
}

}  // namespace

TForm53::TForm53(TComponent* owner) : TForm(owner) {
  SetCaption("Форма запроса и отображения данных"_a);
  SetClientSize(792, 560);
  SetPosition(poScreenCenter);
  SetShowHint(true);

  GroupBox1 = new TGroupBox(this);
  GroupBox1->SetBounds(8, 4, 377, 150);
  GroupBox1->SetCaption("по номерам"_a);
  Label1 = label_in(this, GroupBox1, 10, 24, "Тип документа"_a);
  ComboBox1 = new TComboBox(this, csDropDown);
  ComboBox1->SetParent(GroupBox1);
  ComboBox1->SetBounds(140, 20, 130, 24);
  // The order matters: index 0 selects Z numbers in ComboBox1Change and StartRequestByNumbers, and
  // RunRequest hands the index to RenderJournal as the document type.
  for (const AnsiString& item : {"Z-отчет"_a, "Чек"_a, "Чек+Z-отчет"_a, "Внес./Изъят."_a}) ComboBox1->Items().Add(item);
  ComboBox1->SetItemIndex(2);
  ComboBox1->OnChange = [this](TObject* sender) { ComboBox1Change(sender); };
  Button1 = button_in(this, GroupBox1, 280, 20, 88, "Получить"_a);
  Button1->OnClick = [this](TObject* sender) { Button1Click(sender); };
  Label2 = label_in(this, GroupBox1, 10, 56, "Начальный номер"_a);
  Edit1 = new TEdit(this);
  Edit1->SetParent(GroupBox1);
  Edit1->SetBounds(140, 52, 130, 24);
  Edit1->SetText("1");
  Label3 = label_in(this, GroupBox1, 10, 88, "Конечный номер"_a);
  Edit2 = new TEdit(this);
  Edit2->SetParent(GroupBox1);
  Edit2->SetBounds(140, 84, 130, 24);
  Edit2->SetText("1");
  Label4 = label_in(this, GroupBox1, 10, 120, "Пароль"_a);
  Edit3 = new TEdit(this);
  Edit3->SetParent(GroupBox1);
  Edit3->SetBounds(140, 116, 130, 24);
  Edit3->SetPasswordChar('*');
  Edit3->SetText(PrintPassword());
  Button6 = button_in(this, GroupBox1, 280, 116, 88, "Печать на РРО"_a);
  Button6->SetVisible(false);
  Button6->SetEnabled(false);
  Button6->OnClick = [this](TObject* sender) { Button6Click(sender); };

  GroupBox2 = new TGroupBox(this);
  GroupBox2->SetBounds(393, 4, 391, 150);
  GroupBox2->SetCaption("по датам"_a);
  Label5 = label_in(this, GroupBox2, 10, 24, "Начальная дата"_a);
  // The 1 in the mask keeps the separators in Text, so date_e::parse gets all 8 characters, as in
  // 05.03.24.
  Edit4 = masked_in(this, GroupBox2, 140, 20, "!99/99/00;1;.", 8, "дд.мм.гг"_a);
  Label6 = label_in(this, GroupBox2, 10, 56, "Конечная дата"_a);
  Edit5 = masked_in(this, GroupBox2, 140, 52, "!99/99/00;1;.", 8, "дд.мм.гг"_a);
  Label7 = label_in(this, GroupBox2, 222, 24, "Время"_a);
  Edit6 = masked_in(this, GroupBox2, 222, 40, "!90:00;1;:", 5, "чч:мм"_a);
  Edit7 = masked_in(this, GroupBox2, 222, 72, "!90:00;1;:", 5, "чч:мм"_a);
  Button4 = button_in(this, GroupBox2, 300, 20, 84, "Получить"_a);
  Button4->OnClick = [this](TObject* sender) { Button4Click(sender); };
  Button5 = button_in(this, GroupBox2, 10, 110, 150, "Вернуть номера"_a);
  Button5->OnClick = [this](TObject* sender) { Button5Click(sender); };

  // ListBox1 lies beneath ListBox2, at the same place: the user sees the rendering.
  ListBox1 = new TListBox(this);
  ListBox1->SetBounds(8, 160, 500, 360);
  ListBox2 = new TListBox(this);
  ListBox2->SetBounds(8, 160, 500, 360);
  ListBox2->SetFontName("Courier New");

  CheckBox1 = new TCheckBox(this);
  CheckBox1->SetBounds(516, 160, 268, 36);
  CheckBox1->SetCaption("Использовать шапку из файла конфигурации"_a);
  ComboBox2 = new TComboBox(this, csSimple);
  ComboBox2->SetBounds(516, 200, 268, 220);
  // This prompt is not one of the header lines. HeaderLineIndex stays -1 until a line is picked,
  // so typing over the prompt changes no line.
  ComboBox2->SetText("Выберите из списка строку для редактирования"_a);
  ComboBox2->OnChange = [this](TObject* sender) { ComboBox2Change(sender); };
  Button7 = button_in(this, nullptr, 516, 426, 268, "Записать шапку в файл конфигурации"_a);
  Button7->OnClick = [this](TObject* sender) { Button7Click(sender); };
  Button8 = button_in(this, nullptr, 516, 456, 268, "Получить шапку из РРО"_a);
  Button8->OnClick = [this](TObject* sender) { Button8Click(sender); };

  Button3 = button_in(this, nullptr, 516, 526, 130, "Сохранить"_a);
  Button3->OnClick = [this](TObject* sender) { Button3Click(sender); };
  Button2 = button_in(this, nullptr, 654, 526, 130, "Закрыть"_a);
  Button2->OnClick = [this](TObject* sender) { Button2Click(sender); };

  SaveDialog1 = new TSaveDialog(this);
  SaveDialog1->SetDefaultExt("txt");
  XMLDocument1 = std::make_unique<TXMLDocument>();

  OnCreate = [this](TObject* sender) { FormCreate(sender); };
  OnClose = [this](TObject* sender, TCloseAction& action) { FormClose(sender, action); };

  StopFlag = 0;
  Journal.clear();
  IndexToDi.clear();
  DiToReceiptNo.clear();
  DiToZNo.clear();
  ReceiptStatus.clear();
  ZStatus.clear();
  HeaderLineIndex = -1;
  Form3->LoadHeaderLines(ComboBox2, CheckBox1);
}

// The controls belong to this form as their owner and XMLDocument1 to its unique_ptr, so nothing
// is deleted by hand.
TForm53::~TForm53() = default;

void TForm53::FormCreate(TObject*) {
  // The walk's number conversions and the renderer's number texts rely on these.
  DecimalSeparator = '.';
  DateSeparator = '.';
  // The "/" stands for DateSeparator, so 5 March 2024 becomes 05.03.24, which fits the 8 places of
  // the date masks.
  ShortDateFormat = "dd/mm/yy";
  // A mask's "/" takes the date separator when the mask is set: set them again.
  for (TMaskEdit* edit : {Edit4, Edit5}) edit->SetEditMask(edit->EditMask());

  const auto now = rtl::now();
  Edit5->SetText(DateToStr(now));
  AnsiString time = TimeToStr(now);
  // An hour without a leading zero has its colon at index 1: "9:05:07" becomes "09:05:07", and the
  // first five characters give "09:05".
  if (time.find(':') == 1) time.insert(0, "0");
  Edit7->SetText(time.substr(0, 5));
  date_e end;
  end.parse(Edit5->Text());
  // The start date is derived from the end date, so Edit5 must be filled and parsed before this.
  Edit4->SetText(end.first_of_previous_month());
  Edit6->SetText("00:00");
  ComboBox1->SetItemIndex(2);
}

// Runs from OnClose, so Form3 also comes back when the window is closed by other means than
// Button2.
void TForm53::FormClose(TObject*, TCloseAction&) {
  Form3->Show();
}

void TForm53::Button1Click(TObject*) {
  RunRequest(0);
}

void TForm53::Button4Click(TObject*) {
  RunRequest(1);
}

void TForm53::Button2Click(TObject*) {
  Close();
  Form3->Show();
}

void TForm53::Button3Click(TObject*) {
  SaveDialog1->SetFilter("*.txt");
  SaveDialog1->SetFileName("*.txt");
  if (!SaveDialog1->Execute()) return;
  try {
    ListBox2->Items().SaveToFile(SaveDialog1->FileName());
  } catch (const EFileError& e) {
    report_write_failure(SaveDialog1->FileName(), e.ErrorCode, "Документы остались в окне, но в файл не записаны."_a);
  }
}

void TForm53::Button5Click(TObject*) {
  int first = 1;
  int last = 1;
  // A failed exchange leaves both numbers as they are, so the edits then show 1 and 1.
  NumbersForDateRange(first, last);
  // Kept in Journal as well, because ComboBox1Change refills the edits from there when the
  // document type changes.
  Journal.first_receipt_no.set(first);
  Journal.last_receipt_no.set(last);
  Edit1->SetText(IntToStr(first));
  Edit2->SetText(IntToStr(last));
  Button1->SetEnabled(true);
  Button6->SetEnabled(true);  // still hidden
}

void TForm53::ComboBox1Change(TObject*) {
  // Every type but the Z-report uses the receipt range, and numbers typed by hand are overwritten.
  if (ComboBox1->ItemIndex() == 0) {
    Edit1->SetText(IntToStr(Journal.first_z_no.get()));
    Edit2->SetText(IntToStr(Journal.last_z_no.get()));
  } else {
    Edit1->SetText(IntToStr(Journal.first_receipt_no.get()));
    Edit2->SetText(IntToStr(Journal.last_receipt_no.get()));
  }
}

// The wait window goes and this window comes back, however the request ended.
void TForm53::end_request() {
  Form4->Label2->SetCaption("");
  Form4->Hide();
  Show();
}

void TForm53::RunRequest(int mode) {
  // A flag left set by an aborted request would make RequestNumbers stop before recording its
  // first number.
  Form3->AbortReading = false;
  try {
    Journal.clear();
    ReceiptStatus.clear();
    ZStatus.clear();
    ParseState.clear();

    Hide();
    Form4->SetCaption("ВНИМАНИЕ!!!!"_a);
    Form4->Label1->SetCaption("ИДЁТ ЗАГРУЗКА ДАННЫХ...."_a);
    Form4->Show();
    // Paints the wait window at once, since the request runs on this same thread and handles
    // messages only between fetches.
    Form4->Update();

    // Any result but 0 skips parsing and leaves the earlier rendering in ListBox2. A request the
    // user aborts still returns 0, because RequestNumbers closes the XML root after the numbers it
    // already has, and those are parsed and shown.
    const int r = mode == 0 ? StartRequestByNumbers() : mode == 1 ? StartRequestByDates() : -1;
    if (r == 0) {
      // A failed attempt is dropped and tried once more on the same lines.
      bool parsed = false;
      for (int attempt = 0; attempt < 2 && !parsed; ++attempt) {
        try {
          XMLDocument1->SetXML(ListBox1->Items().lines());
          XMLDocument1->SetActive(true);
          WalkRoot(XMLDocument1->DocumentElement());
          XMLDocument1->SetActive(false);
          // Set last, so an exception from loading, walking or closing the document counts as a
          // failed attempt.
          parsed = true;
        } catch (...) {
          XMLDocument1->SetActive(false);
        }
      }
      if (parsed) {
        // The old rendering goes only after a successful parse; a failure message is added below
        // it instead.
        ListBox2->Items().Clear();
        // The header data comes from Form3, so lines edited in ComboBox2 count only once
        // Button7Click has copied them there.
        RenderJournal(ListBox2->Items(), ComboBox1->ItemIndex(), ShopHeader::of(*Form3));
      } else {
        end_request();
        ListBox2->Items().Add(parse_failure);
      }
    }
    end_request();
    ComboBox1->SetEnabled(true);
  } catch (...) {
    // Reached by anything thrown outside the parse attempts, such as StrToInt on a number field
    // that holds no number. Without this call the wait window would stay up and this window
    // hidden.
    end_request();
    ListBox2->Items().Add(parse_failure);
    ListBox2->Items().Add(try_other_range);
  }
}
