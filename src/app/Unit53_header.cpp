// The journal window's side of the header-line store, and the print-range
// command (whose button the window never shows).
#include "app/Unit1.h"
#include "app/Unit53.h"
#include "app/UserFiles.h"
#include "link/serial.h"
#include "model/T.h"
#include "platform/rtl/sysutils.h"
#include "platform/win/profile.h"

namespace {

// The register's factory password; a site that changed it sets [Print] Password
// in the executable's settings file.
const char* const default_print_password = "000000";

}  // namespace

AnsiString TForm53::PrintPassword() {
  const TIniFile settings(header_settings_path());
  return settings.ReadString("Print", "Password", default_print_password);
}

void TForm53::ComboBox2Change(TObject*) {
  const int picked = ComboBox2->ItemIndex();
  if (picked != -1) {
    HeaderLineIndex = picked;
    return;
  }
  // Typing: the picked line follows the edit keystroke by keystroke.
  if (HeaderLineIndex == -1 || HeaderLineIndex >= ComboBox2->Items().Count()) return;
  ComboBox2->Items().Delete(HeaderLineIndex);
  ComboBox2->Items().Insert(HeaderLineIndex, ComboBox2->Text());
}

void TForm53::Button7Click(TObject*) {
  Form3->SaveHeaderLines(ComboBox2, CheckBox1);
}

void TForm53::Button8Click(TObject*) {
  t table(1, 1, 1, 1, 20, 2, 6, 1);
  table.set_column_text(0, "");
  table.set_column_text(1, "1");
  table.set_file_filter("Файлы заголовков и рекл. текста(*.hft)|*.HFT|Все файлы (*.*)|*.*"_a);
  table.set_default_ext(".HFT");
  table.set_dialog_title("Открыть файл заголовка и рекламного текста"_a);
  Form3->ReadHeaderLinesFromRegister(table, ComboBox2);
}

void TForm53::Button6Click(TObject*) {
  if (Application->MessageBox("Печать требует затрат бумажной ленты"_a, "Продолжить?"_a, MB_YESNO) != IDYES) return;
  const int first = StrToInt(Edit1->Text());
  const int last = StrToInt(Edit2->Text());
  const int device = StrToInt(Form3->ComboBox3->Text());
  // The register is addressed by its own number, as for every other command;
  // the password and the range travel in the text.
  const AnsiString text = Edit3->Text() + ";" + IntToStr(first) + ";" + IntToStr(last) + ";";
  exchange_b_print(text.c_str(), device, 0, 1);
}
