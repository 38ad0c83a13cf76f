/*
 * Checks the text lines that TJournalRender makes of a register's XML journal, in two styles: the
 * journal window's and the XML test window's. Helpers build small documents as strings; the
 * fixture wraps them in a journal, parses it, lets the renderer walk it and hands back the
 * rendered lines. The walk has to come before the rendering, which works from what the walk
 * collected. Each test runs in a temporary directory of its own, so error.log holds that test's
 * failures alone. Expected lines are mostly built by column, since the position of a value is part
 * of what is checked.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/JournalRender.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/strings.h"
#include "platform/rtl/sysutils.h"
#include "platform/xml/xmldoc.h"

namespace {

using Lines = std::vector<AnsiString>;

// n must not be negative: the cast would turn it into a huge length.
AnsiString sp(int n) {
  return AnsiString(static_cast<std::size_t>(n), ' ');
}

// A line of `length` blanks with each text starting at its 1-based column.
AnsiString row(int length, std::initializer_list<std::pair<int, AnsiString>> texts) {
  // Columns count from 1, so row(10, {{3, "ab"}}) is two blanks, ab and six blanks. The length
  // stays as given while the texts end inside it, and a text that overlaps an earlier one
  // overwrites it.
  AnsiString line = sp(length);
  for (const auto& [column, text] : texts) line.replace(static_cast<std::size_t>(column - 1), text.size(), text);
  return line;
}

const AnsiString dash = "  " + AnsiString(38, '-');
// The header a rendering gets when no configured one is asked for.
const Lines built_in = {"          ДП \"Компанія ORVANT\""_a, "                м.Київ"_a};
// Made from TN, ZN and FN, to which document() gives the same values every time, so the tests can
// share these two lines.
const Lines identity = {"           ПН 123456789012"_a, "     ЗН 400123456  ФН 3000123456"_a};

// The left list is a copy, so appending leaves constants such as built_in as they are.
Lines operator+(Lines a, const Lines& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// One document of a journal as the register sends it (UTF-8 here).
std::string document(int di, const std::string& body, const std::string& ts) {
  // DI is the key by which the journal window's style orders documents. The MAC element beside
  // each DAT takes no document index: three receipts in a row get the indexes 0, 1 and 2.
  return "<DAT DI=\"" + std::to_string(di) + R"(" DT="0" FN="3000123456" TN="ПН 123456789012" V="1" ZN="400123456">)" +
         body + "<TS>" + ts + "</TS></DAT><MAC DI=\"1\" NT=\"1\">QUJD</MAC>";
}
// The arguments go into the tags unescaped. The end argument holds the attributes of E, but it may
// also close that tag and add children, as long as it leaves off its last ">", which is supplied
// here.
std::string receipt(int di, const std::string& lines, const std::string& end, const std::string& c = R"(T="0")") {
  return document(di, "<C " + c + ">" + lines + "<E N=\"99\" " + end + "></E></C>", "20170315103000");
}
std::string receipt_no(int di, int no) {
  return receipt(di, "", "NO=\"" + std::to_string(no) + "\" SM=\"0\"");
}
std::string z_report(int di, const std::string& body, int no = 52) {
  return document(di, "<Z NO=\"" + std::to_string(no) + "\">" + body + "</Z>", "20170315200000");
}

// Holds one document and one renderer per test. What a walk collected stays in the renderer, so a
// test that loads again with the same numbers clears Journal and ParseState in between. The
// current directory belongs to the whole process, so two such tests cannot run side by side in
// threads.
class Render : public ::testing::Test {
 protected:
  explicit Render(RenderStyle style = RenderStyle::journal_window()) : renderer(style) {}

  void SetUp() override {
    // error.log goes to the current directory: give each test a fresh one.
    char dir_template[] = "/tmp/render_test_XXXXXX";
    // mkdtemp writes the directory's name over the X's, which is why the template is a writable
    // array and not a string literal.
    dir = mkdtemp(dir_template);
    // With a null buffer getcwd allocates the string itself; TearDown releases it with free, not
    // delete.
    old_dir = getcwd(nullptr, 0);
    ASSERT_EQ(chdir(dir.c_str()), 0);
  }
  void TearDown() override {
    // Leave the directory before removing it, and use old_dir before it is freed.
    ASSERT_EQ(chdir(old_dir), 0);
    std::free(old_dir);
    std::system(("rm -rf " + dir).c_str());
  }

  void load_file(const char* name) {
    doc.SetFileName(std::string(RONTAVEL_FIXTURES) + "/" + name);
    doc.SetActive(true);
    renderer.WalkRoot(doc.DocumentElement());
  }
  void load(const std::vector<std::string>& documents) {
    std::vector<AnsiString> lines = {R"(<?xml version="1.0" encoding="windows-1251"?>)", R"(<RQ V="1">)"};
    // The prolog declares windows-1251, so the UTF-8 text of the helpers has to be converted to
    // match it.
    for (const std::string& d : documents) lines.push_back(rtl::utf8_to_cp1251(d));
    lines.push_back("</RQ>");
    doc.SetActive(false);  // a test may load more than once
    doc.SetXML(lines);
    doc.SetActive(true);
    renderer.WalkRoot(doc.DocumentElement());
  }
  // The range is set on the renderer before the call, since RenderJournal takes it from there and
  // not from its arguments. The default header has no configured lines switched on, so the
  // built-in one is printed.
  Lines render(int type, int first, int last, const ShopHeader& header = {}) {
    renderer.FirstNumber = first;
    renderer.LastNumber = last;
    TStringList out;
    renderer.RenderJournal(out, type, header);
    return lines_of(out);
  }
  // The overload without type and range, which the test window's style is checked with: it renders
  // the whole journal.
  Lines render_all() {
    TStringList out;
    renderer.RenderJournal(out);
    return lines_of(out);
  }
  static Lines lines_of(const TStrings& out) {
    Lines lines;
    for (int i = 0; i < out.Count(); ++i) lines.push_back(out.Strings(i));
    return lines;
  }
  // Reads the log from the current directory, so it works only between SetUp and TearDown. Binary
  // mode keeps the CR LF the tests expect. A log that does not exist reads as an empty string.
  static std::string error_log() {
    std::ifstream in("error.log", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  std::string dir;
  char* old_dir = nullptr;
  TXMLDocument doc;
  TJournalRender renderer;
};

// The same fixture with the other style: narrower columns, journal order instead of DI order, and
// no error log.
class TestRender : public Render {
 protected:
  TestRender() : Render(RenderStyle::test_window()) {}
};

// Readable failures: Windows-1251 lines shown as UTF-8.
std::string shown(const Lines& lines) {
  // The brackets make trailing blanks and empty lines visible, and both count in these
  // comparisons.
  std::string text;
  for (const AnsiString& line : lines) text += "[" + rtl::cp1251_to_utf8(line) + "]\n";
  return text;
}
#define EXPECT_LINES(actual, expected) EXPECT_EQ(shown(actual), shown(expected))

}  // namespace

// ---- the sample journal, line by line ----

TEST_F(Render, SampleReceiptRendersLineByLine) {
  load_file("sample_journal.xml");
  // The length is passed in characters because the name is UTF-8 here, where a Cyrillic letter
  // takes two bytes; the rendered line has one byte a character.
  const auto sale = [](const char* name, int name_length, const char* value) {
    // "  " + name + 7 blanks, padded by 35: the value ends in column 39.
    const AnsiString v = rtl::utf8_to_cp1251(value);
    // For a name of 5 the line has 2 + 5 + 7 + 35 = 49 characters, and "9.90 A" fills columns 34
    // to 39. The blank and the letter take the last two, so the digits end in column 37 like those
    // of the sums below.
    return row(2 + name_length + 7 + 35, {{1, "  "_a + rtl::utf8_to_cp1251(name)}, {40 - int(v.size()), v}});
  };
  // The sample's figures agree with each other: group A sells 202.75, whose included 20 % is
  // 202.75 / 6 = 33.79; group Б sells 72.49, with 7 / 107 of it, 4.74, as tax; group В sells 8.20.
  // Together they give 283.44, the sum and the cash paid.
  const Lines expected = built_in + identity +
                         Lines{"          Каса00"_a,
                               dash,
                               "  ТОВ \"РОМАШКА\""_a,
                               "  м. Київ, вул. Садова, 1"_a,
                               "  Дякуємо за покупку!"_a,
                               sale("Хліб білий", 10, "18.50 A"),
                               sale("Молоко 2,5%", 11, "24.00 A"),
                               sale("Сир твердий", 11, "32.75 A"),
                               sale("Кефір", 5, "9.90 A"),
                               sale("Масло вершкове", 14, "45.00 A"),
                               sale("Яйця С1", 7, "12.00 A"),
                               sale("Сіль", 4, "7.60 A"),
                               sale("Кава мелена", 11, "53.00 A"),
                               sale("Ліки «Цитрамон»", 15, "21.50 Б"),
                               sale("Вітаміни", 8, "14.99 Б"),
                               sale("Бинт", 4, "36.00 Б"),
                               sale("Газета", 6, "8.20 В"),
                               dash,
                               row(56, {{1, "  Сума"_a}, {32, "283.44"}}),
                               row(52, {{1, "       ПДВ_A A ="_a}, {17, "20.00%"}, {33, "33.79"}}),
                               row(52, {{1, "       ПДВ_Б Б = 7.00%"_a}, {34, "4.74"}}),
                               row(52, {{1, "       ПДВ_В В = 0.00%"_a}, {34, "0.00"}}),
                               dash,
                               row(50, {{1, "  ГОТІВКА"_a}, {32, "283.44"}}),
                               row(47, {{1, "  000000138"}, {21, "15.03.2017  10:30"}}),
                               "         ФІСКАЛЬНИЙ ЧЕК"_a,
                               dash,
                               dash};
  EXPECT_LINES(render(TJournalRender::receipts, 138, 138), expected);
}

TEST_F(Render, SampleZReportRendersLineByLine) {
  load_file("sample_journal.xml");
  // Two value columns: the left one ends in column 24, the right one in 37. The cash in the desk
  // is the sales plus what was paid in less what was paid out: 283.44 + 100.00 - 50.00 = 333.44.
  const Lines expected = built_in + identity +
                         Lines{"           Z-звіт N 52"_a,
                               "              ЗАГАЛОМ"_a,
                               "  ------      Повернення    Продаж"_a,
                               row(44, {{1, "  ГОТІВКА"_a}, {21, "0.00"}, {32, "283.44"}}),
                               row(54, {{1, "  ВСЬОГО"_a}, {21, "0.00"}, {32, "283.44"}}),
                               "  ------         Видача     Внесок"_a,
                               row(44, {{1, "  ГОТІВКА"_a}, {20, "50.00"}, {32, "100.00"}}),
                               row(72, {{1, "  Готівка в касі"_a}, {32, "333.44"}}),
                               "  ------        Податок       Обіг"_a,
                               row(43, {{1, "  ДОД. A"_a}, {20, "33.79"}, {32, "202.75"}}),
                               row(43, {{1, "  ДОД. Б"_a}, {21, "4.74"}, {33, "72.49"}}),
                               row(43, {{1, "  ДОД. В"_a}, {21, "0.00"}, {34, "8.20"}}),
                               "  Чеків продажу 1"_a,
                               row(43, {{1, "  ВІД. A"_a}, {21, "0.00"}, {34, "0.00"}}),
                               row(43, {{1, "  ВІД. Б"_a}, {21, "0.00"}, {34, "0.00"}}),
                               row(43, {{1, "  ВІД. В"_a}, {21, "0.00"}, {34, "0.00"}}),
                               "  Чеків повернення 0"_a,
                               row(53, {{1, "  Податок     від"_a}, {26, "15.03.2017"}}),
                               row(63, {{1, "            ПДВ_A (Вкл) A ="_a}, {32, "20.00%"}}),
                               row(63, {{1, "            ПДВ_Б (Вкл) Б ="_a}, {33, "7.00%"}}),
                               row(63, {{1, "            ПДВ_В (Вкл) В ="_a}, {33, "0.00%"}}),
                               row(43, {{21, "15.03.2017  20:00"}}),
                               "         ФІСКАЛЬНИЙ ЧЕК"_a,
                               dash,
                               dash};
  EXPECT_LINES(render(TJournalRender::z_reports, 52, 52), expected);
}

// ---- shared pieces ----

TEST_F(Render, PlaceInColumnPadsShortLinesAndEndsValuesInTheirColumn) {
  struct Case {
    AnsiString line, value;
    int place_type;
    AnsiString expected;
  };
  const AnsiString forty = "  " + AnsiString(35, 'x') + "abc";
  // Type 1 ends the value in column 37, type 2 in 30, type 3 in 11 and type 4 in 24; types 5 and 7
  // place nothing and leave just the padding. Padding adds 35 blanks instead of filling up to a
  // width, so the 8 characters of the first line become 43.
  const Case cases[] = {
      {"  Внесок"_a, "12.50", 1, row(43, {{1, "  Внесок"_a}, {33, "12.50"}})},
      {"ab", "7.00%", 2, row(37, {{1, "ab"}, {26, "7.00%"}})},
      {"  000000000", "123", 3, row(46, {{1, "  000000123"}})},
      {"  ГОТІВКА"_a, "50.00", 4, row(44, {{1, "  ГОТІВКА"_a}, {20, "50.00"}})},
      {"ab", "zz", 5, "ab" + sp(35)},
      {"ab", "zz", 7, "ab" + sp(35)},
      // 38 characters or more: never padded, never cut; columns 38 to 40 stay.
      {forty, "12.50", 1, "  " + AnsiString(30, 'x') + "12.50abc"},
      {"ab", "", 1, "ab" + sp(35)},
  };
  for (const Case& c : cases) EXPECT_EQ(renderer.PlaceInColumn(c.line, c.value, c.place_type), c.expected) << c.value;
}

TEST_F(Render, PlaceInColumnRefusesAValueThatDoesNotFit) {
  // A value has to start in column 1 or later. Type 3 ends in column 11, so twelve digits would
  // start in column 0; type 4 ends in 24, so 24 characters just fit and 25 do not.
  EXPECT_THROW(renderer.PlaceInColumn("  000000000", "123456789012", 3), ERangeError);
  EXPECT_THROW(renderer.PlaceInColumn("  ", AnsiString(25, '1'), 4), ERangeError);
  EXPECT_NO_THROW(renderer.PlaceInColumn("  ", AnsiString(24, '1'), 4));
  // A line of one character pads to 36, short of the right edge.
  EXPECT_THROW(renderer.PlaceInColumn("a", "1", 1), ERangeError);
}

// The journal window's style knows the groups 0 to 10, with a blank for 0; the test window's stops
// at 5. A group beyond the style's own range gives a text instead of a letter, and no exception.
TEST_F(Render, TaxLettersOfBothRenderers) {
  const RenderStyle narrow = RenderStyle::test_window();
  const TJournalRender test_renderer(narrow);
  const char* letters[] = {" ", "A", "Б", "В", "Г", "Д", "Є", "Ж", "И", "Ї", "*"};
  for (unsigned group = 0; group <= 10; ++group) {
    EXPECT_EQ(renderer.TaxLetter(group), rtl::utf8_to_cp1251(letters[group])) << group;
    EXPECT_EQ(test_renderer.TaxLetter(group), group <= 5 ? rtl::utf8_to_cp1251(letters[group]) : "Много параметров"_a)
        << group;
  }
  EXPECT_EQ(renderer.TaxLetter(1), "\x41");  // the Latin letter
  EXPECT_EQ(renderer.TaxLetter(11), "Много параметров"_a);
  // As an unsigned number -1 is the largest value, so it ends up with the groups that are too
  // high.
  EXPECT_EQ(renderer.TaxLetter(static_cast<unsigned>(-1)), "Много параметров"_a);
}

// The parts are cut out by position: year, month, day, hour, minute; seconds are not shown. A part
// the text is too short for comes out empty while the separators stay, so "2017" gives "..2017  ".
// The two blanks after the date are there even when the flag 0 leaves the time out.
TEST_F(Render, FormatTimestamp) {
  EXPECT_EQ(TJournalRender::FormatTimestamp("20170828153000", 1), "28.08.2017  15:30");
  EXPECT_EQ(TJournalRender::FormatTimestamp("20170828153000", 0), "28.08.2017  ");
  EXPECT_EQ(TJournalRender::FormatTimestamp("2017", 0), "..2017  ");
  EXPECT_EQ(TJournalRender::FormatTimestamp("", 1), "..  :");
  EXPECT_EQ(TJournalRender::FormatTimestamp("2017082815", 1), "28.08.2017  15:");
}

TEST_F(Render, ConfiguredHeaderIsCentredAndShortLinesVanish) {
  load({receipt_no(1, 5)});
  ShopHeader header;
  header.UseHeaderFromConfig = true;
  // Lines are centred in 38 columns with the odd blank dropped: 36 characters get (38 - 36) / 2 =
  // 1 blank, 37 get none, and the 7 of the last line get 31 / 2 = 15. The 50 characters are
  // neither cut nor moved. The lines of one and no characters are left out.
  header.HeaderLines = {"-", "", AnsiString(36, 'a'), AnsiString(37, 'b'), AnsiString(50, 'c'), "Магазин"_a};
  const Lines lines = render(TJournalRender::receipts, 5, 5, header);
  const Lines expected = {" " + AnsiString(36, 'a'), AnsiString(37, 'b'), AnsiString(50, 'c'), sp(15) + "Магазин"_a,
                          identity[0]};
  // Four header lines and then the first identity line: the configured header stands in place of
  // the built-in one, not beside it.
  EXPECT_LINES(Lines(lines.begin(), lines.begin() + 5), expected);
}

// ---- which documents, in which order ----

TEST_F(Render, EmptyJournalSaysSo) {
  load({});
  EXPECT_LINES(render(TJournalRender::receipts_and_z_reports, 1, 1), Lines{"Запрашиваемые данные отсутствуют!"_a});
}

TEST_F(Render, IndexOfNumberFindsTheDocumentOrTheOneBefore) {
  load({receipt_no(1, 3), receipt_no(2, 5), receipt_no(3, 7)});
  // The indexes 0, 1 and 2 hold the numbers 3, 5 and 7. A number in a gap gives the document
  // before it, 6 giving index 1; one below the first gives 0, and one above the last gives the
  // last. A result is therefore no proof that the number exists.
  const std::pair<int, int> cases[] = {{5, 1}, {4, 0}, {6, 1}, {2, 0}, {9, 2}, {3, 0}, {7, 2}};
  for (const auto& [number, index] : cases) EXPECT_EQ(renderer.IndexOfNumber(number, 1), index) << number;
}

TEST_F(Render, IndexOfNumberOfZReportsReadsTheirNumbers) {
  load({z_report(1, "", 10), z_report(2, "", 11), z_report(3, "", 12)});
  // The second argument decides which numbers are searched: type 1 above looks at receipts, this
  // one at Z-reports.
  EXPECT_EQ(renderer.IndexOfNumber(11, TJournalRender::z_reports), 1);
  EXPECT_EQ(renderer.IndexOfNumber(12, TJournalRender::z_reports), 2);
  const Lines lines = render(TJournalRender::z_reports, 10, 12);
  int z_lines = 0;
  // Searching backwards from position 0 can match only at the start of the line, so this tests a
  // prefix; the comparison adds 1 when it holds.
  for (const AnsiString& line : lines) z_lines += line.rfind("           Z-звіт N "_a, 0) == 0;
  EXPECT_EQ(z_lines, 3);
}

// The Z-report number lines and receipt footers of a rendering, in order.
std::vector<std::string> numbers_of(const Lines& lines) {
  std::vector<std::string> numbers;
  for (const AnsiString& line : lines) {
    // The prefix is 20 characters long in Windows-1251, so what follows from position 20 is the
    // report's number.
    if (line.rfind("           Z-звіт N "_a, 0) == 0) numbers.push_back("Z" + line.substr(20));
    // A footer is two blanks and nine digits; positions 6 to 10 are the last five, "  000000138"
    // giving 00138. The prefix asks for five zeros, so footers with numbers above 9999 are not
    // picked up.
    if (line.rfind("  00000", 0) == 0) numbers.push_back(line.substr(6, 5));
  }
  return numbers;
}

TEST_F(Render, DocumentSelectionByTypeAndRange) {
  load({receipt_no(1, 5), z_report(2, ""), receipt_no(3, 6), receipt_no(4, 7)});
  using V = std::vector<std::string>;
  // The ends of the range are turned into indexes, 5 into 0 and 6 into 2, and the documents in
  // between are taken. That is why Z-report 52 appears although its own number lies outside 5 to
  // 6.
  EXPECT_EQ(numbers_of(render(TJournalRender::receipts_and_z_reports, 5, 6)), (V{"00005", "Z52", "00006"}));
  // The Z-report spends an iteration and adds nothing.
  EXPECT_EQ(numbers_of(render(TJournalRender::receipts, 5, 6)), (V{"00005", "00006"}));
  EXPECT_EQ(numbers_of(render(TJournalRender::receipts, 6, 7)), (V{"00006", "00007"}));
  // A range that runs backwards gives no lines at all, not even the notice an empty journal gets.
  EXPECT_TRUE(render(TJournalRender::receipts, 7, 5).empty());
}

TEST_F(Render, DocumentsFollowDiOrderFromTheFirstRequested) {
  // Index order 5, 7, 6; DI order 5, 6, 7. From 5 (index 0) to 7 (index 1): two iterations.
  load({receipt_no(10, 5), receipt_no(30, 7), receipt_no(20, 6)});
  using V = std::vector<std::string>;
  EXPECT_EQ(numbers_of(render(TJournalRender::receipts, 5, 7)), (V{"00005", "00006"}));
  // From 7 (index 1) to 9 (index 2): the cursor starts at DI 30, the last pair, so the second
  // iteration finds the list at its end and one document is rendered.
  EXPECT_EQ(numbers_of(render(TJournalRender::receipts, 7, 9)), V{"00007"});
  // 6 is looked up at index 0, before 7's index 1: no iterations.
  EXPECT_EQ(numbers_of(render(TJournalRender::receipts, 7, 6)), V{});
  // The first map keeps the journal order, the second is sorted by DI; that is why 6 follows 5 in
  // the rendering although 7 was loaded between them.
  EXPECT_EQ(renderer.IndexToDi.get_map(), (std::map<int, int>{{0, 10}, {1, 30}, {2, 20}}));
  EXPECT_EQ(renderer.DiToReceiptNo.get_map(), (std::map<int, int>{{10, 5}, {20, 6}, {30, 7}}));
}

TEST_F(Render, DocumentsOfEqualDiKeepTheirJournalOrder) {
  // 40 receipts, numbers 1 to 40, over three DI values: enough for a sort that is
  // not stable to reorder equal keys. Document 0 has the smallest DI, so the
  // rendering starts at the first pair and takes all forty.
  std::vector<std::string> documents;
  // The remainder spreads the numbers over the DI values 0, 1 and 2: 1, 4, ... 40 are fourteen
  // receipts, 2, 5, ... 38 and 3, 6, ... 39 thirteen each. The expected list is these three runs
  // one after the other.
  for (int no = 1; no <= 40; ++no) documents.push_back(receipt_no((no - 1) % 3, no));
  load(documents);
  const std::vector<std::string> expected = {"00001", "00004", "00007", "00010", "00013", "00016", "00019", "00022",
                                             "00025", "00028", "00031", "00034", "00037", "00040", "00002", "00005",
                                             "00008", "00011", "00014", "00017", "00020", "00023", "00026", "00029",
                                             "00032", "00035", "00038", "00003", "00006", "00009", "00012", "00015",
                                             "00018", "00021", "00024", "00027", "00030", "00033", "00036", "00039"};
  EXPECT_EQ(numbers_of(render(TJournalRender::receipts, 1, 40)), expected);
  // Of equal DIs the last in journal order is the one the number map keeps.
  EXPECT_EQ(renderer.DiToReceiptNo.get_map(), (std::map<int, int>{{0, 40}, {1, 38}, {2, 39}}));
}

TEST_F(Render, ServiceViewShowsOnlyServiceReceipts) {
  // Unlike the receipt layout: P quantities without decimals, H texts as stored.
  load({receipt_no(1, 5),
        receipt(2,
                R"(<I N="1" SM="50000"></I><O N="2" SM="2000"></O>)"
                R"(<P N="3" NM="Сир" Q="1500" PRC="1000" SM="1500" TX="1"></P><H N="4" HT="QR">QUJD</H>)",
                R"(CS="12" NO="6" SM="50000")", R"(T="2")"),
        z_report(3, "")});
  // SM counts hundredths, so 50000 prints as 500.00, and the O record gets a minus. Q counts
  // thousandths: 1500 is 1.5, which prints as 2 without decimals. The desk number is CS of the E
  // element. Receipt 5 and the Z-report leave no trace, having no T of 2.
  const Lines expected = built_in + identity +
                         Lines{"            Каса12"_a,
                               dash,
                               row(43, {{1, "  Внесок"_a}, {32, "500.00"}}),
                               row(43, {{1, "  Видача"_a}, {32, "-20.00"}}),
                               "  Сир"_a,
                               row(49, {{1, "  2. X 10.00 ="}, {33, "15.00 A"}}),
                               "  QUJD",
                               row(54, {{1, "  000000006"}, {21, "15.03.2017  10:30"}}),
                               "         СЛУЖБОВИЙ ЧЕК"_a,
                               dash,
                               dash};
  EXPECT_LINES(render(TJournalRender::service_receipts, 5, 7), expected);
  // Configured header or not, the service view keeps the built-in one.
  ShopHeader header;
  header.UseHeaderFromConfig = true;
  header.HeaderLines = {"Магазин"_a};
  EXPECT_LINES(render(TJournalRender::service_receipts, 5, 7, header), expected);
}

TEST_F(Render, FailingDocumentIsLoggedAndRenderingGoesOn) {
  // The bad TX passes the load without complaint; it is converted when the sale is rendered, so
  // the failure belongs to that one document.
  load({receipt(1, R"(<P N="1" NM="Хліб" SM="100" TX="1"></P><P N="2" NM="Сіль" SM="200" TX="x"></P>)",
                R"(NO="5" SM="300")"),
        receipt_no(2, 6)});
  const Lines lines = render(TJournalRender::receipts, 5, 6);
  // The sale before the failure stays. The failing sale, the total and the closing lines are
  // missing, so the next document's header follows at once, as the eighth line.
  const Lines before =
      built_in + identity + Lines{"          Каса00"_a, dash, row(48, {{1, "  Хліб"_a}, {34, "1.00 A"}}), built_in[0]};
  EXPECT_LINES(Lines(lines.begin(), lines.begin() + 8), before);
  EXPECT_EQ(numbers_of(lines), std::vector<std::string>{"00006"});
  EXPECT_EQ(lines.back(), dash);
  EXPECT_EQ(error_log(), "'x' is not a valid integer value\r\n");
}

TEST_F(Render, OnlyTheLastFailureStaysInTheLog) {
  load({receipt(1, R"(<P N="1" NM="a" SM="1" TX="x"></P>)", R"(NO="5")"),
        receipt(2, R"(<P N="1" NM="a" SM="1" TX="y"></P>)", R"(NO="6")")});
  render(TJournalRender::receipts, 5, 6);
  // The log is written anew for a failure, not appended to, so the message about x from receipt 5
  // is gone.
  EXPECT_EQ(error_log(), "'y' is not a valid integer value\r\n");
}

// ---- receipt layout ----

// The lines between the cashier line's dash and the closing lines.
Lines body_of(const Lines& lines) {
  // Skips two header lines, two identity lines, the cashier line and its dash, and drops the two
  // closing dashes. This fits a rendering of a single receipt under the built-in header.
  return Lines(lines.begin() + 6, lines.end() - 2);
}

TEST_F(Render, SaleWithQuantityDiscountSurchargeAndExcise) {
  load({receipt(1,
                R"(<P N="1" NM="Сир" Q="2000" PRC="1550" SM="3100" TX="1"></P>)"
                R"(<P N="2" NM="Ваги" Q="1500" PRC="1250" SM="1875" TX="2"></P>)"
                R"(<D N="3" PR="10" TY="1" TR="1" SM="310" TX="1"></D>)"
                R"(<D N="4" PR="5" TY="0" TR="1" SM="50"></D>)"
                R"(<S N="5" PR="3" TY="0" SM="-300" TX="0"></S>)"
                R"(<M N="6" NM="ГОТІВКА" SM="5000" RM="385"></M>)",
                R"(NO="123" SM="4615" TX="1" TXAL="1" TXPR="5.00" TXSM="200" DTPR="20" DTSM="700")",
                R"(T="0" CN="7" ON="Іван")")});
  // Quantity times price gives the sums: 2.000 x 15.50 = 31.00 and 1.500 x 12.50 = 18.75. A
  // discount shows its percentage when TY is 1 and its sum with a minus. The one without TX gets
  // the letter Є, while TX="0" gets a blank. With TXAL the TX figures go to the excise line and
  // the DT figures to the ПДВ line, and two dashes follow. The change of 3.85 prints negative.
  const Lines expected = {
      "  Сир"_a,
      row(53, {{1, "  2.000. X 15.50 ="}, {33, "31.00 A"}}),
      "  Ваги"_a,
      row(53, {{1, "  1.500. X 12.50 ="}, {33, "18.75 Б"_a}}),
      row(61, {{1, "    Знижка -10.00% на Суму"_a}, {33, "-3.10 A"}}),
      row(54, {{1, "    Знижка  на Суму"_a}, {33, "-0.50 Є"_a}}),
      row(52, {{1, "    Надбавка 3.00"_a}, {33, "-3.00  "}}),
      dash,
      row(56, {{1, "  Сума"_a}, {33, "46.15"}}),
      row(52, {{1, "       ПДВ_A A =20.00%"_a}, {34, "7.00"}}),
      row(52, {{1, "  Акцз. збір Д = 5.00%"_a}, {34, "2.00"}}),
      dash,
      dash,
      row(50, {{1, "  ГОТІВКА"_a}, {33, "50.00"}}),
      row(42, {{1, "  Решта"_a}, {33, "-3.85"}}),
      row(47, {{1, "  000000123"}, {21, "15.03.2017  10:30"}}),
      "         ФІСКАЛЬНИЙ ЧЕК"_a,
  };
  const Lines lines = render(TJournalRender::receipts, 123, 123);
  // In the receipt layout the desk comes from CN, padded to two digits, and the cashier's name
  // stands before it.
  EXPECT_EQ(lines[4], "         Іван Каса07"_a);
  EXPECT_LINES(body_of(lines), expected);
}

TEST_F(Render, DiscountOnTheTax) {
  load({receipt(1,
                R"(<D N="1" PR="10" TY="1" TR="2" SM="100" TX="2"></D>)"
                R"(<D N="2" PR="5" TY="0" TR="2" SM="50" TX="0"></D>)"
                R"(<D N="3" PR="5" TY="1" TR="3" SM="50" TX="1"></D>)",
                R"(NO="5" SM="0" TX="1")", R"(T="2")")});
  const Lines lines = render(TJournalRender::receipts, 5, 5);
  // TR chooses the words: 2 names the tax, 3 adds nothing. As with other values, the lines have 35
  // blanks of padding: the third has 17 + 35 = 52 characters, with the sum in columns 33 to 39.
  const Lines expected = {
      "    Знижка -10.00% на Податок"_a + sp(3) + "-1.00 Б"_a + sp(25),
      "    Знижка  на Податок"_a + sp(10) + "-0.50  " + sp(18),
      "    Знижка -5.00%"_a + sp(15) + "-0.50 A" + sp(13),
  };
  EXPECT_LINES(Lines(lines.begin() + 6, lines.begin() + 9), expected);
}

TEST_F(Render, LongNamesRunOverLinesOfThirtyFour) {
  const std::string name80(80, 'n');
  const std::string name60(60, 'c');
  load({receipt(1,
                R"(<P N="1" NM=")" + name80 + R"(" SM="100" TX="1"></P><CP N="2" NM=")" + name60 +
                    R"(" Q="3000" PRC="100" SM="300" TX="1"></CP>)",
                R"(NO="5" SM="400" TX="1")", R"(T="2")")});
  const Lines body = body_of(render(TJournalRender::receipts, 5, 5));
  // A P name breaks after every 34 characters, so 80 become 34, 34 and 12, and the sum goes on the
  // last piece. A CP name is printed whole, even at 60, and its quantity has no decimals. A
  // receipt with T of 2 shows no total, although E has a sum.
  const Lines expected = {"  " + AnsiString(34, 'n'),
                          "  " + AnsiString(34, 'n'),
                          row(2 + 12 + 7 + 35, {{1, "  " + AnsiString(12, 'n')}, {34, "1.00 A"}}),
                          "  " + AnsiString(60, 'c'),
                          row(48, {{1, "  3. X 1.00 ="}, {34, "3.00 A"}}),
                          row(47, {{1, "  000000005"}, {21, "15.03.2017  10:30"}}),
                          "         СЛУЖБОВИЙ ЧЕК"_a};
  EXPECT_LINES(body, expected);
}

// Around the wrap width: a name of exactly 34 stays whole, 35 leaves one
// character for the quantity's line, and so on every 34.
TEST_F(Render, NamesWrapEveryThirtyFourCharacters) {
  // A letter marks every tenth position, so a character lost or doubled at a break shows up. The
  // 103 characters are three full lines of 34 and one more.
  const std::string name =
      "a123456789b123456789c123456789d123456789e123456789f123456789g123456789h123456789"
      "i123456789j123456789k12";
  const struct {
    std::size_t length;
    Lines lines;
  } cases[] = {
      {1, {"  a"}},
      {34, {"  a123456789b123456789c123456789d123"}},
      {35, {"  a123456789b123456789c123456789d123", "  4"}},
      {68, {"  a123456789b123456789c123456789d123", "  456789e123456789f123456789g1234567"}},
      {69, {"  a123456789b123456789c123456789d123", "  456789e123456789f123456789g1234567", "  8"}},
      {103,
       {"  a123456789b123456789c123456789d123", "  456789e123456789f123456789g1234567",
        "  89h123456789i123456789j123456789k1", "  2"}},
  };
  // With a quantity the sum moves from the name to this line, so the name lines carry no padding:
  // 17 characters here and 35 blanks make 52.
  const Lines quantity = {row(52, {{1, "  1.000. X 1.00 ="}, {34, "1.00 A"}})};
  for (const auto& c : cases) {
    load({receipt(1, R"(<P N="1" NM=")" + name.substr(0, c.length) + R"(" Q="1000" PRC="100" SM="100" TX="1"></P>)",
                  R"(NO="5" SM="100" TX="1")", R"(T="2")")});
    const Lines lines = render(TJournalRender::receipts, 5, 5);
    // The slice takes the name's lines and one more for the quantity; a spare empty line after a
    // name of 34 or 68 would push the quantity out of place.
    EXPECT_LINES(Lines(lines.begin() + 6, lines.begin() + 6 + static_cast<long>(c.lines.size()) + 1),
                 c.lines + quantity)
        << c.length;
    // The next case uses receipt number 5 again. Without clearing what the walk collected, the
    // earlier receipt would still be there to be found.
    renderer.Journal.clear();
    renderer.ParseState.clear();
  }
}

TEST_F(Render, ReturnCancelCreditAndServiceInformation) {
  load({receipt(1,
                R"(<H N="1" HT="BarBitLine">0123</H><H N="2" HT="QR">0J/RgNC40LLRltGC</H>)"
                R"(<M N="3" NM="КРЕДИТ" SM="100" RRN="000123456789"></M>)",
                R"(NO="9" SM="100" VD="1")", R"(T="1")"),
        receipt(2, "", R"(NO="10" SM="100" VD="1")", R"(T="0")"), receipt(3, "", R"(NO="11")", R"(T="3")")});
  const Lines lines = render(TJournalRender::receipts, 9, 11);
  // base64 of the UTF-8 bytes: shown as Windows-1251 bytes, undecoded further.
  const AnsiString qr = "  QR " + std::string("\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd1\x96\xd1\x82");
  // T of 1 marks a return and adds its own line with a dash below the cashier's. VD of 1 puts the
  // cancellation line where the total would be, but payments still print. An RRN adds two lines,
  // the caption and the number with its leading zeros. A cancelled return keeps its type line.
  const Lines expected = {"               ПОВЕРНЕННЯ"_a,
                          dash,
                          "  BarBitLine 0123",
                          qr,
                          "       * ЧЕК АНУЛЬОВАНО *"_a,
                          row(49, {{1, "  КРЕДИТ"_a}, {34, "1.00"}}),
                          "  Транзакція N"_a,
                          "  000123456789",
                          row(47, {{1, "  000000009"}, {21, "15.03.2017  10:30"}}),
                          "         ВИДАТКОВИЙ ЧЕК"_a,
                          dash,
                          dash};
  EXPECT_LINES(Lines(lines.begin() + 6, lines.begin() + 18), expected);
  // A cancelled sale has no type line; a type of 3 neither.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "         ФІСКАЛЬНИЙ ЧЕК"_a), 0);
  // Receipts 9 and 10 carry VD; 11 does not.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "       * ЧЕК АНУЛЬОВАНО *"_a), 2);
}

TEST_F(Render, TaxChildrenCloseWithOneDash) {
  // The text closes the tag of E itself and ends in "</TX", which receipt() completes, so both TX
  // elements become children of E.
  load({receipt(1, "", R"(NO="5" SM="100"><TX TX="1" TXPR="20" TXSM="333"></TX><TX TX="2" TXPR="7" TXSM="7"></TX)")});
  const Lines body = body_of(render(TJournalRender::receipts, 5, 5));
  // Without TXAL the TXPR and TXSM of a child make a ПДВ line: 20 and 333 give 20.00% and 3.33.
  // One dash closes the whole group, however the receipt with excise above ends in two.
  const Lines expected = {dash,
                          row(56, {{1, "  Сума"_a}, {34, "1.00"}}),
                          row(52, {{1, "       ПДВ_A A =20.00%"_a}, {34, "3.33"}}),
                          row(52, {{1, "       ПДВ_Б Б = 7.00%"_a}, {34, "0.07"}}),
                          dash,
                          row(47, {{1, "  000000005"}, {21, "15.03.2017  10:30"}}),
                          "         ФІСКАЛЬНИЙ ЧЕК"_a};
  EXPECT_LINES(body, expected);
}

TEST_F(Render, DeskNumbersOfTheCashierLine) {
  // Numbers below 10 get a zero in front, and so does -3, which reads 0-3. From 100 on the number
  // no longer fits two digits: 100 and 150 both print 01.
  const std::pair<int, const char*> cases[] = {{0, "Каса00"},   {9, "Каса09"},   {10, "Каса10"}, {99, "Каса99"},
                                               {100, "Каса01"}, {150, "Каса01"}, {-3, "Каса0-3"}};
  std::vector<std::string> documents;
  Lines expected;
  int no = 0;
  for (const auto& [desk, text] : cases) {
    // The counter is DI and receipt number at once, so the rendering keeps the order of the cases
    // and the range 1 to no covers them all.
    ++no;
    documents.push_back(
        receipt(no, "", "NO=\"" + std::to_string(no) + "\"", "T=\"0\" ON=\"Ан\" CN=\"" + std::to_string(desk) + "\""));
    expected.push_back("         Ан "_a + rtl::utf8_to_cp1251(text));
  }
  load(documents);
  Lines desks;
  for (const AnsiString& line : render(TJournalRender::receipts, 1, no))
    if (line.rfind("         Ан "_a, 0) == 0) desks.push_back(line);
  EXPECT_LINES(desks, expected);
}

// ---- Z-report layout ----

TEST_F(Render, ZReportWithoutRecordsKeepsItsFixedLines) {
  load({z_report(1, "", 7)});
  // Stands in for the tax rows when there are none. It is a plain text without label or padding,
  // and its second value ends in column 34, not in 37 as in the rows made from records.
  const AnsiString zero_row = sp(20) + "0.00" + sp(6) + "0.00";
  // The payment and cash sections vanish with their records, while the tax heading, both counts
  // and the date caption stay, the caption with nothing after it.
  const Lines expected = built_in + identity +
                         Lines{"           Z-звіт N 7"_a,
                               "              ЗАГАЛОМ"_a,
                               "  ------        Податок       Обіг"_a,
                               zero_row,
                               "  Чеків продажу 0"_a,
                               zero_row,
                               "  Чеків повернення 0"_a,
                               "  Податок     від "_a,
                               row(43, {{21, "15.03.2017  20:00"}}),
                               "         ФІСКАЛЬНИЙ ЧЕК"_a,
                               dash,
                               dash};
  EXPECT_LINES(render(TJournalRender::z_reports, 7, 7), expected);
}

TEST_F(Render, ZReportTotalsExciseShiftAndCounts) {
  load({z_report(
      1,
      R"(<M NM="A" SMI="1000" SMO="100" T="0"></M><M NM="B" SMI="2500" SMO="250" T="0"></M>)"
      R"(<NC NI="3" NO="1"></NC><NC NI="12" NO="0"></NC>)"
      R"(<TXS TX="2" TS="20170315" DTI="50" SMI="1000" TXI="150" SMO="200" TXO="30" DTO="5" TXPR="20" DTPR="5"></TXS>)")});
  const Lines lines = render(TJournalRender::z_reports, 52, 52);
  // The payment rows add up: 10.00 + 25.00 = 35.00 and 1.00 + 2.50 = 3.50. The counts of the two
  // NC records are joined as text, 3 and 12 giving 312. A TXS with DTI makes two rows: group 2
  // with DTI and SMI less TXI, (1000 - 150) / 100 = 8.50, then the next group with TXI and the
  // full SMI. The rates split in the same way, DTPR to the first and TXPR to the second.
  const Lines expected = {
      "  ------      Повернення    Продаж"_a,
      row(38, {{1, "  A"}, {21, "1.00"}, {33, "10.00"}}),
      row(38, {{1, "  B"}, {21, "2.50"}, {33, "25.00"}}),
      row(54, {{1, "  ВСЬОГО"_a}, {21, "3.50"}, {33, "35.00"}}),
      "  ------        Податок       Обіг"_a,
      row(43, {{1, "  ДОД. Б"_a}, {21, "0.50"}, {34, "8.50"}}),
      row(43, {{1, "  ДОД. В"_a}, {21, "1.50"}, {33, "10.00"}}),
      "  Чеків продажу 312"_a,
      row(43, {{1, "  ВІД. Б"_a}, {21, "0.30"}, {34, "2.00"}}),
      "  Чеків повернення 10"_a,
      row(53, {{1, "  Податок     від"_a}, {26, "15.03.2017"}}),
      row(63, {{1, "    Акцизний збір (Вк2) Б ="_a}, {33, "5.00%"}}),
      row(63, {{1, "            ПДВ_В (Вкл) В ="_a}, {32, "20.00%"}}),
  };
  // Skips header, identity, number line and the general caption; the last four lines are the time,
  // the type and two dashes.
  EXPECT_LINES(Lines(lines.begin() + 6, lines.end() - 4), expected);
}

TEST_F(Render, ZReportTurnoverLessTaxIsNotRoundedToSinglePrecision) {
  // 100000000 - 1 has no float: a single-precision difference would read 1000000.00.
  load({z_report(1, R"(<TXS TX="1" DTI="1" SMI="100000000" TXI="1"></TXS>)")});
  const Lines lines = render(TJournalRender::z_reports, 52, 52);
  EXPECT_EQ(lines[7], row(43, {{1, "  ДОД. A"_a}, {21, "0.01"}, {29, "999999.99"}}));
}

TEST_F(Render, ZReportWithABadTaxGroupKeepsItsEarlierRows) {
  load({z_report(1, R"(<TXS TX="1" SMI="100" TXI="20"></TXS><TXS TX="x" SMI="1"></TXS>)"), z_report(2, "", 53)});
  const Lines lines = render(TJournalRender::z_reports, 52, 53);
  // Rows are added as the records are read, so group A is already out when the second record
  // fails. The rest of the report is dropped, and the next one starts with its header.
  const Lines expected = {"  ------        Податок       Обіг"_a,
                          row(43, {{1, "  ДОД. A"_a}, {21, "0.20"}, {34, "1.00"}}), built_in[0]};
  EXPECT_LINES(Lines(lines.begin() + 6, lines.begin() + 9), expected);
  EXPECT_EQ(numbers_of(lines), (std::vector<std::string>{"Z52", "Z53"}));
  EXPECT_EQ(error_log(), "'x' is not a valid integer value\r\n");
}

// An empty CDATA section between two texts keeps them apart: the comment is no
// text element, so it prints empty; the section is no "#text" either, so it
// ends the comment's line, and the line after it keeps its place.
const std::string thanks_split =
    R"(<L N="1">Дя<![CDATA[]]>кую</L><L N="2">Дякую</L><P N="3" NM="Чай" SM="100" TX="1"></P>)";

TEST_F(Render, AnEmptyCdataSectionBetweenTwoTextsLeavesTheCommentEmpty) {
  load({receipt(1, thanks_split, R"(NO="5" SM="100")")});
  const Lines body = body_of(render(TJournalRender::receipts, 5, 5));
  const Lines expected = {"  ", "  Дякую"_a, row(47, {{1, "  Чай"_a}, {34, "1.00 A"}}), dash};
  EXPECT_LINES(Lines(body.begin(), body.begin() + 4), expected);
}

// As the only child the section is the comment's text, and empty: a Null value,
// which stops the reading as an empty attribute does.
TEST_F(Render, AnEmptyCdataSectionAloneStopsTheReading) {
  // The exception comes out of load, before any rendering, so it reaches the caller and is not
  // logged as a bad TX is.
  EXPECT_THROW(load({receipt(1, R"(<L N="1"><![CDATA[]]></L>)", R"(NO="5" SM="100")")}), EVariantTypeCastError);
}

// ---- the XML test window's renderer ----

TEST_F(TestRender, EmptyJournalAddsNothing) {
  // Unlike the journal window's style, this one adds no notice for an empty journal.
  load({});
  EXPECT_TRUE(render_all().empty());
}

TEST_F(TestRender, EveryDocumentInIndexOrderWithTheNarrowColumns) {
  // ThousandSeparator is global, so it is put back right after the rendering, before any check. It
  // shows in the footer, where 1234 prints as 00001,234.
  const AnsiString old_separator = ThousandSeparator;
  ThousandSeparator = ",";
  // The Z-report has the higher DI but comes first in the journal; its place in the rendering
  // shows that DI does not matter here.
  load({z_report(9, "", 52),
        receipt(1,
                R"(<P N="1" NM="Сир" Q="1500" PRC="1000" SM="1500" TX="1"></P>)"
                R"(<P N="2" NM="Хліб" Q="1000" PRC="100" SM="100" TX="6"></P>)"
                R"(<CP N="3" NM="Чай" SM="100" TX="1"></CP><H N="4" HT="QR">QUJD</H>)"
                R"(<M N="5" NM="ГОТІВКА" SM="12345678" RM="100"></M>)",
                R"(CS="1" NO="1234" SM="1700" VD="1" TX="1" TXAL="1" TXPR="5" TXSM="1" DTPR="20" DTSM="100")",
                R"(T="0" CN="7" ON="Іван")")});
  const Lines lines = render_all();
  ThousandSeparator = old_separator;

  // The Z-report first, with its own header and closing dashes; values end in column 34.
  EXPECT_EQ(lines[0], built_in[0]);
  EXPECT_EQ(lines[4], "           Z-звіт N 52"_a);
  // The time starts in column 18, three to the left of the journal window's 21.
  EXPECT_EQ(lines[12], row(43, {{18, "15.03.2017  20:00"}}));
  EXPECT_EQ(lines[13], "         ФІСКАЛЬНИЙ ЧЕК"_a);
  EXPECT_EQ(lines[15], dash);
  // Differences from the other style: the desk is CS, not CN, and the name is left out; P lines
  // get Д after the group's letter, CP lines do not; VD of 1 changes nothing, so total and type
  // line print; excise is followed by one dash. TX of 6 is past this style's letters and prints
  // the long text.
  const Lines receipt_lines(lines.begin() + 16, lines.end());
  const Lines expected =
      built_in + identity +
      Lines{"            Каса01"_a, dash, "  Сир"_a, row(49, {{1, "  2. X 10.00 ="}, {29, "15.00 AД"_a}}), "  Хліб"_a,
            row(48, {{1, "  1. X 1.00 ="}, {15, "1.00 Много параметровД"_a}}),
            row(47, {{1, "  Чай"_a}, {31, "1.00 A"}}), "  QUJD", dash, row(56, {{1, "  Сума"_a}, {30, "17.00"}}),
            row(52, {{1, "       ПДВ_A A =20.00%"_a}, {31, "1.00"}}),
            row(52, {{1, "  Акцз. збір Д = 5.00%"_a}, {31, "0.01"}}), dash,
            // Seven significant digits: the second decimal is lost.
            row(50, {{1, "  ГОТІВКА"_a}, {26, "123456.80"}}), row(42, {{1, "  Решта"_a}, {30, "-1.00"}}),
            row(54, {{1, "  00001,234"}, {18, "15.03.2017  10:30"}}), "         ФІСКАЛЬНИЙ ЧЕК"_a, dash, dash};
  EXPECT_LINES(receipt_lines, expected);
}

TEST_F(TestRender, TheFirstFailureEndsTheRendering) {
  // The D element lacks TY, TR and TX, so a conversion fails in the middle of receipt 3, after its
  // comment line.
  load({receipt_no(1, 1), receipt_no(2, 2), receipt(3, R"(<L N="1">до</L><D N="2" PR="1" SM="1"></D>)", R"(NO="3")"),
        receipt_no(4, 4)});
  TStringList out;
  // This style passes the failure on to the caller: receipt 4 is not reached and no log is
  // written. The list is kept outside the call so that the lines added before the failure can
  // still be read.
  EXPECT_THROW(renderer.RenderJournal(out), EConvertError);
  const Lines lines = lines_of(out);
  EXPECT_EQ(numbers_of(lines), (std::vector<std::string>{"00001", "00002"}));
  EXPECT_EQ(lines.back(), "  до"_a);
  EXPECT_FALSE(std::ifstream("error.log").good());
}

TEST_F(TestRender, AnEmptyCdataSectionBetweenTwoTextsLeavesTheCommentEmpty) {
  load({receipt(1, thanks_split, R"(NO="5" SM="100")")});
  const Lines lines = render_all();
  // The same four lines as in the journal window's style, with the sum three columns further left.
  const Lines expected = {"  ", "  Дякую"_a, row(47, {{1, "  Чай"_a}, {31, "1.00 A"}}), dash};
  EXPECT_LINES(Lines(lines.begin() + 6, lines.begin() + 10), expected);
}

TEST_F(TestRender, PlaceInColumnPadsToThirtyFiveAndEndsInThirtyFour) {
  // 10 + 35 = 45 characters, with the value ending in column 34. A line that already has 35 is not
  // padded, so the value overwrites its 34th character and the last one stays.
  EXPECT_EQ(renderer.PlaceInColumn(AnsiString(10, 'x'), "12.50", 1),
            row(45, {{1, AnsiString(10, 'x')}, {30, "12.50"}}));
  EXPECT_EQ(renderer.PlaceInColumn(AnsiString(35, 'x'), "1", 1), AnsiString(33, 'x') + "1x");
  // 35 characters ending in column 34 would start in column 0, which is refused here too.
  EXPECT_THROW(renderer.PlaceInColumn("", AnsiString(35, '1'), 1), ERangeError);
}
