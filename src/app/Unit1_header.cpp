// The 20 receipt header lines: loaded from and saved to the header settings
// file, and read from a table of the register into the journal window's
// editing copy.
#include <cstring>

#include "app/Unit1.h"
#include "app/UserFiles.h"
#include "link/frame.h"
#include "link/serial.h"
#include "link/usb.h"
#include "model/T.h"
#include "platform/rtl/sysutils.h"
#include "platform/win/profile.h"

namespace {

constexpr int header_line_count = 20;
constexpr int header_line_typed_length = 38;
constexpr int attempts_per_row = 10;
const char* const section = "HF";

// Centred lines of a sample shop's address, so a fresh installation prints a
// header that shows where the user's own text goes.
AnsiString default_line(int number) {
  switch (number) {
    case 1:
      return "           Магазин      "_a;
    case 2:
      return "      «Колосок»       "_a;  // 22
    case 3:
      return "       с. Вишневе       "_a;  // 24
    case 4:
      return "      Зеленівський р-н      "_a;  // 28
    case 5:
      return "          Степова обл.           "_a;  // 33
    case 6:
      return "   Тел. для скарг: (000) 000-00-00    "_a;  // 38
    default:
      return "-";
  }
}

// The fourth ";"-ended field of a table row reply ("6;<row>;<flags>;<text>;"),
// or nothing when the reply holds fewer than four ";".
bool fourth_field(const AnsiString& reply, AnsiString& field) {
  std::size_t start = 0;
  for (int i = 0; i < 3; ++i) {
    const std::size_t end = reply.find(';', start);
    if (end == AnsiString::npos) return false;
    start = end + 1;
  }
  const std::size_t end = reply.find(';', start);
  if (end == AnsiString::npos) return false;
  field = reply.substr(start, end - start);
  return true;
}

}  // namespace

void TForm3::LoadHeaderLines(TComboBox* lines, TCheckBox* flag) {
  const TIniFile ini(header_settings_path());
  UseHeaderFromConfig = ini.ReadBool(section, section, false);
  flag->SetChecked(UseHeaderFromConfig);
  for (int i = 1; i <= header_line_count; ++i) {
    HeaderLines[i - 1] = ini.ReadString(section, section + IntToStr(i), default_line(i));
    lines->Items().Add(HeaderLines[i - 1]);
  }
  HeaderLineCount = lines->Items().Count();
  lines->SetMaxLength(header_line_typed_length);
}

void TForm3::SaveHeaderLines(TComboBox* lines, TCheckBox* flag) {
  TIniFile ini(header_settings_path());
  // The lines take effect whether or not the file takes them.
  UseHeaderFromConfig = flag->Checked();
  for (int i = 0; i < header_line_count; ++i) HeaderLines[i] = lines->Items().Strings(i);
  try {
    ini.WriteBool(section, section, UseHeaderFromConfig);
    for (int i = 0; i < header_line_count; ++i) ini.WriteString(section, section + IntToStr(i + 1), HeaderLines[i]);
  } catch (const EIniFileException& e) {
    report_write_failure(ini.FileName(), e.ErrorCode, "Строки шапки остались в окне, но в файл не записаны."_a);
  }
}

bool TForm3::ReadHeaderLinesFromRegister(const t& descriptor, TComboBox* lines) {
  const int table = descriptor.get_table_no();
  if (!descriptor.check_range(1, header_line_count)) {
    ShowMessage("Проверьте интервал кодирования!!!"_a);
    return false;
  }
  for (int i = 0; i < header_line_count; ++i) {
    const int row = i + 1;
    int r = link_status::no_reply;
    for (int attempt = 0; attempt < attempts_per_row; ++attempt) {
      const int device = StrToInt(ComboBox3->Text());
      // The table's texts are in the register's 7-bit code page: translated,
      // they arrive as Windows-1251 like the lines of the header file.
      r = Shape1->BrushColor() == clLime ? exchange_r(device, table, row, reply_buffer, 1, 1)
                                         : usb_exchange_r(device, table, row, reply_buffer, 1, 1);
      if (r >= 0 || r == link_status::no_answer) break;
    }
    if (r < 0) return false;

    const char* text = reinterpret_cast<const char*>(reply_buffer);
    AnsiString field;
    if (fourth_field(AnsiString(text, strnlen(text, reply_buffer_size)), field)) {
      lines->Items().Delete(i);
      lines->Items().Insert(i, field.empty() ? AnsiString("-") : field);
    }
  }
  return true;
}
