// The render frame: which documents are rendered, in which order and with
// which layout, and the pieces every layout shares.
#include "app/JournalRender.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <fstream>
#include <string>

#include "app/Unit1.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/sysutils.h"

RenderStyle RenderStyle::test_window() {
  RenderStyle style;
  // PlaceInColumn adds 35 blanks to lines shorter than 35, so every line reaches column 34 and a
  // value placed there cannot overrun its end.
  style.pad_width = 35;
  style.right_column = 34;
  style.last_tax_group = 5;
  style.precision = 8;
  style.end_tax_precision = 7;
  style.sale_quantity_decimals = 0;
  style.full_journal = false;
  style.cashier_from_check = false;
  style.honour_cancel = false;
  style.decode_service_info = false;
  style.excise_mark = true;
  style.discount_group_default = false;
  style.dashes_after_tx_children = 0;
  style.dashes_after_end_tax = 1;
  style.grouped_receipt_number = true;
  return style;
}

ShopHeader ShopHeader::of(const TForm3& form) {
  ShopHeader header;
  header.UseHeaderFromConfig = form.UseHeaderFromConfig;
  // The configured count is held between 0 and the number of stored lines, so the iterator below
  // stays inside HeaderLines even for a negative or too large count.
  const int count = std::clamp(form.HeaderLineCount, 0, static_cast<int>(form.HeaderLines.size()));
  header.HeaderLines.assign(form.HeaderLines.begin(), form.HeaderLines.begin() + count);
  return header;
}

namespace {

// Points the renderer at its output for one call and lets go of it however the call ends.
template <typename T>
class Borrow {
 public:
  // The slot does not own the value. The destructor resets it to null instead of restoring an
  // earlier pointer, so borrows of one slot must not nest.
  Borrow(T*& slot, T* value) : slot_(slot) { slot_ = value; }
  ~Borrow() { slot_ = nullptr; }
  Borrow(const Borrow&) = delete;
  Borrow& operator=(const Borrow&) = delete;

 private:
  T*& slot_;
};

// Only the last failure of a render is kept; nothing reads the file back, so a
// file that cannot be written costs the user nothing but the note.
void write_error_log(const AnsiString& message) {
  std::ofstream log("error.log", std::ios::binary | std::ios::trunc);
  log << message << "\r\n";
}

// Positions count from 1. A position past the end gives an empty string where substr alone would
// throw, and position 0 wraps to a huge value and is empty too.
AnsiString piece(const AnsiString& text, std::size_t position, std::size_t length) {
  return position - 1 < text.size() ? text.substr(position - 1, length) : AnsiString();
}

}  // namespace

void TJournalRender::RenderJournal(TStrings& lines, int type, const ShopHeader& header) {
  const Borrow<TStrings> out(out_, &lines);
  const Borrow<const ShopHeader> head(header_, &header);
  const int n = Journal.get_current_index();

  if (!style_.full_journal) {
    for (int d = 0; d < n; ++d) render_document(d, receipts_and_z_reports);
    return;
  }

  // Runs before the loop and outside its try, because the loop needs IndexToDi; an exception
  // raised while indexing therefore ends the whole rendering.
  BuildDocumentIndex();
  if (n < 1) {
    add("Запрашиваемые данные отсутствуют!"_a);
    return;
  }
  const int first_index = IndexOfNumber(FirstNumber, type);
  const int last_index = IndexOfNumber(LastNumber, type);

  const std::map<int, int> by_index = IndexToDi.get_map();
  std::vector<std::pair<int, int>> sorted_documents(by_index.begin(), by_index.end());
  // The map yields ascending document indices, and a stable sort keeps that order among documents
  // with the same DI.
  std::stable_sort(sorted_documents.begin(), sorted_documents.end(), second_less());

  auto cursor = std::find_if(sorted_documents.begin(), sorted_documents.end(),
                             [&](const std::pair<int, int>& entry) { return entry.first == first_index; });
  // k only counts. Both bounds are journal indices, but the cursor advances in DI order: bounds 2
  // and 4 render up to three documents, starting with document 2 and going on with its successors
  // by DI. A last index below the first renders nothing.
  for (int k = first_index; k <= last_index && cursor != sorted_documents.end(); ++k, ++cursor) {
    try {
      render_document(cursor->first, type);
    } catch (const Exception& e) {
      write_error_log(e.Message);
    }
  }
}

// Kinds that the type does not select add no lines. A receipt with T 2 gets the full layout under
// the two receipt types and the short one only under service_receipts.
void TJournalRender::render_document(int d, int type) {
  dat& document = Journal.dat_at(d);
  if (document.get_is_receipt()) {
    if (type == receipts || type == receipts_and_z_reports)
      check_layout(d);
    else if (type == service_receipts && document.check_at(0).get_T() == 2.0f)
      service_check_layout(d);
  } else if (type == z_reports || type == receipts_and_z_reports) {
    z_report_layout(d);
  }
}

void TJournalRender::BuildDocumentIndex() {
  const int n = Journal.get_current_index();
  IndexToDi.clear();
  for (int i = 0; i < n; ++i) IndexToDi.add(i, whole(Journal.dat_at(i).get_DI()));

  const std::map<int, int> by_index = IndexToDi.get_map();
  std::vector<std::pair<int, int>> sorted(by_index.begin(), by_index.end());
  std::stable_sort(sorted.begin(), sorted.end(), second_less());

  DiToReceiptNo.clear();
  DiToZNo.clear();
  // Going through the documents by DI rather than by index, each one's number is filed under its
  // DI in the map of its own kind.
  for (const auto& [i, di] : sorted) {
    dat& document = Journal.dat_at(i);
    if (document.get_is_receipt())
      DiToReceiptNo.add(di, whole(document.check_at(0).e_record().get_NO()));
    else
      DiToZNo.add(di, whole(document.zvit_at(0).get_NO()));
  }
}

// Scans in journal order and relies on ascending numbers. With 5, 7 and 9 stored, 7 gives index 1,
// 8 also gives 1 because 9 is the first greater one, 4 gives 0 and 12 gives 2. Documents of the
// other kind count as 0, so they are passed over for a positive number. An empty journal also
// gives 0, so the caller checks for that itself.
int TJournalRender::IndexOfNumber(int number, int type) {
  const int n = Journal.get_current_index();
  int result = 0;
  for (int i = 0; i < n; ++i) {
    dat& document = Journal.dat_at(i);
    // A document of the other kind carries no number of this kind.
    int carried = 0;
    if (type != z_reports && document.get_is_receipt())
      carried = whole(document.check_at(0).e_record().get_NO());
    else if (type == z_reports && !document.get_is_receipt())
      carried = whole(document.zvit_at(0).get_NO());

    if (carried == number) return i;
    if (carried > number) return i == 0 ? 0 : i - 1;
    result = i;
  }
  return result;
}

void TJournalRender::add(const AnsiString& line) {
  out_->Add(line);
}

void TJournalRender::built_in_header() {
  add("          ДП \"Компанія ORVANT\""_a);
  add("                м.Київ"_a);
}

void TJournalRender::header_block(int /*d*/) {
  // The built-in lines also serve the test window style and a render without a header.
  if (!style_.full_journal || header_ == nullptr || !header_->UseHeaderFromConfig) {
    built_in_header();
    return;
  }
  for (const AnsiString& line : header_->HeaderLines) {
    const int length = static_cast<int>(std::min<std::size_t>(line.size(), INT_MAX));
    if (length < 2) continue;  // the default lines "-" vanish this way
    // Centres within 38 columns: 20 characters get 9 blanks in front, while 37 or more are added
    // unchanged.
    const int pad = (38 - length) / 2;
    add(pad <= 0 ? line : AnsiString(static_cast<std::size_t>(pad), ' ') + line);
  }
}

void TJournalRender::identity_lines(int d) {
  add(AnsiString(11, ' ') + Journal.dat_at(d).get_TN());
  const AnsiString zn = Journal.dat_at(d).get_ZN();
  add("     ЗН "_a + zn + "  ФН "_a + Journal.dat_at(0).get_FN());
}

AnsiString TJournalRender::dash_line() {
  return "  " + AnsiString(38, '-');
}

AnsiString TJournalRender::PlaceInColumn(const AnsiString& line, const AnsiString& value, int place_type) const {
  AnsiString result = line;
  // Always adds 35 blanks instead of filling up to a width, so 11 characters become 46. With right
  // column 37 the line must bring at least two characters of its own.
  if (result.size() < static_cast<std::size_t>(style_.pad_width)) result.append(35, ' ');
  long long end = 0;
  switch (place_type) {
    case 1:
      end = style_.right_column;
      break;
    case 2:
      end = 30;
      break;
    case 3:
      end = 11;
      break;
    case 4:
      end = 24;
      break;
    default:
      return result;
  }
  // An empty value leaves the padded line as it is and skips the range checks.
  if (value.empty()) return result;
  // Columns count from 1: five characters ending in column 37 start in column 33.
  const long long first = end - static_cast<long long>(value.size()) + 1;
  if (first < 1) throw ERangeError("String index out of range (" + std::to_string(first) + ")");
  if (end > static_cast<long long>(result.size()))
    throw ERangeError("String index out of range (" + std::to_string(end) + ")");
  // Overwrites as many characters as the value has, so the length stays the same and any text
  // already in those columns is replaced.
  result.replace(static_cast<std::size_t>(first - 1), value.size(), value);
  return result;
}

AnsiString TJournalRender::TaxLetter(unsigned int group) const {
  static const AnsiString letters[] = {" ", "A", "Б"_a, "В"_a, "Г"_a, "Д"_a, "Є"_a, "Ж"_a, "И"_a, "Ї"_a, "*"};
  // Both limits matter: the style may allow fewer groups than the table holds, and the table size
  // guards the access. Callers cast from int, so a negative group arrives as a huge number and
  // gets the fallback text.
  if (group <= style_.last_tax_group && group < std::size(letters)) return letters[group];
  return "Много параметров"_a;
}

AnsiString TJournalRender::FormatTimestamp(const AnsiString& text, int with_time) {
  // Missing parts come out empty instead of failing: an empty text with the time gives "..  :".
  AnsiString result = piece(text, 7, 2) + "." + piece(text, 5, 2) + "." + piece(text, 1, 4) + "  ";
  if (with_time == 1) result += piece(text, 9, 2) + ":" + piece(text, 11, 2);
  return result;
}

AnsiString TJournalRender::fixed(double value, int decimals, int precision) const {
  return FloatToStrF(value, ffFixed, precision, decimals);
}

AnsiString TJournalRender::amount(float value, int precision) const {
  // Scales hundredths to units, so 1250 is written as 12.5 with two decimals.
  return fixed(static_cast<float>(value * 0.01), 2, precision);
}

AnsiString TJournalRender::z_amount(double value) const {
  return fixed(value * 0.01, 2, style_.precision);
}

AnsiString TJournalRender::rate(float value, int precision) const {
  return fixed(value, 2, precision);
}

AnsiString TJournalRender::quantity(float value, int decimals) const {
  // Scales thousandths to units, so 1500 is written as 1.5 with the given decimals.
  return fixed(static_cast<float>(value * 0.001), decimals, style_.precision);
}

AnsiString TJournalRender::count(float value) const {
  return fixed(value, 0, style_.precision);
}

AnsiString TJournalRender::sale_value(float sum, const AnsiString& group) const {
  return amount(sum) + " " + TaxLetter(static_cast<unsigned>(StrToInt(group)));
}

int TJournalRender::whole(float value) {
  if (std::isnan(value)) return 0;
  const double t = std::trunc(static_cast<double>(value));
  // Converting a floating value outside the int range is undefined in C++, so the limits are
  // tested first, in double, which holds both of them exactly.
  if (t >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (t <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(t);
}
