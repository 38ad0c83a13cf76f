// The receipt layouts: sale, return and service receipts as the register
// prints them, and the shorter service receipt of the deposit/withdrawal view.
#include <string>

#include "app/JournalRender.h"
#include "link/codepage.h"
#include "model/tables.h"
#include "platform/rtl/sysutils.h"

namespace {

// Shown as stored; every other HT carries its text in base64.
bool is_bar_bit_line(const AnsiString& type) {
  return type == "BarBitLine";
}

AnsiString decoded_text(const AnsiString& text) {
  // Decoded bytes can contain a NUL; the text is cut at the first one so that none reaches the
  // output line.
  std::string bytes = base64_decode(text);
  const auto nul = bytes.find('\0');
  if (nul != std::string::npos) bytes.resize(nul);
  return bytes;
}

}  // namespace

// Goes through the receipt in separate passes: items, then totals, then payments, then the footer.
// That fixes the printed order whatever order the records have in the receipt.
void TJournalRender::check_layout(int d) {
  dat& document = Journal.dat_at(d);
  check& receipt = document.check_at(0);

  header_block(d);
  identity_lines(d);
  if (style_.cashier_from_check) {
    int desk = receipt.get_CN();
    // Desk numbers above 99 are printed as 01; below 10, the label supplies the leading zero.
    if (desk > 99) desk = 1;
    add(AnsiString(9, ' ') + receipt.get_ON() + (desk < 10 ? " Каса0"_a : " Каса"_a) + IntToStr(desk));
  } else {
    desk_line(receipt.e_record());
  }
  add(dash_line());
  if (receipt.get_T() == 1.0f) {
    add("               ПОВЕРНЕННЯ"_a);
    add(dash_line());
  }

  receipt_items(receipt, false);
  bool cancelled = false;
  receipt_totals(receipt, cancelled);
  receipt_payments(receipt);
  receipt_footer(document, false);

  switch (whole(receipt.get_T())) {
    case 0:
      // Depends on receipt_totals having run, since it sets the flag. Cancelling drops only this
      // closing line, not those of the other receipt types.
      if (!cancelled) add("         ФІСКАЛЬНИЙ ЧЕК"_a);
      break;
    case 1:
      add("         ВИДАТКОВИЙ ЧЕК"_a);
      break;
    case 2:
      add("         СЛУЖБОВИЙ ЧЕК"_a);
      break;
    default:
      break;
  }
  add(dash_line());
  add(dash_line());
}

// The short layout has neither totals nor payments, and it takes the built-in header even when the
// shop has configured its own.
void TJournalRender::service_check_layout(int d) {
  dat& document = Journal.dat_at(d);
  check& receipt = document.check_at(0);

  built_in_header();
  identity_lines(d);
  desk_line(receipt.e_record());
  add(dash_line());
  receipt_items(receipt, true);
  receipt_footer(document, true);
  add("         СЛУЖБОВИЙ ЧЕК"_a);
  add(dash_line());
  add(dash_line());
}

void TJournalRender::desk_line(sale_end& end) {
  const int desk = whole(end.get_CS());
  add((desk < 10 ? "            Каса0"_a : "            Каса"_a) + IntToStr(desk));
}

// Prints the item lines in receipt order. order_at takes positions from 1 and returns the kind
// together with the index inside that kind's own list, which is what the accessors expect.
void TJournalRender::receipt_items(check& receipt, bool service) {
  const int quantity_decimals = service ? 0 : style_.sale_quantity_decimals;
  const bool excise = style_.excise_mark && receipt.e_record().get_TXAL() != 0;
  const auto place = [this](const AnsiString& line, const AnsiString& value) { return PlaceInColumn(line, value, 1); };
  // Long names run over lines of 34 characters; the rest stays for the caller.
  // An offset walks the name: erasing each piece from the front would move the
  // whole rest every time, quadratic in the name's length.
  const auto name_pieces = [this](const AnsiString& name) {
    std::size_t from = 0;
    // A name of 80 characters adds two lines of 34 and returns the last 12; one of exactly 34 is
    // returned whole. The offset never passes the end, so the unsigned subtraction cannot wrap.
    for (; name.size() - from > 34; from += 34) add("  " + name.substr(from, 34));
    return name.substr(from);
  };

  const int items = receipt.item_count();
  for (int p = 1; p <= items; ++p) {
    const auto [kind, i] = receipt.order_at(p);
    switch (kind) {
      case item_kind::P: {
        sale& line = receipt.p_at(i);
        const AnsiString rest = name_pieces(line.get_NM());
        // Evaluated only when the amount line is built, after the name pieces are added, so a
        // group that is not a number fails with those lines already in the output. The excise mark
        // is part of the right-aligned value and so pushes the amount to the left.
        const auto value = [&] { return sale_value(line.get_SM(), line.get_TX()) + (excise ? "Д"_a : ""); };
        if (line.get_Q() == 0) {
          add("  " + place(rest + AnsiString(7, ' '), value()));
        } else {
          add("  " + rest);
          // A quantity of 1500 and a price of 1250 with three decimals read "1.500. X 12.50 =".
          const AnsiString text = quantity(line.get_Q(), quantity_decimals) + ". X " + amount(line.get_PRC()) + " =";
          add("  " + place(text, value()));
        }
        break;
      }
      case item_kind::CP: {
        sale& line = receipt.cp_at(i);
        // Unlike P lines, these names are not broken into pieces, and the lines carry no excise
        // mark.
        if (line.get_Q() == 0) {
          add("  " + place(line.get_NM() + AnsiString(7, ' '), sale_value(line.get_SM(), line.get_TX())));
        } else {
          add("  " + line.get_NM());
          const AnsiString text = quantity(line.get_Q(), 0) + ". X " + amount(line.get_PRC()) + " =";
          add("  " + place(text, sale_value(line.get_SM(), line.get_TX())));
        }
        break;
      }
      case item_kind::D: {
        sale_up_down& line = receipt.d_at(i);
        AnsiString text = "  Знижка -"_a + rate(line.get_PR());
        // The rate is shown only when TY is 1; otherwise the text is replaced by the bare label.
        // The surcharge below keeps its rate in either case and drops just the percent sign.
        if (whole(line.get_TY()) == 1)
          text += "%";
        else
          text = "  Знижка "_a;
        switch (whole(line.get_TR())) {
          case 1:
            text += " на Суму"_a;
            break;
          case 2:
            text += " на Податок"_a;
            break;
          default:
            break;
        }
        // Without a TX the default group 6 gives the letter "Є". With the default switched off,
        // the empty text goes to StrToInt and the line fails.
        const unsigned group = line.get_TX().empty() && style_.discount_group_default
                                   ? 6u
                                   : static_cast<unsigned>(StrToInt(line.get_TX()));
        add("  " + place(text, "-" + amount(line.get_SM()) + " " + TaxLetter(group)));
        break;
      }
      case item_kind::S: {
        sale_up_down& line = receipt.s_at(i);
        AnsiString text = "  Надбавка "_a + rate(line.get_PR());
        if (whole(line.get_TY()) == 1) text += "%";
        add("  " + place(text, sale_value(line.get_SM(), line.get_TX())));
        break;
      }
      case item_kind::I:
        // Placed without two further blanks in front, so in the journal style the amount ends in
        // column 37, while sale amounts end in column 39.
        add(place("  Внесок"_a, amount(receipt.i_at(i).get_SM())));
        break;
      case item_kind::O:
        add(place("  Видача"_a, "-" + amount(receipt.o_at(i).get_SM())));
        break;
      case item_kind::L:
        add("  " + receipt.l_at(i).get_text());
        break;
      case item_kind::H: {
        sale_serv_info& line = receipt.h_at(i);
        // The service layout prints the stored text even where the style asks for decoding.
        if (service || !style_.decode_service_info) {
          add("  " + line.get_text());
        } else {
          const AnsiString& type = line.get_HT();
          add("  " + type + " " + (is_bar_bit_line(type) ? line.get_text() : decoded_text(line.get_text())));
        }
        break;
      }
      default:
        break;  // empty positions, payments, void and end come in later passes
    }
  }
}

void TJournalRender::tax_line(const AnsiString& group, float rate_value, float sum, int precision) {
  const AnsiString letter = TaxLetter(static_cast<unsigned>(StrToInt(group)));
  AnsiString line = "       ПДВ_"_a + letter + " " + letter + " = ";
  // The rate goes in first and the sum second, on the same line. The eight blanks after the
  // percent sign hold it in column 22 whatever the rate's width: "20.00%" fills columns 17 to 22
  // and the blanks run to column 30.
  line = PlaceInColumn(line, rate(rate_value, precision) + "%        ", 2);
  add(PlaceInColumn(line, amount(sum, precision), 1));
}

void TJournalRender::receipt_totals(check& receipt, bool& cancelled) {
  const int items = receipt.item_count();
  for (int p = 1; p <= items; ++p) {
    if (receipt.order_at(p).first != item_kind::E) continue;
    sale_end& end = receipt.e_record();
    // Tested before the receipt type, so a cancelled service receipt still gets this line. The
    // continue skips the sum and the taxes.
    if (style_.honour_cancel && end.get_VD() == 1.0f) {
      cancelled = true;
      add("       * ЧЕК АНУЛЬОВАНО *"_a);
      continue;
    }
    if (receipt.get_T() == 2.0f) continue;  // a service receipt has no totals

    add(dash_line());
    add(PlaceInColumn("  Сума"_a + AnsiString(15, ' '), amount(end.get_SM()), 1));
    int dashes = 0;
    // TX children take precedence over the record's own tax fields, which are then not printed.
    if (end.get_has_tx()) {
      for (int j = 0; j < end.get_tx_count(); ++j) {
        tx& entry = end.tx_at(j);
        tax_line(entry.get_TX(), entry.get_TXPR(), entry.get_TXSM(), style_.precision);
      }
      dashes = style_.dashes_after_tx_children;
    } else if (end.get_TXAL() == 0) {
      tax_line(end.get_TX(), end.get_TXPR(), end.get_TXSM(), style_.end_tax_precision);
      dashes = style_.dashes_after_end_tax;
    } else {
      // When TXAL is not 0, the VAT line comes from DTPR and DTSM, because TXPR and TXSM then hold
      // the excise printed below it.
      tax_line(end.get_TX(), end.get_DTPR(), end.get_DTSM(), style_.end_tax_precision);
      AnsiString line =
          PlaceInColumn("  Акцз. збір Д = "_a, rate(end.get_TXPR(), style_.end_tax_precision) + "%        ", 2);
      add(PlaceInColumn(line, amount(end.get_TXSM(), style_.end_tax_precision), 1));
      dashes = style_.dashes_after_end_tax;
    }
    for (int k = 0; k < dashes; ++k) add(dash_line());
  }
}

// A pass of its own, so payments follow the totals even when an M record stands before the E
// record.
void TJournalRender::receipt_payments(check& receipt) {
  const int items = receipt.item_count();
  for (int p = 1; p <= items; ++p) {
    const auto [kind, i] = receipt.order_at(p);
    if (kind != item_kind::M) continue;
    sale_pay& pay = receipt.m_at(i);
    add(PlaceInColumn("  " + pay.get_NM() + AnsiString(6, ' '), amount(pay.get_SM(), style_.end_tax_precision), 1));
    // Recognised by the exact payment name; any other spelling prints no transaction number.
    if (pay.get_NM() == "КРЕДИТ"_a) {
      add("  Транзакція N"_a);
      add("  " + pay.get_RRN());
    }
    if (pay.get_RM() != 0) add(PlaceInColumn("  Решта"_a, "-" + amount(pay.get_RM()), 1));
  }
}

void TJournalRender::receipt_footer(dat& document, bool service) {
  const float number = document.check_at(0).e_record().get_NO();
  AnsiString text;
  if (service)
    text = FloatToStrF(number, ffFixed, 9, 0);
  else if (style_.grouped_receipt_number)
    text = FloatToStrF(number, ffNumber, style_.precision, 0);
  else
    text = FloatToStrF(number, ffGeneral, style_.precision, 0);
  // The number overwrites the right end of nine zeros in columns 3 to 11, so 42 reads 000000042.
  AnsiString line = PlaceInColumn("  " + AnsiString(9, '0'), text, 3);
  line += AnsiString(service || style_.grouped_receipt_number ? 8 : 1, ' ');
  // The line is already padded to 46 characters, so the blanks just added only lengthen its tail.
  // A full timestamp has 17 characters and fills columns 21 to 37, or 18 to 34 in the test window
  // style.
  add(PlaceInColumn(line, FormatTimestamp(document.ts_record().get_text(), 1), 1));
}
