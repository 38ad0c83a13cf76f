/*
 * Pins down the in-memory records that a journal is read into, and the small value types next to
 * them, without any XML. The tests build their objects directly, drive them through setters and
 * get-or-create accessors, and read the result back, so start values, defaults and copy rules are
 * fixed apart from the walk. Inside a test the order of calls matters, because later expectations
 * rest on what earlier calls left behind.
 */
#include <gtest/gtest.h>

#include "model/T.h"
#include "model/journal.h"
#include "model/values.h"
#include "platform/rtl/exceptions.h"

namespace {
struct Range {
  int first, last;
};
Range receipt_range(const rq& j) {
  return {j.first_receipt_no.get(), j.last_receipt_no.get()};
}
}  // namespace

TEST(Journal, NewAndClearedJournals) {
  rq j;
  EXPECT_EQ(j.get_current_index(), 0);
  EXPECT_EQ(j.first_receipt_no.get() + j.last_receipt_no.get() + j.first_z_no.get() + j.last_z_no.get(), 0);

  j.dat_at(2).set_FN("1");
  j.set_current_index(3);
  j.note_receipt_number(138);
  j.note_z_number(52);
  // Resets the index and drops the documents, but the number ranges stay: 138 and 52, noted before
  // the call, must survive it.
  j.clear();
  EXPECT_EQ(j.get_current_index(), 0);
  EXPECT_EQ(j.dat_at(2).get_FN(), "");  // the document is gone; a fresh one comes back
  EXPECT_EQ(j.first_receipt_no.get(), 138);
  EXPECT_EQ(j.last_z_no.get(), 52);
}

// A first of 0 counts as not set: the next number replaces it outright, and a last that is already
// non-zero then stays. From {138, 140}, noting 0 gives {0, 140} and 150 then gives {150, 140}, so
// first can end above last.
TEST(Journal, NotingNumbersWidensTheRange) {
  struct Case {
    const char* name;
    Range start;
    std::vector<int> notes;
    Range end;
  } cases[] = {
      {"three notes", {0, 0}, {138, 140, 137}, {137, 140}},
      {"one note", {0, 0}, {138}, {138, 138}},
      {"inside the range", {137, 140}, {139}, {137, 140}},
      {"zero becomes first", {138, 140}, {0}, {0, 140}},
      {"after a zero first any number replaces it", {138, 140}, {0, 150}, {150, 140}},
      {"first 0, last 200 stored by the window", {0, 200}, {300}, {300, 200}},
      {"negative numbers compare signed", {5, 9}, {-3}, {-3, 9}},
  };
  for (const Case& c : cases) {
    rq j;
    j.first_receipt_no.set(c.start.first);
    j.last_receipt_no.set(c.start.last);
    for (int n : c.notes) j.note_receipt_number(n);
    EXPECT_EQ(receipt_range(j).first, c.end.first) << c.name;
    EXPECT_EQ(receipt_range(j).last, c.end.last) << c.name;
    EXPECT_EQ(j.first_z_no.get(), 0) << c.name;
  }
  rq z;
  z.note_z_number(52);
  z.note_z_number(50);
  EXPECT_EQ(z.first_z_no.get(), 50);
  EXPECT_EQ(z.last_z_no.get(), 52);
  EXPECT_EQ(z.first_receipt_no.get(), 0);
}

TEST(Journal, GetOrCreateKeepsTheEntryAndCopiesShareNothing) {
  rq j;
  // The reference is held across later dat_at calls; the address comparison below shows that
  // asking again finds this same entry.
  dat& d = j.dat_at(5);
  EXPECT_TRUE(d.get_is_receipt());
  EXPECT_EQ(d.get_FN() + d.get_TN() + d.get_ZN(), "");
  d.set_TN("ПН 1"_a);
  EXPECT_EQ(&j.dat_at(5), &d);
  EXPECT_EQ(j.dat_at(5).get_TN(), "ПН 1"_a);

  // A Z-report's document asked for its check gets an empty one; the flag stays.
  d.zvit_at(0).set_NO(52);
  d.clear_is_receipt();
  EXPECT_EQ(d.check_at(0).item_count(), 0);
  EXPECT_FALSE(d.get_is_receipt());
  EXPECT_EQ(d.zvit_at(0).get_NO(), 52.0f);

  d.ts_record().set_text("20170315103000");
  const AnsiString copy = d.ts_record().get_text();
  d.ts_record().set_text("x");
  EXPECT_EQ(copy, "20170315103000");
  EXPECT_EQ(j.dat_at(5).ts_record().get_text(), "x");

  // Copies must be deep: writes into the twin's nested records may not show up in d.
  dat twin = d;
  twin.check_at(0).p_at(0).set_NM("Хліб"_a);
  twin.ts_record().set_text("y");
  EXPECT_EQ(d.check_at(0).p_at(0).get_NM(), "");
  EXPECT_EQ(d.ts_record().get_text(), "x");
}

TEST(Receipt, StartValuesAndAccessors) {
  check c;
  EXPECT_EQ(c.get_next_position(), 1);
  EXPECT_EQ(c.item_count(), 0);
  EXPECT_EQ(c.get_ON(), "");
  EXPECT_EQ(c.e_record().get_NO(), 0.0f);
  // The start value of TX depends on the record: "0" on e_record(), a single blank on a tx_at()
  // entry, and empty on d_at() and p_at() entries.
  EXPECT_EQ(c.e_record().get_TX(), "0");
  EXPECT_FALSE(c.e_record().get_has_tx());
  EXPECT_EQ(c.e_record().get_tx_count(), 0);
  EXPECT_EQ(c.e_record().tx_at(0).get_TX(), " ");
  EXPECT_EQ(c.d_at(0).get_TX(), "");
  const sale& p = c.p_at(2);
  EXPECT_EQ(p.get_NM() + p.get_TX(), "");
  EXPECT_EQ(p.get_SM() + p.get_Q() + p.get_PRC(), 0.0f);

  EXPECT_EQ(c.order_at(3), std::make_pair(0, 0));
  c.set_order(4, 1, 0);
  c.set_order(4, 5, 2);
  EXPECT_EQ(c.order_at(4), std::make_pair(5, 2));

  c.set_p_count(3);
  c.set_e_count(1);
  EXPECT_EQ(c.item_count(), 4);  // by the counters, not by the order's entries

  c.vd_record().set_N(7);
  c.e_record().set_has_tx();
  EXPECT_TRUE(c.e_record().get_has_tx());
  c.e_record().clear_has_tx();
  EXPECT_FALSE(c.e_record().get_has_tx());
}

// The cast wraps modulo 65536: 70000 - 65536 = 4464, while 40000 is above 32767 and becomes 40000
// - 65536 = -25536.
TEST(Receipt, NsKeepsSixteenBits) {
  sale_end e;
  e.set_NS(static_cast<std::int16_t>(70000));
  EXPECT_EQ(e.get_NS(), 4464);
  e.set_NS(static_cast<std::int16_t>(40000));
  EXPECT_EQ(e.get_NS(), -25536);
}

TEST(ZReport, StartValuesAndFlags) {
  zvit z;
  EXPECT_EQ(z.get_txs_count() + z.get_z_m_count() + z.get_io_count() + z.get_nc_count(), 0);
  EXPECT_FALSE(z.get_has_txs() || z.get_has_z_m() || z.get_has_io() || z.get_has_nc());
  // Asking for an entry creates it but neither counts nor flags it; whoever fills a line has to do
  // both as separate steps.
  z.nc_at(0).set_NI(3);
  EXPECT_EQ(z.get_nc_count(), 0);
  EXPECT_FALSE(z.get_has_nc());
  z.set_has_io();
  z.set_has_io();
  EXPECT_TRUE(z.get_has_io());
  const vid_tax& t = z.txs_at(1);
  EXPECT_EQ(t.get_TX() + t.get_TS(), "");
}

TEST(Values, TwoDigits) {
  const std::pair<int, const char*> cases[] = {{0, "00"}, {9, "09"}, {10, "10"}, {-1, "0-1"}, {100, "100"}};
  for (const auto& [n, text] : cases) EXPECT_EQ(date_e::two_digits(n), text) << n;
}

TEST(Values, DateParsingAndFormats) {
  date_e d;
  d.parse("31.12.17");
  EXPECT_EQ(d.param_text(), "31;12;17;");
  EXPECT_EQ(d.text(), "31.12.17");
  d.parse("99/99/99");  // no range test, separators not looked at
  EXPECT_EQ(d.text(), "99.99.99");

  d.parse("05.01.17");
  for (const char* bad : {"  .  .  ", "1.1.17", "05.01.", "", "05.xx.17"}) {
    EXPECT_THROW(d.parse(bad), EConvertError) << bad;
    EXPECT_EQ(d.param_text(), "05;01;17;") << bad;
  }
}

// The day is dropped before stepping back, so 31.05 cannot turn into a 31st of April. January
// wraps to month 12 of the year before, and year 00 wraps to 99.
TEST(Values, FirstOfPreviousMonth) {
  const std::pair<const char*, const char*> cases[] = {
      {"15.03.17", "01.02.17"}, {"10.01.17", "01.12.16"}, {"31.05.17", "01.04.17"}, {"10.01.00", "01.12.99"}};
  for (const auto& [date, first] : cases) {
    date_e d;
    d.parse(date);
    EXPECT_EQ(d.first_of_previous_month(), first) << date;
    EXPECT_EQ(d.text(), date);
  }
}

// The third character decides: with a ":" there, both parts must convert or the constructor
// throws; without it, the time stays 00;00; and no error is raised.
TEST(Values, TimeParsing) {
  EXPECT_EQ(time_e("09:05").param_text(), "09;05;");
  EXPECT_EQ(time_e("23:59").param_text(), "23;59;");
  EXPECT_THROW(time_e("  :  "), EConvertError);
  EXPECT_THROW(time_e("09:x5"), EConvertError);
  EXPECT_EQ(time_e("9:05").param_text(), "00;00;");  // ":" not third: nothing read
  EXPECT_EQ(time_e("").param_text(), "00;00;");
}

TEST(Values, Sootv) {
  sootv s;
  s.add(5, 1);
  s.add(5, 1);
  EXPECT_EQ(s.get_map(), (std::map<int, int>{{5, 1}}));
  EXPECT_EQ(s.get_count(), 2);
  EXPECT_TRUE(s.get_filled());
  s.clear();
  EXPECT_EQ(s.get_count(), 0);
  EXPECT_FALSE(s.get_filled());
  EXPECT_TRUE(s.get_map().empty());
  // Reading a missing key inserts it with 0, yet leaves the count and the filled flag alone. A
  // non-empty map therefore does not mean that add() was called.
  EXPECT_EQ(s.value_of(7), 0);
  EXPECT_EQ(s.get_map(), (std::map<int, int>{{7, 0}}));
  EXPECT_EQ(s.get_count(), 0);
  EXPECT_FALSE(s.get_filled());
}

// Compares the second members alone, so two pairs with equal seconds are equivalent whatever their
// first members are.
TEST(Values, SecondLess) {
  const second_less less;
  EXPECT_TRUE(less({3, 10}, {1, 20}));
  EXPECT_FALSE(less({1, 20}, {3, 10}));
  EXPECT_FALSE(less({1, 5}, {2, 5}));
  EXPECT_FALSE(less({2, 5}, {1, 5}));
}

TEST(TableDescriptor, CheckRange) {
  const t header(1, 1, 1, 1, 20, 2, 6, 1);
  EXPECT_EQ(header.get_rows(), 20);
  EXPECT_EQ(header.get_table_no(), 6);
  // Rows are numbered from 1 to 20 here: 0 and -1 fall below the table, 21 lies past it, and 3..2
  // is reversed.
  const std::tuple<int, int, bool> cases[] = {{1, 20, true}, {5, 5, true},   {0, 5, false},
                                              {3, 2, false}, {1, 21, false}, {-1, 20, false}};
  for (const auto& [first, last, ok] : cases) EXPECT_EQ(header.check_range(first, last), ok) << first << ".." << last;
  const t empty;
  EXPECT_FALSE(empty.check_range(1, 1));
  EXPECT_FALSE(empty.check_range(0, 0));
  EXPECT_EQ(empty.get_table_no(), 0);
}

TEST(TableDescriptor, ColumnTextsAreReplacedInOrderAndCopiedDeeply) {
  t header;
  header = t(1, 1, 1, 1, 20, 2, 6, 1);
  header.set_column_text(1, "1");
  header.set_column_text(0, "");
  header.set_column_text(1, "один"_a);
  // Three calls leave two texts, as column 1 was set twice, and column 0 comes first although it
  // was set later.
  const auto& texts = header.get_column_texts().get_texts();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts.begin()->first, 0);
  EXPECT_EQ(texts.at(1).get_text(), "один"_a);

  t copy = header;
  copy.set_column_text(1, "два"_a);
  EXPECT_EQ(header.get_column_texts().get_texts().at(1).get_text(), "один"_a);
  EXPECT_EQ(copy.get_rows(), 20);
}
