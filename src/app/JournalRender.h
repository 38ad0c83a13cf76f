// The journal renderer: turns the parsed documents of Journal into the lines
// of a printed till receipt, one block per receipt, service receipt or
// Z-report. The journal window and the XML test window both derive from it;
// the test window's older, narrower renderer differs only in what
// RenderStyle names.
#pragma once

#include <utility>
#include <vector>

#include "app/JournalWalk.h"
#include "model/journal.h"
#include "model/values.h"
#include "platform/rtl/strings.h"
#include "platform/rtl/text.h"

class TForm3;

// What differs between the journal window's renderer and the test window's.
struct RenderStyle {
  int pad_width = 38;                   // PlaceInColumn pads lines shorter than this with 35 blanks
  int right_column = 37;                // where place_type 1 ends a value
  unsigned last_tax_group = 10;         // TaxLetter: groups above read "Много параметров"
  int precision = 9;                    // significant digits of every number written
  int end_tax_precision = 9;            // of the E record's own tax fields and of payment amounts
  int sale_quantity_decimals = 3;       // of P quantities (CP quantities have none)
  bool full_journal = true;             // false: every document in index order, built-in header,
                                        // no selection, no service layout, no catch, no error.log
  bool cashier_from_check = true;       // operator name and CN; false: only "Каса" with E's CS
  bool honour_cancel = true;            // E.VD 1 replaces totals and drops the sale type line
  bool decode_service_info = true;      // H lines: HT and the base64-decoded text; false: text as stored
  bool excise_mark = false;             // "Д" behind the letter of P lines when E.TXAL is not 0
  bool discount_group_default = true;   // a D line without TX takes group 6; false: it fails
  int dashes_after_tx_children = 1;     // dash lines closing the tax lines of TX children
  int dashes_after_end_tax = 2;         // ... and those of the E record's own tax fields
  bool grouped_receipt_number = false;  // footer number grouped by thousands, 8 blanks before the date

  static RenderStyle journal_window() { return {}; }
  static RenderStyle test_window();
};

// The shop header lines as the main window holds them (Form3's
// UseHeaderFromConfig, HeaderLineCount and HeaderLines).
struct ShopHeader {
  bool UseHeaderFromConfig = false;
  std::vector<AnsiString> HeaderLines;  // the first HeaderLineCount lines

  static ShopHeader of(const TForm3& form);
};

class TJournalRender : public TJournalWalk {
 public:
  // The document_type: ComboBox1's item index of the journal window.
  static constexpr int z_reports = 0;
  static constexpr int receipts = 1;
  static constexpr int receipts_and_z_reports = 2;
  static constexpr int service_receipts = 3;

  explicit TJournalRender(RenderStyle style = RenderStyle::journal_window(), Options options = {})
      : TJournalWalk(std::move(options)), style_(style) {}

  // Appends the lines of the documents in Journal to `lines` (the caller
  // clears the list box first; ListBox2->Items). Journal window style: the
  // documents that `type` (ComboBox1's ItemIndex) selects, from the one
  // carrying FirstNumber over as many as FirstNumber..LastNumber span, in DI
  // order; a document that raises an Exception keeps the lines it added, its
  // message goes to error.log in the current directory and rendering goes on.
  // Test window style: every document in index order, the first Exception
  // ends the rendering and propagates; `type` and `header` are not read.
  void RenderJournal(TStrings& lines, int type, const ShopHeader& header);
  // Every kind of document, with the built-in header (the test window's call).
  void RenderJournal(TStrings& lines) { RenderJournal(lines, receipts_and_z_reports, ShopHeader{}); }

  // Rebuilds IndexToDi, DiToReceiptNo and DiToZNo from Journal.
  void BuildDocumentIndex();
  // The document index at which a requested receipt number (`type` not 0) or
  // Z-report number (`type` 0) is found: the first document carrying it, else
  // the last one before the first greater number, else the last one.
  int IndexOfNumber(int number, int type);

  // `line` padded and `value` placed so that it ends in the column that
  // place_type names (1 right edge, 2 rates, 3 footer number, 4 left amount
  // column; any other: padding only). A value that does not fit raises ERangeError.
  AnsiString PlaceInColumn(const AnsiString& line, const AnsiString& value, int place_type) const;
  AnsiString TaxLetter(unsigned int group) const;
  // YYYYMMDDhhmmss -> "DD.MM.YYYY  " and, when with_time is 1, "hh:mm".
  static AnsiString FormatTimestamp(const AnsiString& text, int with_time);
  static AnsiString dash_line();

  // Requested range of the current request (set by the request loop).
  int FirstNumber = 0;
  int LastNumber = 0;
  // Requested Z-report number -> request status (written by the request loop).
  sootv ZStatus;
  sootv IndexToDi;      // document index -> DI
  sootv DiToReceiptNo;  // DI -> receipt number
  sootv DiToZNo;        // DI -> Z-report number

  const RenderStyle& style() const { return style_; }

 protected:
  // Each adds the lines of document d to the list being rendered.
  void check_layout(int d);
  void service_check_layout(int d);
  void z_report_layout(int d);
  void header_block(int d);
  void identity_lines(int d);

 private:
  void add(const AnsiString& line);
  void render_document(int d, int type);
  void built_in_header();
  void desk_line(sale_end& end);
  void receipt_items(check& receipt, bool service);
  void receipt_totals(check& receipt, bool& cancelled);
  void tax_line(const AnsiString& group, float rate, float sum, int precision);
  void receipt_payments(check& receipt);
  void receipt_footer(dat& document, bool service);

  // Number texts of the records' floats, with the style's precision unless
  // one is given. Receipt amounts and quantities go through single precision
  // after scaling; z_amount keeps the full-precision product.
  AnsiString fixed(double value, int decimals, int precision) const;
  AnsiString amount(float value) const { return amount(value, style_.precision); }
  AnsiString amount(float value, int precision) const;
  AnsiString z_amount(double value) const;
  AnsiString rate(float value) const { return rate(value, style_.precision); }
  AnsiString rate(float value, int precision) const;
  AnsiString quantity(float value, int decimals) const;
  AnsiString count(float value) const;
  // The amount, a blank and the tax letter of a sale or surcharge line.
  AnsiString sale_value(float sum, const AnsiString& group) const;
  // Truncated toward zero, held to the int range (NaN reads 0).
  static int whole(float value);

  RenderStyle style_;
  TStrings* out_ = nullptr;
  const ShopHeader* header_ = nullptr;
};
