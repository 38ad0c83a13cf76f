// Lines into the journal window's list box against lines into a plain string
// list: the list box keeps its lines in its own string list and tells its view
// of them once per batch. Each benchmark times both in turn, each a cleared
// list filled anew; "ratio" is list box / string list. The list box's time
// includes the turn of the message loop that hands the lines to its view: in
// a hidden window, as the journal window is while a request renders, and in a
// shown one, where the view also lays the rows out and paints.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "app/JournalRender.h"
#include "platform/vcl/forms.h"
#include "platform/xml/xmldoc.h"

namespace {

using Clock = std::chrono::steady_clock;

// A list box with the journal window's fixed-pitch font.
struct Window {
  explicit Window(bool shown) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    Application->Initialize();
    form = new TForm(Application);
    form->SetClientSize(792, 560);
    box = new TListBox(form);
    box->SetBounds(8, 160, 500, 360);
    box->SetFontName("Courier New");
    if (shown) form->Show();
  }
  ~Window() { delete form; }
  TForm* form;
  TListBox* box;
};

// Fills each list with `fill`, alternately, and reports both times and their ratio.
// The last argument of each benchmark: 0 a hidden window, 1 a shown one.
template <typename Fill>
void compare(benchmark::State& state, Fill fill) {
  static Window hidden(false);
  static Window shown(true);
  Window& window = state.range(1) != 0 ? shown : hidden;
  TStringList plain;
  Clock::duration in_list{};
  Clock::duration in_box{};
  for (auto _ : state) {
    auto start = Clock::now();
    plain.Clear();
    fill(plain);
    in_list += Clock::now() - start;

    start = Clock::now();
    window.box->Items().Clear();
    fill(window.box->Items());
    Application->ProcessMessages();
    in_box += Clock::now() - start;
  }
  const double runs = static_cast<double>(state.iterations());
  state.counters["string_list_ms"] = std::chrono::duration<double, std::milli>(in_list).count() / runs;
  state.counters["list_box_ms"] = std::chrono::duration<double, std::milli>(in_box).count() / runs;
  state.counters["ratio"] = std::chrono::duration<double>(in_box) / std::chrono::duration<double>(in_list);
  state.counters["lines"] = plain.Count();
}

void BM_AddLines(benchmark::State& state) {
  const AnsiString line = "Хліб білий                     18.50 А"_a;
  const int count = static_cast<int>(state.range(0));
  compare(state, [&](TStrings& lines) {
    for (int i = 0; i < count; ++i) lines.Add(line);
  });
}
BENCHMARK(BM_AddLines)->Args({5000, 0})->Args({5000, 1})->Unit(benchmark::kMillisecond);

// Receipts of a dozen sales each, numbered 1 to n, one document a line.
std::vector<AnsiString> receipts(int n) {
  std::vector<AnsiString> xml = {R"(<?xml version="1.0" encoding="windows-1251"?>)", R"(<RQ V="1">)"};
  for (int no = 1; no <= n; ++no) {
    const std::string di = std::to_string(100 + no);
    std::string doc = R"(<DAT DI=")" + di + R"(" DT="0" FN="3000123456" TN=")" + "ПН"_a +
                      R"( 123456789012" V="1" ZN="400123456"><C T="0">)";
    for (int p = 1; p <= 12; ++p)
      doc += R"(<P C="1)" + std::to_string(p) + R"(" N=")" + std::to_string(p) + R"(" NM=")" + "Молоко 2,5%"_a +
             R"(" SM="2400" TX="1"></P>)";
    doc += R"(<M N="13" NM=")" + "ГОТІВКА"_a + R"(" SM="28800" T="0"></M><E CS="1" FN="3000123456" N="14" NO=")" +
           std::to_string(no) +
           R"(" SM="28800" TS="20170315103000"><TX TX="1" TXAL="0" TXPR="20.00" TXSM="4800" TXTY="0"></TX></E>)" +
           R"(</C><TS>20170315103000</TS></DAT><MAC DI=")" + di + R"(" NT=")" + di + R"(">QUJD</MAC>)";
    xml.push_back(doc);
  }
  xml.push_back("</RQ>");
  return xml;
}

void BM_RenderJournal(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  TXMLDocument document;
  document.SetXML(receipts(n));
  document.SetActive(true);
  TJournalRender render;
  render.WalkRoot(document.DocumentElement());
  render.FirstNumber = 1;
  render.LastNumber = n;
  compare(state, [&](TStrings& lines) { render.RenderJournal(lines, TJournalRender::receipts, ShopHeader{}); });
}
BENCHMARK(BM_RenderJournal)->Args({200, 0})->Args({200, 1})->Unit(benchmark::kMillisecond);

}  // namespace
