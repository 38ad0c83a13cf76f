// The Z-report layout: the day's totals by payment kind, cash movements, tax
// and turnover by tax group, receipt counts and the rates in force.
#include "app/JournalRender.h"
#include "platform/rtl/sysutils.h"

namespace {
const char zero_row[] = "                    0.00      0.00";
}  // namespace

void TJournalRender::z_report_layout(int d) {
  dat& document = Journal.dat_at(d);
  zvit& report = document.zvit_at(0);

  header_block(d);
  identity_lines(d);
  add("           Z-звіт N "_a + IntToStr(whole(report.get_NO())));
  add("              ЗАГАЛОМ"_a);

  if (report.get_has_z_m()) {
    add("  ------      Повернення    Продаж"_a);
    // Payment rows and their totals are summed as the register does, in single precision.
    float returns = 0;
    float sales = 0;
    for (int j = 0; j < report.get_z_m_count(); ++j) {
      vid_pay& row = report.z_m_at(j);
      const float a = static_cast<float>(row.get_SMO() * 0.01);
      const float b = static_cast<float>(row.get_SMI() * 0.01);
      returns += a;
      sales += b;
      const AnsiString line = PlaceInColumn("  " + row.get_NM(), fixed(a, 2, style_.precision), 4);
      add(PlaceInColumn(line, fixed(b, 2, style_.precision), 1));
    }
    const AnsiString line = PlaceInColumn("  ВСЬОГО           "_a, fixed(returns, 2, style_.precision), 4);
    add(PlaceInColumn(line, fixed(sales, 2, style_.precision), 1));
  }

  if (report.get_has_io()) {
    add("  ------         Видача     Внесок"_a);
    for (int j = 0; j < report.get_io_count(); ++j) {
      vid_rotate& row = report.io_at(j);
      const AnsiString line = PlaceInColumn("  " + row.get_NM(), z_amount(row.get_SMO()), 4);
      add(PlaceInColumn(line, z_amount(row.get_SMI()), 1));
      add(PlaceInColumn("  Готівка в касі"_a + AnsiString(21, ' '), z_amount(row.get_SMT()), 1));
    }
  }

  add("  ------        Податок       Обіг"_a);
  if (report.get_has_txs()) {
    for (int j = 0; j < report.get_txs_count(); ++j) {
      vid_tax& row = report.txs_at(j);
      const unsigned group = static_cast<unsigned>(StrToInt(row.get_TX()));
      // An excise row takes the group's letter; the VAT row below it moves to the next one.
      bool letter_shift = false;
      if (row.get_DTI() != 0) {
        const AnsiString line = PlaceInColumn("  ДОД. "_a + TaxLetter(group), z_amount(row.get_DTI()), 4);
        // The turnover less tax is taken in double: a float difference would lose the
        // hundredths of a large day's turnover.
        add(PlaceInColumn(line, z_amount(static_cast<double>(row.get_SMI()) - row.get_TXI()), 1));
        letter_shift = true;
      }
      const AnsiString line =
          PlaceInColumn("  ДОД. "_a + TaxLetter(letter_shift ? group + 1 : group), z_amount(row.get_TXI()), 4);
      add(PlaceInColumn(line, z_amount(row.get_SMI()), 1));
    }
  } else {
    add(zero_row);
  }

  const auto counts = [&](float (count_check::*field)() const) {
    if (!report.get_has_nc()) return AnsiString("0");
    AnsiString text;
    for (int j = 0; j < report.get_nc_count(); ++j) text += count((report.nc_at(j).*field)());
    return text;
  };
  add("  Чеків продажу "_a + counts(&count_check::get_NI));

  if (report.get_has_txs()) {
    for (int j = 0; j < report.get_txs_count(); ++j) {
      vid_tax& row = report.txs_at(j);
      const AnsiString letter = TaxLetter(static_cast<unsigned>(StrToInt(row.get_TX())));
      // The returns' tax, as the sales rows show the sales' tax.
      const AnsiString line = PlaceInColumn("  ВІД. "_a + letter, z_amount(row.get_TXO()), 4);
      add(PlaceInColumn(line, z_amount(row.get_SMO()), 1));
    }
  } else {
    add(zero_row);
  }
  add("  Чеків повернення "_a + counts(&count_check::get_NO));

  AnsiString since = "  Податок     від "_a;
  if (report.get_has_txs()) since = PlaceInColumn(since, FormatTimestamp(report.txs_at(0).get_TS(), 0), 1);
  add(since);

  if (report.get_has_txs()) {
    for (int j = 0; j < report.get_txs_count(); ++j) {
      vid_tax& row = report.txs_at(j);
      const unsigned group = static_cast<unsigned>(StrToInt(row.get_TX()));
      bool letter_shift = false;
      if (row.get_DTPR() != 0) {
        add(PlaceInColumn("    Акцизний збір (Вк2) "_a + TaxLetter(group) + " = ", rate(row.get_DTPR()) + "%", 1));
        letter_shift = true;
      }
      const AnsiString x = TaxLetter(letter_shift ? group + 1 : group);
      add(PlaceInColumn("            ПДВ_"_a + x + " (Вкл) "_a + x + " = ", rate(row.get_TXPR()) + "%", 1));
    }
  }

  add(PlaceInColumn(AnsiString(8, ' '), FormatTimestamp(document.ts_record().get_text(), 1), 1));
  add("         ФІСКАЛЬНИЙ ЧЕК"_a);
  add(dash_line());
  add(dash_line());
}
