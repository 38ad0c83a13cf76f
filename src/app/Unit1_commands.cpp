// The register command-test interface that the main window carries but does
// not show: nothing is bound to these handlers and nothing sends, shows or
// reads the command descriptor they fill.
#include <algorithm>
#include <cstring>
#include <vector>

#include "app/Unit1.h"
#include "platform/rtl/sysutils.h"
#include "platform/win/profile.h"

namespace {

// One row of the command table. The lengths of the two vectors become the counts in Command, so a
// prompt added to a row needs no separate number to be updated.
struct CommandText {
  // The key that fill searches for; it has to be unique, since the first match wins. Written in
  // decimal here, while the handlers further down use hexadecimal: 32 is the 0x20 of N20h1Click.
  int code;
  AnsiString name;
  // The order counts: fill copies the prompts slot by slot, so the first prompt lands in slot 0 of
  // Command.
  std::vector<AnsiString> inputs;
  std::vector<AnsiString> outputs;
};

// Built by a function of its own: a static initialiser full of these literals
// makes some compilers try, and fail, to evaluate it at compile time.
std::vector<CommandText> make_command_texts() {
  // Rows follow no order of codes (111 comes first, 41 stands before 33), so the lookup has to be
  // a linear search. An empty pair of braces means a count of 0. The longest lists have five
  // entries, and the arrays in Command must hold at least that many.
  return {
      {111, "PrintEAN13Code", {"Высота кода (1-255):"_a, "Код EAN13 (12 байт, без контрольной цифры):"_a}, {}},
      {32, "SetDateTime", {"Дата:(DDMMYY)"_a, "Время:(HHMM)"_a}, {}},
      {41,
       "SetUserLogo",
       {"Номер линии (двузначное число 0-31)"_a, "Линия (пикселы для печати) - строка 64 символа 0-F"_a},
       {}},
      {33, "GetDateTime", {}, {"Текущая дата (DDMMYY)"_a, "Текущее время (HHMM)"_a}},
      {34,
       "SetHeaderFooter",
       {"Номер строки заголовка (рекламного текста) чека (0-9: заголовок, 10-13 - рекл.текст)"_a,
        "Текст строки заголовка (рекламного текста) чека"_a},
       {}},
      {35,
       "GetHeaderFooter",
       {"Номер строки заголовка (рекламного текста) чека (0-9: заголовок, 10-13 - рекл.текст)"_a},
       {"Текст строки заголовка (рекламного текста) чека"_a}},
      {36,
       "AddArticul",
       {"Код товара (до 9 цифр)"_a, "Наименование товара (строки линии по 25 символов)"_a, "Цена"_a,
        "Налоговая группа (цифра: 0 - А, 1 - Б, 2 - В, 3 - Г, 4 - Д)"_a, "Номер отдела (0-99)"_a},
       {}},
      {37, "GetArticulIndex", {"Код товара"_a}, {"Индекс товара"_a}},
      {38,
       "GetArticulDataByIndex",
       {"Индекс товара"_a},
       {"Код товара (до 9 цифр)"_a, "Наименование товара (до 3-х строк по 25 символов)"_a, "Цена"_a,
        "Налоговая группа (цифра: 0 - А, 1 - Б, 2 - В, 3 - Г, 4 - Д)"_a, "Номер отдела (0-99)"_a}},
      {39,
       "SetRegistratorParams",
       {"Скорость обмена"_a, "Контрастность печати"_a, "Параметры документа"_a, "Импульс открытия денежного ящика"_a,
        "Обнуление базы товаров"_a},
       {}},
      {40,
       "GetRegistratorParams",
       {},
       {"Скорость обмена"_a, "Контрастность печати"_a, "Параметры документа"_a, "Импульс открытия денежного ящика"_a,
        "Обнуление базы товаров"_a}},
      {43,
       "SetModePsw",
       {"Пароль для режима ручных отчетов"_a, "Пароль для режима программирования"_a, "Пароль для режима отчетов"_a,
        "Пароль администратора"_a},
       {}},
      {44, "ClearOpetratorPsw", {"Индекс оператора"_a}, {}},
      {45, "SetPaymentParams", {"Номер оплаты"_a, "Маска разрешений"_a, "Наименование"_a}, {}},
      {46, "GetPaymentParams", {"Номер оплаты"_a}, {"Маска разрешений"_a, "Наименование"_a}},
      {47, "SetOperatorParams", {"Индекс оператора"_a, "Новый пароль"_a, "Имя оператора"_a}, {}},
      {48, "GetOperatorParams", {"Индекс оператора"_a}, {"Производил продажи"_a, "Имя оператора"_a}},
      {64, "Fiscalize", {"Заводской номер (11 символов)"_a}, {}},
      {65, "SetSerialNumber", {"Заводской номер (11 символов)"_a}, {}},
      {66, "GetSerialNumber", {}, {"Заводской номер"_a}},
      {67, "SetFiscalNumber", {"Фискальный номер (10 символов)"_a}, {}},
      {68, "GetFiscalNumber", {}, {"Фискальный номер (10 символов)"_a}},
      {69,
       "SetTaxIdNumber",
       {"Идентификационный номер - IД (12 символов)"_a, "Налоговый номер - ПН (12 символов)"_a},
       {}},
      {70,
       "GetTaxIdNumber",
       {},
       {"Идентификационный номер - IД (12 символов)"_a, "Налоговый номер - ПН (12 символов)"_a}},
      {71, "SetTaxes", {"Номер налога"_a, "Маска"_a, "Значение налога"_a, "Наименование (19 символов)"_a}, {}},
      {72, "GetTaxes", {"Номер налога"_a}, {"Маска"_a, "Значение налога"_a, "Наименование"_a}},
      {96, "OpenNonFiscalReceipt", {}, {}},
      {97, "PrintText", {"Текст (до 30 символов)"_a}, {}},
      {98, "CloseNonFiscalReceipt", {}, {}},
      {99, "OpenFiscalReceipt", {"Номер оператора"_a, "Номер кассы"_a, "Чек возврата"_a}, {}},
      {100, "SellItem", {"Код товара"_a, "Количество"_a, "Цена"_a}, {"Результат операции"_a, "Сумма по чеку"_a}},
      {101, "CloseFiscalReceipt", {}, {}},
      {102, "MakeCopy", {"Количество копий (0 - 3)"_a}, {}},
  };
}

const std::vector<CommandText>& command_texts() {
  // Built at the first call and kept until the program ends, so the returned reference and
  // iterators into it stay valid.
  static const std::vector<CommandText> texts = make_command_texts();
  return texts;
}

// Slots beyond the command's counts keep what an earlier command left there.
void fill(ForForm& command, int code) {
  const auto& texts = command_texts();
  // The code must have a row, because the lines below use the result directly, with no branch for
  // a code not found. The handlers in this file pass only codes from the table; a new handler
  // needs its row first.
  const auto text = std::find_if(texts.begin(), texts.end(), [code](const CommandText& c) { return c.code == code; });
  command.code = text->code;
  command.name = text->name;
  // The counts tell a reader where the current command's texts end, so they must be set together
  // with the copies below.
  command.input_count = static_cast<int>(text->inputs.size());
  command.output_count = static_cast<int>(text->outputs.size());
  // The copy does not check the size of the target. After AddArticul with five prompts,
  // GetArticulIndex replaces slot 0 only; slots 1 to 4 still hold the old texts, and input_count,
  // now 1, excludes them.
  std::copy(text->inputs.begin(), text->inputs.end(), command.input_prompts.begin());
  std::copy(text->outputs.begin(), text->outputs.end(), command.output_labels.begin());
}

}  // namespace

// Does without the setForm4 call of the handlers below. Command ends up the same either way, since
// setForm4 only computes a number.
void TForm3::PrintEAN13Code1Click(TObject*) {
  fill(Command, 111);
}

// The pattern of the handlers that follow: fill comes first because setForm4 reads the
// output_count it sets. This command has two prompts and no outputs, so setForm4 gives -1, which
// is dropped.
void TForm3::SetDateTime1Click(TObject*) {
  fill(Command, 32);
  setForm4();
}

void TForm3::SetUserLogo1Click(TObject*) {
  fill(Command, 41);
  setForm4();
}

// The reverse of SetDateTime: no prompts and two output labels, so setForm4 gives 1.
void TForm3::GetDateTime1Click(TObject*) {
  fill(Command, 33);
  setForm4();
}

void TForm3::SetHesderFooter1Click(TObject*) {
  fill(Command, 34);
  setForm4();
}

void TForm3::GetHeaderFooter1Click(TObject*) {
  fill(Command, 35);
  setForm4();
}

// Fills five prompts and no outputs; GetArticulDataByIndex lists the same five kinds of data as
// outputs.
void TForm3::AddArticul1Click(TObject*) {
  fill(Command, 36);
  setForm4();
}

void TForm3::GetArticulIndex1Click(TObject*) {
  fill(Command, 37);
  setForm4();
}

// One prompt, the index, and five output labels, which makes setForm4 give 4, the highest value
// the table allows.
void TForm3::GetArticulDataByIndex1Click(TObject*) {
  fill(Command, 38);
  setForm4();
}

void TForm3::SetRegistratorParams1Click(TObject*) {
  fill(Command, 39);
  setForm4();
}

// Takes no input; its five labels repeat the prompts of SetRegistratorParams, so a change to one
// row usually belongs in the other too.
void TForm3::GetRegistratorParams1Click(TObject*) {
  fill(Command, 40);
  setForm4();
}

void TForm3::SetModePsw1Click(TObject*) {
  fill(Command, 43);
  setForm4();
}

void TForm3::ClearOpetratorPsw1Click(TObject*) {
  fill(Command, 44);
  setForm4();
}

void TForm3::SetPaymentParams1Click(TObject*) {
  fill(Command, 45);
  setForm4();
}

// The payment number, an input when setting, is still an input here; only the mask and the name
// move to the outputs.
void TForm3::GetPaymentParams1Click(TObject*) {
  fill(Command, 46);
  setForm4();
}

void TForm3::SetOperatorParams1Click(TObject*) {
  fill(Command, 47);
  setForm4();
}

void TForm3::GetOperatorParams1Click(TObject*) {
  fill(Command, 48);
  setForm4();
}

// Has the same single prompt as SetSerialNumber, so only the code, 64 against 65, and the name
// tell the two apart in Command.
void TForm3::Fiscalize1Click(TObject*) {
  fill(Command, 64);
  setForm4();
}

void TForm3::SetSerialNumber1Click(TObject*) {
  fill(Command, 65);
  setForm4();
}

void TForm3::GetSerialNumber1Click(TObject*) {
  fill(Command, 66);
  setForm4();
}

void TForm3::SetFiscalNumber1Click(TObject*) {
  fill(Command, 67);
  setForm4();
}

void TForm3::GetFiscalNumber1Click(TObject*) {
  fill(Command, 68);
  setForm4();
}

void TForm3::SetTaxIdNumber1Click(TObject*) {
  fill(Command, 69);
  setForm4();
}

void TForm3::GetTaxIdNumber1Click(TObject*) {
  fill(Command, 70);
  setForm4();
}

void TForm3::SetTaxes1Click(TObject*) {
  fill(Command, 71);
  setForm4();
}

void TForm3::GetTaxes1Click(TObject*) {
  fill(Command, 72);
  setForm4();
}

// Both lists are empty, so fill copies no text: code, name and the two zero counts change, and all
// prompts and labels of the previous command stay in their slots.
void TForm3::OpenNonFiscalReceipt1Click(TObject*) {
  fill(Command, 96);
  setForm4();
}

void TForm3::PrintText1Click(TObject*) {
  fill(Command, 97);
  setForm4();
}

void TForm3::CloseNonFiscalReceipt1Click(TObject*) {
  fill(Command, 98);
  setForm4();
}

void TForm3::OpenFiscalReceipt1Click(TObject*) {
  fill(Command, 99);
  setForm4();
}

// Among the commands with several prompts, the one that also has several outputs: three in and two
// out.
void TForm3::SellItem1Click(TObject*) {
  fill(Command, 100);
  setForm4();
}

void TForm3::CloseFiscalReceipt1Click(TObject*) {
  fill(Command, 101);
  setForm4();
}

void TForm3::MakeCopy1Click(TObject*) {
  fill(Command, 102);
  setForm4();
}

// Would open the command's input form; there is none.
int TForm3::setForm4() {
  // The index of the last output label, or -1 for a command without outputs: two labels give 1.
  // The callers here ignore it.
  return Command.output_count - 1;
}

// Would send the command of that code; the text is made and dropped.
void TForm3::DoIt(int code) {
  // IntToStr writes decimal, so the 0x20 of the first handler below becomes "32". Nothing is kept
  // in the form, so the handlers that call DoIt leave Command as it was.
  [[maybe_unused]] const AnsiString text = IntToStr(code);
}

// From here on the handlers pass a bare code and do not touch the table. Codes 0x20 to 0x29 are
// the decimal 32 to 41 of the rows above, so N21h1Click passes the number of GetDateTime.
void TForm3::N20h1Click(TObject*) {
  DoIt(0x20);
}
void TForm3::N21h1Click(TObject*) {
  DoIt(0x21);
}
void TForm3::N22h1Click(TObject*) {
  DoIt(0x22);
}
void TForm3::N23h1Click(TObject*) {
  DoIt(0x23);
}
void TForm3::N24h1Click(TObject*) {
  DoIt(0x24);
}
void TForm3::N25h1Click(TObject*) {
  DoIt(0x25);
}
void TForm3::N26h1Click(TObject*) {
  DoIt(0x26);
}
void TForm3::N27h1Click(TObject*) {
  DoIt(0x27);
}
void TForm3::N28h1Click(TObject*) {
  DoIt(0x28);
}
void TForm3::N29h1Click(TObject*) {
  DoIt(0x29);
}
// Continues at 0x2B: 0x2A has no handler, just as the table has no row 42.
void TForm3::N2Bh1Click(TObject*) {
  DoIt(0x2B);
}
void TForm3::N2Ch1Click(TObject*) {
  DoIt(0x2C);
}
void TForm3::N2Dh1Click(TObject*) {
  DoIt(0x2D);
}
void TForm3::N2Eh1Click(TObject*) {
  DoIt(0x2E);
}
void TForm3::N2Fh1Click(TObject*) {
  DoIt(0x2F);
}
void TForm3::N30h1Click(TObject*) {
  DoIt(0x30);
}
// 0x40 to 0x48 are 64 to 72, the rows from Fiscalize to GetTaxes.
void TForm3::N40h1Click(TObject*) {
  DoIt(0x40);
}
void TForm3::N41h1Click(TObject*) {
  DoIt(0x41);
}
void TForm3::N42h1Click(TObject*) {
  DoIt(0x42);
}
void TForm3::N43h1Click(TObject*) {
  DoIt(0x43);
}
void TForm3::N44h1Click(TObject*) {
  DoIt(0x44);
}
// Not to be confused with N45Click, the menu handler that opens the journal window; the h in the
// name marks a hexadecimal code. N20, N30 and N43 have such pairs as well.
void TForm3::N45h1Click(TObject*) {
  DoIt(0x45);
}
void TForm3::N46h1Click(TObject*) {
  DoIt(0x46);
}
void TForm3::N47h1Click(TObject*) {
  DoIt(0x47);
}
void TForm3::N48h1Click(TObject*) {
  DoIt(0x48);
}
// 0x60 to 0x66 are 96 to 102, the rows from OpenNonFiscalReceipt to MakeCopy.
void TForm3::N60h1Click(TObject*) {
  DoIt(0x60);
}
void TForm3::N61h1Click(TObject*) {
  DoIt(0x61);
}
void TForm3::N62h1Click(TObject*) {
  DoIt(0x62);
}
void TForm3::N63h1Click(TObject*) {
  DoIt(0x63);
}
void TForm3::N64h1Click(TObject*) {
  DoIt(0x64);
}
void TForm3::N65h1Click(TObject*) {
  DoIt(0x65);
}
void TForm3::N66h1Click(TObject*) {
  DoIt(0x66);
}
// 0x67 to 0x6E, decimal 103 to 110, have no row in the table. That does no harm with DoIt, which
// looks nothing up, but such a code must not be given to fill.
void TForm3::N67h1Click(TObject*) {
  DoIt(0x67);
}
void TForm3::N68h1Click(TObject*) {
  DoIt(0x68);
}
void TForm3::N69h1Click(TObject*) {
  DoIt(0x69);
}
void TForm3::N6Ah1Click(TObject*) {
  DoIt(0x6A);
}
void TForm3::N6Bh1Click(TObject*) {
  DoIt(0x6B);
}
void TForm3::N6Ch1Click(TObject*) {
  DoIt(0x6C);
}
void TForm3::N6Dh1Click(TObject*) {
  DoIt(0x6D);
}
void TForm3::N6Eh1Click(TObject*) {
  DoIt(0x6E);
}
// 0x6F is 111, the code of PrintEAN13Code and the last one here that has a row.
void TForm3::N6Fh1Click(TObject*) {
  DoIt(0x6F);
}
// The codes from 0xA0 to 0xA3 and the 0x80 group after them, which leaves out 0x81, have no rows
// either.
void TForm3::A0h1Click(TObject*) {
  DoIt(0xA0);
}
void TForm3::A1h1Click(TObject*) {
  DoIt(0xA1);
}
void TForm3::A2h1Click(TObject*) {
  DoIt(0xA2);
}
void TForm3::A3h1Click(TObject*) {
  DoIt(0xA3);
}
void TForm3::N80h1Click(TObject*) {
  DoIt(0x80);
}
void TForm3::N82h1Click(TObject*) {
  DoIt(0x82);
}
void TForm3::N83h1Click(TObject*) {
  DoIt(0x83);
}

// Checks one ini value and stays silent for 0 and 1; a missing key reads as 0 and passes too. A
// value such as 2 brings the message unless the priority level is "high". IniPath comes from
// FormActivate.
void TForm3::N30Click(TObject*) {
  const int extended_tax = static_cast<int>(GetPrivateProfileInt("Fiscal Printer", "ExtendedTax", 0, IniPath.c_str()));
  if (extended_tax == 0 || extended_tax == 1) return;
  // PriorityLevel is filled by Button3Click when it connects. Before that it is empty and so
  // differs from "high", which means the message is shown.
  if (PriorityLevel != "high") ShowMessage("Ошибка в ini-файле. Параметр ExtendedTax!"_a);
}

void TForm3::N31Click(TObject*) {
  const AnsiString title = "Тест команд"_a;
  // The extra byte copies the closing zero. CommandTestTitle has 300 bytes, so a replacement title
  // may take up at most 299.
  std::memcpy(CommandTestTitle, title.c_str(), title.size() + 1);
  DoIt1();
}

// The register model is never known here, so neither kind matches.
void TForm3::N43Click(TObject*) {
  const AnsiString model;
  [[maybe_unused]] const bool special =
      model.find("3141") != AnsiString::npos || model.find("CMP-10") != AnsiString::npos;
}

// These empty bodies give the handlers declared in the class a definition, so binding one links
// and does nothing. N30Click, N31Click and N43Click are absent from the run because they have
// bodies above.
void TForm3::N1Click(TObject*) {}
void TForm3::N3Click(TObject*) {}
void TForm3::N7Click(TObject*) {}
void TForm3::N8Click(TObject*) {}
void TForm3::N9Click(TObject*) {}
void TForm3::N10Click(TObject*) {}
void TForm3::N11Click(TObject*) {}
void TForm3::N12Click(TObject*) {}
void TForm3::N13Click(TObject*) {}
void TForm3::N14Click(TObject*) {}
void TForm3::N15Click(TObject*) {}
void TForm3::N16Click(TObject*) {}
void TForm3::N18Click(TObject*) {}
void TForm3::N19Click(TObject*) {}
void TForm3::N20Click(TObject*) {}
void TForm3::N21Click(TObject*) {}
void TForm3::N22Click(TObject*) {}
void TForm3::N23Click(TObject*) {}
void TForm3::N24Click(TObject*) {}
void TForm3::N25Click(TObject*) {}
void TForm3::N26Click(TObject*) {}
void TForm3::N27Click(TObject*) {}
void TForm3::N29Click(TObject*) {}
void TForm3::N32Click(TObject*) {}
void TForm3::N33Click(TObject*) {}
void TForm3::N34Click(TObject*) {}
void TForm3::N35Click(TObject*) {}
void TForm3::N36Click(TObject*) {}
void TForm3::N38Click(TObject*) {}
void TForm3::N40Click(TObject*) {}
void TForm3::N41Click(TObject*) {}
void TForm3::N42Click(TObject*) {}
void TForm3::Button4Click(TObject*) {}
void TForm3::FKP1011Click(TObject*) {}
void TForm3::IDDEV1Click(TObject*) {}
// Called by N31Click once the title is in place. Unlike DoIt it takes no code, so anything it
// needs has to come from the form's fields.
void TForm3::DoIt1() {}
