/*
 * Runs whole XML journals through TJournalWalk and checks the records that come out. The fixture
 * loads text into a TXMLDocument and hands its root to WalkRoot, which enters element codes in
 * ParseState and stores values in Journal. Both keep their contents after a run, so tests that
 * need a clean start clear both. Documents are counted at their MAC, and an item line is counted
 * when a following element begins, so the sample documents carry a TS that finishes the last line.
 * The closing tests use a subclass that records a trace and stores fewer attributes.
 */
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "../platform/user_locale.h"
#include "app/JournalWalk.h"
#include "platform/rtl/exceptions.h"
#include "platform/xml/xmldoc.h"

namespace {

// A journal as the journal window assembles it: prolog, root, one line per
// document (UTF-8 here, Windows-1251 on the way in), end tag.
std::vector<AnsiString> journal_lines(const std::vector<std::string>& documents) {
  std::vector<AnsiString> lines = {R"(<?xml version="1.0" encoding="windows-1251"?>)", R"(<RQ V="1">)"};
  // The bytes have to match the encoding declared in the prolog, or Cyrillic text would be read
  // wrongly.
  for (const std::string& d : documents) lines.push_back(rtl::utf8_to_cp1251(d));
  lines.push_back("</RQ>");
  return lines;
}

// One receipt document around the given C content, closed by its MAC.
std::string receipt_doc(const std::string& lines, const std::string& c_attributes = R"(T="0")") {
  // The TS after </C> is needed: it finishes the last item line while this document is still the
  // current one, before the MAC moves the index on. A c_attributes argument replaces the default
  // T="0", which is why callers repeat T in theirs.
  return R"(<DAT DI="1" DT="0" FN="1" TN="T" V="1" ZN="2"><C )" + c_attributes + ">" + lines +
         R"(</C><TS>20170315103000</TS></DAT><MAC DI="1" NT="1">QUJD</MAC>)";
}
std::string z_doc(const std::string& lines, const std::string& no = "52") {
  return R"(<DAT DI="1" DT="0" FN="1" TN="T" V="1" ZN="2"><Z NO=")" + no + R"(">)" + lines +
         R"(</Z><TS>20170315200000</TS></DAT><MAC DI="1" NT="1">QUJD</MAC>)";
}

// GoogleTest builds a new fixture for each test, so doc and walk start empty there; between runs
// inside one test they keep their state.
class Walk : public ::testing::Test {
 public:
  // Parses and walks into walk, as the journal window does after clearing.
  void run(const std::vector<AnsiString>& lines) {
    // The document may still be active from an earlier run in the same test, so it is closed
    // before it gets new text.
    doc.SetActive(false);
    doc.SetXML(lines);
    doc.SetActive(true);
    walk.WalkRoot(doc.DocumentElement());
  }
  void run_docs(const std::vector<std::string>& documents) { run(journal_lines(documents)); }
  void run_file(const char* name) {
    doc.SetFileName(std::string(RONTAVEL_FIXTURES) + "/" + name);
    doc.SetActive(true);
    walk.WalkRoot(doc.DocumentElement());
  }
  // The three accessors below create what they do not find. Asking for the receipt of a Z-report
  // is therefore no error and gives an empty one.
  dat& document(int i) { return walk.Journal.dat_at(i); }
  check& receipt(int i = 0) { return document(i).check_at(0); }
  zvit& z_report(int i = 0) { return document(i).zvit_at(0); }

  TXMLDocument doc;
  TJournalWalk walk;
};

}  // namespace

TEST_F(Walk, SampleJournalReadsIntoItsFiveDocuments) {
  run_file("sample_journal.xml");
  rq& j = walk.Journal;
  ASSERT_EQ(j.get_current_index(), 5);
  // The code is not reset when the walk ends; it stays at the last element entered, here the final
  // MAC.
  EXPECT_EQ(walk.ParseState.get_current_code(), element_code::MAC);
  const bool kinds[] = {true, false, true, false, false};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(document(i).get_is_receipt(), kinds[i]) << i;
    EXPECT_EQ(document(i).get_DI(), 172.0f + i) << i;
    EXPECT_EQ(document(i).get_FN(), "3000123456");
    EXPECT_EQ(document(i).get_TN(), "ПН 123456789012"_a);
    EXPECT_EQ(document(i).get_ZN(), "400123456");
  }

  // The first receipt: 3 comments, 12 sales, a payment and the end with three tax entries.
  check& r = receipt(0);
  EXPECT_EQ(r.get_l_count(), 3);
  EXPECT_EQ(r.get_p_count(), 12);
  EXPECT_EQ(r.get_m_count(), 1);
  EXPECT_EQ(r.get_e_count(), 1);
  // 3 + 12 + 1 + 1 = 17 items, and positions start at 1, so the next free one is 18.
  EXPECT_EQ(r.get_next_position(), 18);
  EXPECT_EQ(r.item_count(), 17);
  EXPECT_EQ(r.e_record().get_tx_count(), 3);
  EXPECT_TRUE(r.e_record().get_has_tx());
  // Positions count from 1 across the whole receipt, while indexes count from 0 within their kind.
  // Position 8 is thus the fifth sale, P with index 8 - 4 = 4.
  for (int pos = 1; pos <= 17; ++pos) {
    const auto expected = pos <= 3    ? std::make_pair(item_kind::L, pos - 1)
                          : pos <= 15 ? std::make_pair(item_kind::P, pos - 4)
                          : pos == 16 ? std::make_pair(item_kind::M, 0)
                                      : std::make_pair(item_kind::E, 0);
    EXPECT_EQ(r.order_at(pos), expected) << pos;
  }
  EXPECT_EQ(r.get_T(), 0.0f);
  EXPECT_EQ(r.get_ON(), "");  // no ON attribute: nothing stored
  EXPECT_EQ(r.l_at(1).get_text(), "м. Київ, вул. Садова, 1"_a);
  EXPECT_EQ(r.p_at(8).get_NM(), "Ліки «Цитрамон»"_a);
  EXPECT_EQ(r.p_at(8).get_SM(), 2150.0f);
  EXPECT_EQ(r.p_at(8).get_TX(), "2");
  EXPECT_EQ(r.m_at(0).get_NM(), "ГОТІВКА"_a);
  EXPECT_EQ(r.e_record().get_NO(), 138.0f);
  EXPECT_EQ(r.e_record().get_SM(), 28344.0f);
  EXPECT_EQ(r.e_record().get_CS(), 1.0f);
  EXPECT_EQ(r.e_record().tx_at(1).get_TXPR(), 7.0f);
  EXPECT_EQ(r.e_record().tx_at(2).get_TX(), "3");
  EXPECT_EQ(document(0).ts_record().get_text(), "20170315103000");

  // The first Z-report: the M is read as Z_M; its document's receipt is untouched.
  zvit& z = z_report(1);
  EXPECT_EQ(z.get_NO(), 52.0f);
  EXPECT_EQ(z.get_io_count(), 1);
  EXPECT_EQ(z.get_z_m_count(), 1);
  EXPECT_EQ(z.get_nc_count(), 1);
  EXPECT_EQ(z.get_txs_count(), 3);
  EXPECT_TRUE(z.get_has_txs() && z.get_has_z_m() && z.get_has_io() && z.get_has_nc());
  EXPECT_EQ(z.z_m_at(0).get_SMI(), 28344.0f);
  EXPECT_EQ(z.io_at(0).get_SMT(), 33344.0f);
  EXPECT_EQ(z.nc_at(0).get_NI(), 1.0f);
  EXPECT_EQ(z.txs_at(0).get_TS(), "20170315");
  EXPECT_EQ(z.txs_at(1).get_TXI(), 474.0f);
  EXPECT_EQ(receipt(1).item_count(), 0);
  EXPECT_EQ(receipt(1).get_next_position(), 1);

  // The second receipt: its one tax entry on the end itself, paid on credit.
  check& credit = receipt(2);
  EXPECT_EQ(credit.item_count(), 11);
  EXPECT_FALSE(credit.e_record().get_has_tx());
  EXPECT_EQ(credit.e_record().get_TX(), "1");
  EXPECT_EQ(credit.e_record().get_TXSM(), 2000.0f);
  EXPECT_EQ(credit.m_at(0).get_NM(), "КРЕДИТ"_a);
  EXPECT_EQ(credit.m_at(0).get_RRN(), "000123456789");

  EXPECT_EQ(z_report(3).get_txs_count(), 1);
  EXPECT_FALSE(z_report(4).get_has_txs());
  EXPECT_FALSE(z_report(4).get_has_z_m());
  EXPECT_TRUE(z_report(4).get_has_nc());

  // The two receipts carry 138 and 139 and the three Z-reports 52 to 54; the two ranges are kept
  // apart.
  EXPECT_EQ(j.first_receipt_no.get(), 138);
  EXPECT_EQ(j.last_receipt_no.get(), 139);
  EXPECT_EQ(j.first_z_no.get(), 52);
  EXPECT_EQ(j.last_z_no.get(), 54);
}

TEST_F(Walk, JournalWithoutDocumentsReadsIntoNone) {
  run_file("empty_journal.xml");
  EXPECT_EQ(walk.Journal.get_current_index(), 0);
  // RQ's code equals the start value 0, so this shows that no other element was entered after the
  // root.
  EXPECT_EQ(walk.ParseState.get_current_code(), element_code::RQ);
}

TEST_F(Walk, LinesTakePositionsInDocumentOrder) {
  run_docs({receipt_doc(R"(<D N="1" SM="5" TR="1"></D><S N="2" SM="5"></S><P N="3" NM="x" SM="1"></P>)"),
            z_doc(R"(<IO SMT="1" T="0"></IO><M NM="a" T="0"></M><NC NI="1"></NC><TXS TX="1"></TXS>)"
                  R"(<TXS TX="2"></TXS><TXS TX="3"></TXS>)")});
  // D and S share an attribute table but not their storage: both hold index 0 of their own kind,
  // at positions 1 and 2.
  check& r = receipt(0);
  EXPECT_EQ(r.order_at(1), std::make_pair(item_kind::D, 0));
  EXPECT_EQ(r.order_at(2), std::make_pair(item_kind::S, 0));
  EXPECT_EQ(r.order_at(3), std::make_pair(item_kind::P, 0));
  EXPECT_EQ(r.get_next_position(), 4);
  EXPECT_EQ(r.d_at(0).get_TR(), 1.0f);
  zvit& z = z_report(1);
  EXPECT_EQ(z.get_io_count(), 1);
  EXPECT_EQ(z.get_z_m_count(), 1);
  EXPECT_EQ(z.z_m_at(0).get_NM(), "a");
  EXPECT_EQ(z.get_nc_count(), 1);
  EXPECT_EQ(z.get_txs_count(), 3);
  EXPECT_EQ(z.txs_at(2).get_TX(), "3");
  EXPECT_EQ(receipt(1).item_count(), 0);
  EXPECT_EQ(receipt(1).get_m_count(), 0);
}

TEST_F(Walk, DocumentsAreCountedByTheirMacs) {
  // A DAT without a MAC: the next DAT fills the same document.
  run_docs({R"(<DAT DI="7"><Z NO="1"></Z><TS>1</TS></DAT>)", z_doc("", "2")});
  EXPECT_EQ(walk.Journal.get_current_index(), 1);
  EXPECT_EQ(z_report(0).get_NO(), 2.0f);

  // Lower case "mac" counts nothing.
  walk.Journal.clear();
  // The code left by the last element would otherwise still be current when the next root is
  // entered. Names inserted into the tables survive this call.
  walk.ParseState.clear();
  run_docs({R"(<DAT DI="1"><Z NO="1"></Z></DAT><mac DI="1">QUJD</mac>)"});
  EXPECT_EQ(walk.Journal.get_current_index(), 0);

  // A line right before the MAC is finished in the next document's receipt.
  walk.Journal.clear();
  walk.ParseState.clear();
  run_docs({R"(<DAT DI="1"><C T="0"><P N="1" SM="1"></P></C></DAT><MAC DI="1">QUJD</MAC>)"});
  EXPECT_EQ(walk.Journal.get_current_index(), 1);
  // There is no TS here, so the line is still open when the MAC moves the index to 1. Its order
  // entry was written into document 0 as soon as N was read, but the count and the next position
  // follow when the line is finished, and by then they land in document 1.
  EXPECT_EQ(receipt(0).get_p_count(), 0);
  EXPECT_EQ(receipt(0).order_at(1), std::make_pair(item_kind::P, 0));
  EXPECT_EQ(receipt(1).get_p_count(), 1);
  EXPECT_EQ(receipt(1).get_next_position(), 2);
}

TEST_F(Walk, RootAndUnknownElements) {
  // The root's attributes are the journal's V whatever the root is called.
  EXPECT_NO_THROW(run({R"(<JOURNAL V="2"/>)"}));
  // ... so a non-numeric one fails, as V does.
  walk.Journal.clear();
  walk.ParseState.clear();
  EXPECT_THROW(run({R"(<X V="abc"/>)"}), EConvertError);

  // An unknown element reads as RQ: it finishes the line before it and is itself never counted.
  walk.Journal.clear();
  walk.ParseState.clear();
  run_docs({receipt_doc(R"(<P N="1" SM="1"></P><Q A="5"></Q><L N="2">x</L>)")});
  EXPECT_EQ(receipt(0).get_p_count(), 1);
  EXPECT_EQ(receipt(0).get_l_count(), 1);
  EXPECT_EQ(receipt(0).item_count(), 2);
  EXPECT_EQ(receipt(0).order_at(2), std::make_pair(item_kind::L, 0));

  walk.Journal.clear();
  walk.ParseState.clear();
  // The unknown Q has code 0, and its unlisted A gets index 0, which together mean the journal's
  // V. That is a number, so "5" passed above and "abc" fails.
  EXPECT_THROW(run_docs({receipt_doc(R"(<Q A="abc"></Q>)")}), EConvertError);
}

TEST_F(Walk, NamespaceDeclarationsAreAttributesOfTheirElement) {
  // "xmlns" is no DAT attribute: it reads as index 0, FN, in its place among the others.
  run_docs({R"(<DAT DI="1" FN="3000123456" xmlns="urn:journal"><Z NO="1"></Z><TS>1</TS></DAT><MAC DI="1">Q</MAC>)",
            R"(<DAT xmlns:q="urn:q" DI="2" FN="3000123456"><Z NO="2"></Z><TS>1</TS></DAT><MAC DI="2">Q</MAC>)"});
  // Attributes are stored in document order and the later write to index 0 wins: here xmlns
  // follows FN and replaces it, while in the second document xmlns:q comes first and FN replaces
  // it.
  EXPECT_EQ(document(0).get_FN(), "urn:journal");
  EXPECT_EQ(document(1).get_FN(), "3000123456");
  const typ_work::table& dat_table = *walk.ParseState.name_tables().attributes_of(element_code::DAT);
  EXPECT_EQ(dat_table.at("xmlns"), 0);
  EXPECT_EQ(dat_table.at("xmlns:q"), 0);

  // On a discount line it is TR, a number.
  walk.Journal.clear();
  walk.ParseState.clear();
  run_docs({receipt_doc(R"(<D N="1" SM="5" TR="1" xmlns:q="2"></D><D xmlns:q="2" N="2" SM="6" TR="1"></D>)")});
  // The same order rule on index 0 of a D: in the first line the 2 arrives after TR, in the second
  // TR="1" arrives last.
  EXPECT_EQ(receipt(0).d_at(0).get_TR(), 2.0f);
  EXPECT_EQ(receipt(0).d_at(1).get_TR(), 1.0f);
  EXPECT_EQ(receipt(0).get_next_position(), 3);

  // Where index 0 is a number, a namespace name fails the reading, and an empty one fails anywhere.
  walk.Journal.clear();
  walk.ParseState.clear();
  // Caught by hand, as EXPECT_THROW would not let the test check the message.
  try {
    run({R"(<RQ V="1" xmlns="urn:journal"></RQ>)"});
    ADD_FAILURE() << "no error";
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message, "'urn:journal' is not a valid floating point value");
  }
  walk.Journal.clear();
  walk.ParseState.clear();
  // FN takes text, yet an empty value still fails, and with a different exception from the one for
  // an unreadable number.
  EXPECT_THROW(run_docs({R"(<DAT xmlns="" FN="1"></DAT>)"}), EVariantTypeCastError);
}

TEST_F(Walk, TextOfLinesIsStoredUnderTheLinesIndex) {
  run_docs({receipt_doc(R"(<L N="1">перший</L><L N="2"></L><H HP="1" HT="BarBitLine" N="3">0123</H>)"
                        R"(<L N="4">  </L>)")});
  check& r = receipt(0);
  // The empty second L still takes index 1, so the blank text of the last L lands under 2. H has
  // indexes of its own and starts at 0, though it takes position 3 in the shared order.
  EXPECT_EQ(r.l_at(0).get_text(), "перший"_a);
  EXPECT_EQ(r.l_at(1).get_text(), "");
  EXPECT_EQ(r.h_at(0).get_text(), "0123");
  EXPECT_EQ(r.h_at(0).get_HT(), "BarBitLine");
  EXPECT_EQ(r.l_at(2).get_text(), "  ");
  EXPECT_EQ(r.order_at(3), std::make_pair(item_kind::H, 0));
  EXPECT_EQ(r.order_at(4), std::make_pair(item_kind::L, 2));
}

TEST_F(Walk, LineBreaksBetweenElementsChangeNothing) {
  // The breaks between these lines become text nodes between the elements. They must neither
  // finish a line nor be stored as a value, so the counts match those of a journal without breaks.
  run({R"(<?xml version="1.0" encoding="windows-1251"?>)", R"(<RQ V="1">)", R"(<DAT DI="1">)", R"(<C T="0">)",
       R"(<P N="1" SM="1"></P>)", R"(<P N="2" SM="2"></P>)", "</C>", "<TS>1</TS>", "</DAT>", R"(<MAC DI="1">Q</MAC>)",
       "</RQ>"});
  EXPECT_EQ(walk.Journal.get_current_index(), 1);
  EXPECT_EQ(receipt(0).get_p_count(), 2);
  EXPECT_EQ(receipt(0).get_next_position(), 3);
  EXPECT_EQ(receipt(0).p_at(1).get_SM(), 2.0f);
}

TEST_F(Walk, ValuesAndTheirConversions) {
  struct Case {
    const char* name;
    std::string document;
    // Receives the fixture as an argument because the lambdas below capture nothing; the loop
    // passes *this.
    std::function<void(Walk&)> check;
  };
  const Case cases[] = {
      {"P's N enters the order at the next position",
       receipt_doc(R"(<L N="1">a</L><L N="2">b</L><L N="3">c</L><P N="4" SM="1"></P>)"),
       [](Walk& w) { EXPECT_EQ(w.receipt(0).order_at(4), std::make_pair(item_kind::P, 0)); }},
      {"C's T marks a receipt", receipt_doc(""),
       [](Walk& w) {
         EXPECT_TRUE(w.document(0).get_is_receipt());
         EXPECT_EQ(w.receipt(0).get_T(), 0.0f);
       }},
      {"Z's NO marks a Z-report and widens its range", z_doc("", "52"),
       [](Walk& w) {
         EXPECT_FALSE(w.document(0).get_is_receipt());
         EXPECT_EQ(w.z_report(0).get_NO(), 52.0f);
         EXPECT_EQ(w.walk.Journal.first_z_no.get(), 52);
       }},
      {"E's NO widens the receipt range by its whole part", receipt_doc(R"(<E N="1" NO="12.7"></E>)"),
       [](Walk& w) {
         // The record keeps the fraction; the range takes 12, cutting 12.7 off instead of rounding
         // it.
         EXPECT_EQ(w.receipt(0).e_record().get_NO(), 12.7f);
         EXPECT_EQ(w.walk.Journal.first_receipt_no.get(), 12);
         EXPECT_EQ(w.walk.Journal.last_receipt_no.get(), 12);
       }},
      {"the ranges take the whole part of the number, not of its float",
       R"(<DAT DI="1"><C T="0"><E N="1" NO="16777217"></E></C><Z NO="12.99999999"></Z><TS>1</TS></DAT>)"
       R"(<MAC DI="1">Q</MAC>)",
       [](Walk& w) {
         // 16777217 is 2^24 + 1, the first whole number a 4-byte float cannot hold, so the record
         // has 16777216 while the range has the exact value. In the same way 12.99999999 becomes
         // 13 as a float, but its whole part is 12. Taking the range from the stored float would
         // break both.
         EXPECT_EQ(w.receipt(0).e_record().get_NO(), 16777216.0f);
         EXPECT_EQ(w.walk.Journal.last_receipt_no.get(), 16777217);
         EXPECT_EQ(w.z_report(0).get_NO(), 13.0f);
         EXPECT_EQ(w.walk.Journal.first_z_no.get(), 12);
       }},
      {"a huge E's NO stops at the int range", receipt_doc(R"(<E N="1" NO="1E12"></E>)"),
       [](Walk& w) { EXPECT_EQ(w.walk.Journal.last_receipt_no.get(), INT_MAX); }},
      {"an empty ON is the default operator", receipt_doc("", R"(ON="" T="0")"),
       [](Walk& w) { EXPECT_EQ(w.receipt(0).get_ON(), "Оператор1"_a); }},
      {"a named ON", receipt_doc("", R"(ON="Петренко" T="0")"),
       [](Walk& w) { EXPECT_EQ(w.receipt(0).get_ON(), "Петренко"_a); }},
      {"a CN that is no number is 0", receipt_doc("", R"(CN="abc" T="0")"),
       [](Walk& w) { EXPECT_EQ(w.receipt(0).get_CN(), 0); }},
      {"a CN", receipt_doc("", R"(CN="3" T="0")"), [](Walk& w) { EXPECT_EQ(w.receipt(0).get_CN(), 3); }},
      {"blanks around a number", receipt_doc(R"(<P N="1" SM=" 12 "></P>)"),
       [](Walk& w) { EXPECT_EQ(w.receipt(0).p_at(0).get_SM(), 12.0f); }},
      {"an exponent", receipt_doc(R"(<P N="1" SM="1E2"></P>)"),
       [](Walk& w) { EXPECT_EQ(w.receipt(0).p_at(0).get_SM(), 100.0f); }},
      {"NS keeps 16 bits", receipt_doc(R"(<E N="1" NS="70000"></E>)"),
       [](Walk& w) { EXPECT_EQ(w.receipt(0).e_record().get_NS(), 4464); }},
      {"NS 40000", receipt_doc(R"(<E N="1" NS="40000"></E>)"),
       [](Walk& w) { EXPECT_EQ(w.receipt(0).e_record().get_NS(), -25536); }},
      {"a TX goes to the receipt's E whatever encloses it", z_doc(R"(<TX TX="5" TXPR="20"></TX>)"),
       [](Walk& w) {
         // The document holds no E at all; the receipt and its end record are created just to take
         // this entry.
         EXPECT_TRUE(w.receipt(0).e_record().get_has_tx());
         EXPECT_EQ(w.receipt(0).e_record().tx_at(0).get_TX(), "5");
         EXPECT_EQ(w.receipt(0).e_record().tx_at(0).get_TXPR(), 20.0f);
       }},
      {"an M inside a Z is a payment form", z_doc(R"(<M NM="КАРТКА" SMI="5" SMO="1" T="1"></M>)"),
       [](Walk& w) {
         // SMI and SMO are names of the Z_M table, not of M's, so the values arrive here because
         // the code was switched to 18 after Z.
         EXPECT_EQ(w.z_report(0).z_m_at(0).get_NM(), "КАРТКА"_a);
         EXPECT_EQ(w.z_report(0).z_m_at(0).get_SMO(), 1.0f);
         EXPECT_EQ(w.receipt(0).get_m_count(), 0);
       }},
      {"an O's N is read with the point", receipt_doc(R"(<O N="1.5" SM="100"></O>)"),
       [](Walk& w) { EXPECT_EQ(w.receipt(0).o_at(0).get_SM(), 100.0f); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    walk.Journal.clear();
    walk.ParseState.clear();
    run_docs({c.document});
    c.check(*this);
  }

  walk.Journal.clear();
  walk.ParseState.clear();
  // Both C elements fill the one receipt of their document, so the second T replaces the first.
  run_docs({R"(<DAT DI="1"><C T="0"></C><C T="1" CN="2"></C><TS>1</TS></DAT><MAC DI="1">Q</MAC>)"});
  EXPECT_EQ(receipt(0).get_T(), 1.0f);
  EXPECT_EQ(receipt(0).get_CN(), 2);
}

TEST_F(Walk, ABadValueEndsTheWalkAndKeepsWhatCameBefore) {
  struct Case {
    const char* name;
    std::string document;
    bool variant_error;  // else a conversion error
  } cases[] = {
      {"a decimal comma", receipt_doc(R"(<P N="1" SM="1,5"></P>)"), false},
      {"an empty attribute", receipt_doc(R"(<P N="1" NM=""></P>)"), true},
      {"an empty CN", receipt_doc("", R"(CN="" T="0")"), true},
      {"an empty DAT text", R"(<DAT FN=""></DAT>)", true},
      {"an unused number is still converted", R"(<DAT DT="x"></DAT>)", false},
      {"a MAC's DI", R"(<DAT></DAT><MAC DI="x">Q</MAC>)", false},
      {"an NS that is no whole number", receipt_doc(R"(<E N="1" NS="1.5"></E>)"), false},
      {"an unlisted attribute is P's N", receipt_doc(R"(<P N="1" X="a"></P>)"), false},
      {"beyond the 4-byte float range", receipt_doc(R"(<P N="1" SM="1E39"></P>)"), false},
      {"a bad TXS value", z_doc(R"(<TXS TXI="x"></TXS>)"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    walk.Journal.clear();
    walk.ParseState.clear();
    // An empty value fails the cast of its variant; one that cannot be read as the wanted number
    // fails the conversion. A good document follows in both runs, and the walk must not reach it.
    if (c.variant_error)
      EXPECT_THROW(run_docs({c.document, receipt_doc("")}), EVariantTypeCastError);
    else
      EXPECT_THROW(run_docs({c.document, receipt_doc("")}), EConvertError);
    // The index moves when a MAC is entered, before its attributes are read, so a bad DI on the
    // MAC still leaves 1. The other cases fail ahead of their first MAC and leave 0.
    EXPECT_EQ(walk.Journal.get_current_index(), c.document.find("<MAC DI=\"x\"") != std::string::npos ? 1 : 0);
  }

  // What was stored before stays; the flags of a Z-report line are set before the value fails.
  walk.Journal.clear();
  walk.ParseState.clear();
  // Attributes are stored one by one: TX is kept, TXI throws, and SMI after it is not reached and
  // stays 0. The code also stays at TXS, so a caller must clear the state before walking again.
  EXPECT_THROW(run_docs({z_doc(R"(<TXS TX="1" TXI="x" SMI="5"></TXS>)")}), EConvertError);
  EXPECT_TRUE(z_report(0).get_has_txs());
  EXPECT_EQ(z_report(0).get_NO(), 52.0f);
  EXPECT_EQ(z_report(0).txs_at(0).get_TX(), "1");
  EXPECT_EQ(z_report(0).txs_at(0).get_SMI(), 0.0f);
  EXPECT_EQ(walk.ParseState.get_current_code(), element_code::TXS);

  walk.Journal.clear();
  walk.ParseState.clear();
  // The flag goes up with the entry's first attribute, so it is set although TXPR then fails.
  EXPECT_THROW(run_docs({receipt_doc(R"(<E N="1"><TX TX="1" TXPR="x"></TX></E>)")}), EConvertError);
  EXPECT_TRUE(receipt(0).e_record().get_has_tx());

  // A line whose N fails gets no order entry.
  walk.Journal.clear();
  walk.ParseState.clear();
  EXPECT_THROW(run_docs({receipt_doc(R"(<P N="x"></P>)")}), EConvertError);
  // The number is converted before the order is written, so position 1 still reads as the unset
  // pair.
  EXPECT_EQ(receipt(0).order_at(1), std::make_pair(0, 0));
}

TEST_F(Walk, PairsOutsideTheTableStoreNothing) {
  for (int code : {element_code::TXS, element_code::Z_M, element_code::IO, element_code::NC}) {
    walk.Journal.clear();
    walk.ParseState.clear();
    walk.ParseState.set_current_code(code);
    // StoreValue is called directly, without a document. Index 99 matches no row, so the text is
    // not converted and nothing throws, but the flag belonging to the element code is raised all
    // the same.
    walk.StoreValue(99, Variant(u"not a number"));
    zvit& z = z_report(0);
    EXPECT_TRUE(z.get_has_txs() || z.get_has_z_m() || z.get_has_io() || z.get_has_nc()) << code;
  }
  walk.ParseState.set_current_code(element_code::TX);
  // TX has indexes 0 to 6. An empty variant would fail a cast, so returning from this call shows
  // that the value was left unread.
  walk.StoreValue(7, Variant());
  EXPECT_TRUE(receipt(0).e_record().get_has_tx());
  walk.ParseState.set_current_code(element_code::MAC);
  walk.StoreValue(2, Variant(u"QUJD"));  // the MAC's text
  walk.ParseState.set_current_code(22);
  walk.StoreValue(0, Variant());
  walk.ParseState.set_current_code(element_code::H);
  walk.StoreValue(4, Variant());
}

TEST_F(Walk, DepositsReadTheUsersDecimalComma) {
  // Skips instead of failing on a machine where the Ukrainian locale cannot be set up.
  if (!test_support::use_user_locale("uk_UA.UTF-8", "uk_UA", "UTF-8")) GTEST_SKIP() << "no locale sources";
  run_docs({receipt_doc(R"(<I N="1,5" SM="100" T="2,5"></I>)")});
  EXPECT_EQ(receipt(0).order_at(1), std::make_pair(item_kind::I, 0));
  EXPECT_EQ(receipt(0).i_at(0).get_SM(), 100.0f);

  walk.Journal.clear();
  walk.ParseState.clear();
  run_docs({receipt_doc(R"(<I N="1.5" SM="100"></I>)")});  // the point still reads, as StrToFloat does
  EXPECT_EQ(receipt(0).get_i_count(), 1);

  walk.Journal.clear();
  walk.ParseState.clear();
  EXPECT_THROW(run_docs({receipt_doc(R"(<O N="1,5" SM="100"></O>)")}), EConvertError);
  EXPECT_THROW(run_docs({receipt_doc(R"(<I N="x" SM="100"></I>)")}), EVariantTypeCastError);
  EXPECT_THROW(run_docs({receipt_doc(R"(<I N="1" SM="1,5"></I>)")}), EConvertError);
  // Puts the C locale back so that tests running later do not see the decimal comma.
  test_support::use_c_locale();
}

namespace {
// The XML test window's walk: its trace and the rows its older store lacks.
struct TestWindowWalk : TJournalWalk {
  // The callback captures this, so a copy of the object would go on writing into the original's
  // trace. The base is also constructed before trace exists, so the callback may not run until
  // construction is complete.
  TestWindowWalk()
      : TJournalWalk(Options{[this](const WideString& s) { trace.push_back(rtl::utf16_to_cp1251(s)); }, false}) {}
  std::vector<AnsiString> trace;
};
}  // namespace

TEST(TestWindowWalkTest, TracesEveryNameAndText) {
  TXMLDocument doc;
  doc.SetXML({R"(<RQ V="1"><DAT DI="1"><TS>2014</TS></DAT><MAC DI="1">AB</MAC></RQ>)"});
  doc.SetActive(true);
  TestWindowWalk w;
  w.WalkRoot(doc.DocumentElement());
  // The order is the element's name, then its text if it has one, then its attributes, then its
  // child nodes. Attribute names appear twice and their values not at all, and a text node shows
  // up as "#text" after the text itself.
  const std::vector<AnsiString> expected = {"RQ",   "V",     "V",   "DAT", "DI", "DI", "TS",
                                            "2014", "#text", "MAC", "AB",  "DI", "DI", "#text"};
  EXPECT_EQ(w.trace, expected);
  EXPECT_EQ(w.Journal.get_current_index(), 1);

  // A line break between DAT and MAC adds one "#text" and changes nothing else.
  TXMLDocument broken;
  broken.SetXML({R"(<RQ V="1"><DAT DI="1"><TS>2014</TS></DAT>)", R"(<MAC DI="1">AB</MAC></RQ>)"});
  broken.SetActive(true);
  TestWindowWalk w2;
  w2.WalkRoot(broken.DocumentElement());
  std::vector<AnsiString> with_break = expected;
  // Entry 9 is "MAC", so the break's text node is expected between the end of TS and it.
  with_break.insert(with_break.begin() + 9, "#text");
  EXPECT_EQ(w2.trace, with_break);
  EXPECT_EQ(w2.Journal.get_current_index(), 1);
}

TEST(TestWindowWalkTest, LacksTheNewerRowsAndWalksOnAfterThem) {
  TXMLDocument doc;
  doc.SetXML(journal_lines(
      {receipt_doc(R"(<H HP="1" HT="BarBitLine" N="1">x</H><E N="2" NS="1.5"></E>)", R"(CN="abc" ON="Петренко" T="0")"),
       receipt_doc(R"(<E N="1" NS=""></E>)", R"(CN="" ON="" T="1")")}));
  doc.SetActive(true);
  TestWindowWalk w;
  w.WalkRoot(doc.DocumentElement());
  // The values chosen would stop the full walk: NS="1.5" fails its conversion and the empty CN, ON
  // and NS fail their cast. Here these attributes are passed over unread, so the fields keep their
  // start values and the second document is reached.
  check& r = w.Journal.dat_at(0).check_at(0);
  EXPECT_EQ(r.get_ON(), "");
  EXPECT_EQ(r.get_CN(), 0);
  EXPECT_EQ(r.h_at(0).get_HT(), "");
  EXPECT_EQ(r.h_at(0).get_text(), "x");
  EXPECT_EQ(r.e_record().get_NS(), 0);
  EXPECT_EQ(w.Journal.dat_at(1).check_at(0).get_T(), 1.0f);

  // It is never cleared: a second walk goes on after the first.
  w.WalkRoot(doc.DocumentElement());
  // Two documents from each walk; the second pass stored its pair under 2 and 3, behind the first.
  EXPECT_EQ(w.Journal.get_current_index(), 4);
  EXPECT_EQ(w.Journal.dat_at(3).check_at(0).get_T(), 1.0f);
}
