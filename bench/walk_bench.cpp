// Reading and rendering generated journals of 1,000, 10,000 and 100,000
// documents the way the journal window does, phase by phase, against
// libxml2's own parse of the same text.
//
// BM_ReadAndRender/N, counters in milliseconds per run:
//   libxml2_parse, libxml2_free  xmlReadMemory of the text, and xmlFreeDoc
//   parse       the lines handed to the document component and parsed
//   walk        the walk into the records
//   doc_free    the document made inactive
//   render_strings, render_list_box  every document rendered into a string
//               list and into a (hidden) list box, from the same records
//   free        the records and both rendered lists freed
// and the ratios
//   read_vs_libxml2   (parse + walk + doc_free) / (libxml2_parse + libxml2_free)
//   list_box_vs_strings  render_list_box / render_strings
//
// BM_PeakMemory/N: the peak resident memory of the journal window's path
// (the journal's lines, parse, walk, document freed, render into a list box)
// above what the process held before, against the journal's size; and the
// resident memory the document and the records alone take.
#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <malloc.h>
#include <stdlib.h>

#include <chrono>
#include <climits>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/JournalRender.h"
#include "platform/rtl/strings.h"
#include "platform/vcl/controls.h"
#include "platform/vcl/forms.h"
#include "platform/xml/xmldoc.h"

namespace {

// Receipts of the sample journal's shape, Z-reports and, every tenth
// document, a service receipt with a cash deposit and withdrawal; one
// document per line, as the journal window assembles them.
std::vector<AnsiString> journal_lines(int documents) {
  std::vector<AnsiString> lines = {R"(<?xml version="1.0" encoding="windows-1251"?>)", R"(<RQ V="1">)"};
  int receipt_no = 0;
  int z_no = 0;
  for (int d = 0; d < documents; ++d) {
    const std::string di = std::to_string(1000 + d);
    std::string line =
        R"(<DAT DI=")" + di + R"(" DT="0" FN="3000123456" TN=")" + "ПН"_a + R"( 123456789012" V="1" ZN="400123456">)";
    if (d % 10 == 9) {
      line += R"(<C T="2"><I N="1" NM=")" + "ГОТІВКА"_a + R"(" SM="50000" T="0"></I><O N="2" NM=")" + "ГОТІВКА"_a +
              R"(" SM="1000" T="0"></O><E CS="1" FN="3000123456" N="3" NO=")" + std::to_string(++receipt_no) +
              R"(" SM="0" TS="20170315103000"></E></C>)";
    } else if (d % 2 == 0) {
      line += R"(<C T="0">)";
      for (int n = 1; n <= 3; ++n) line += R"(<L N=")" + std::to_string(n) + R"(">)" + "Дякуємо за покупку"_a + "</L>";
      for (int n = 4; n <= 15; ++n)
        line += R"(<P C="10)" + std::to_string(n) + R"(" N=")" + std::to_string(n) + R"(" NM=")" + "Хліб білий"_a +
                R"(" SM="1850" TX="1"></P>)";
      line += R"(<M N="16" NM=")" + "ГОТІВКА"_a + R"(" SM="22200" T="0"></M>)";
      line += R"(<E CS="1" FN="3000123456" N="17" NO=")" + std::to_string(++receipt_no) +
              R"(" SM="22200" TS="20170315103000">)";
      for (int t = 1; t <= 3; ++t)
        line += R"(<TX TX=")" + std::to_string(t) + R"(" TXAL="0" TXPR="20.00" TXSM="1233" TXTY="0"></TX>)";
      line += "</E></C>";
    } else {
      line += R"(<Z NO=")" + std::to_string(++z_no) + R"("><IO NM=")" + "ГОТІВКА"_a +
              R"(" SMI="0" SMO="0" SMT="22200" T="0"></IO><M NM=")" + "ГОТІВКА"_a +
              R"(" SMI="22200" SMO="0" T="0"></M><NC NI="1" NO="0"></NC>)";
      for (int t = 1; t <= 3; ++t)
        line += R"(<TXS DTI="0" DTO="0" DTPR="0" SMI="22200" SMO="0" TS="20170315" TX=")" + std::to_string(t) +
                R"(" TXAL="0" TXI="1233" TXO="0" TXPR="20.00" TXTY="0"></TXS>)";
      line += "</Z>";
    }
    line += "<TS>20170315103000</TS></DAT><MAC DI=\"" + di + "\" NT=\"" + di +
            "\">QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVoxMjM0</MAC>";
    lines.push_back(std::move(line));
  }
  lines.push_back("</RQ>");
  return lines;
}

std::string joined(const std::vector<AnsiString>& lines) {
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += "\r\n";
    text += lines[i];
  }
  return text;
}

// A hidden list box, as the journal window's is while a request runs.
TListBox& list_box() {
  static TListBox* box = [] {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    Application->Initialize();
    auto* b = new TListBox(new TForm(Application));
    b->SetFontName("Courier New");
    return b;
  }();
  return *box;
}

std::unique_ptr<TJournalRender> ready_renderer() {
  auto r = std::make_unique<TJournalRender>();
  r->FirstNumber = 1;
  r->LastNumber = INT_MAX;  // every document
  return r;
}

using Clock = std::chrono::steady_clock;

template <class F>
void timed(double& total, F&& f) {
  const auto t0 = Clock::now();
  f();
  total += std::chrono::duration<double>(Clock::now() - t0).count();
}

void BM_ReadAndRender(benchmark::State& state) {
  const int documents = static_cast<int>(state.range(0));
  const std::vector<AnsiString> lines = journal_lines(documents);
  const std::string text = joined(lines);
  TListBox& box = list_box();
  double lx_parse = 0, lx_free = 0, parse = 0, walk = 0, doc_free = 0, strings = 0, listed = 0, freed = 0;
  for (auto _ : state) {
    xmlDocPtr plain = nullptr;
    timed(lx_parse, [&] {
      plain = xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr, XML_PARSE_NONET);
    });
    benchmark::DoNotOptimize(plain);
    timed(lx_free, [&] { xmlFreeDoc(plain); });

    TXMLDocument doc;
    auto render = ready_renderer();
    timed(parse, [&] {
      doc.SetXML(lines);
      doc.SetActive(true);
    });
    timed(walk, [&] { render->WalkRoot(doc.DocumentElement()); });
    timed(doc_free, [&] { doc.SetActive(false); });
    if (render->Journal.get_current_index() != documents) state.SkipWithError("the walk lost documents");

    // A first render creates the records that rendering reads and the XML
    // left out, so that the two measured renders do the same work.
    auto strings_out = std::make_unique<TStringList>();
    render->RenderJournal(*strings_out, TJournalRender::receipts_and_z_reports, ShopHeader{});
    const int line_count = strings_out->Count();
    strings_out->Clear();
    timed(strings, [&] { render->RenderJournal(*strings_out, TJournalRender::receipts_and_z_reports, ShopHeader{}); });
    box.Items().Clear();
    timed(listed, [&] { render->RenderJournal(box.Items(), TJournalRender::receipts_and_z_reports, ShopHeader{}); });
    if (strings_out->Count() != line_count || box.Items().Count() != line_count)
      state.SkipWithError("the renders differ");

    timed(freed, [&] {
      render.reset();
      strings_out.reset();
      box.Items().Clear();
    });
    state.SetIterationTime(0);  // every figure is a counter
  }
  const double n = static_cast<double>(state.iterations());
  auto ms = [n](double seconds) { return benchmark::Counter(seconds * 1000 / n); };
  state.counters["libxml2_parse"] = ms(lx_parse);
  state.counters["libxml2_free"] = ms(lx_free);
  state.counters["parse"] = ms(parse);
  state.counters["walk"] = ms(walk);
  state.counters["doc_free"] = ms(doc_free);
  state.counters["render_strings"] = ms(strings);
  state.counters["render_list_box"] = ms(listed);
  state.counters["free"] = ms(freed);
  state.counters["read_vs_libxml2"] = benchmark::Counter((parse + walk + doc_free) / (lx_parse + lx_free));
  state.counters["list_box_vs_strings"] = benchmark::Counter(listed / strings);
  state.counters["journal_MB"] = benchmark::Counter(static_cast<double>(text.size()) / (1 << 20));
}
BENCHMARK(BM_ReadAndRender)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Resident memory in bytes: the current figure, and the peak since the last reset.
long status_kb(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const std::string key = std::string(field) + ":";
  while (std::getline(in, line))
    if (line.compare(0, key.size(), key) == 0) return std::stol(line.substr(key.size()));
  return -1;
}
double resident() {
  return status_kb("VmRSS") * 1024.0;
}
double peak() {
  return status_kb("VmHWM") * 1024.0;
}
// Sets the peak back to the current figure; false where the kernel cannot.
bool reset_peak() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  clear.close();
  return !clear.fail();
}

void BM_PeakMemory(benchmark::State& state) {
  const int documents = static_cast<int>(state.range(0));
  TListBox& box = list_box();
  double peak_ratio = 0, document_ratio = 0, records_ratio = 0, journal_size = 0;
  for (auto _ : state) {
    box.Items().Clear();
    malloc_trim(0);
    const double before = resident();
    if (!reset_peak()) state.SkipWithError("the kernel cannot reset the peak");
    {
      const std::vector<AnsiString> lines = journal_lines(documents);  // the window's raw list
      journal_size = 0;
      for (const AnsiString& line : lines) journal_size += static_cast<double>(line.size() + 2);
      TXMLDocument doc;
      auto render = ready_renderer();
      const double at_start = resident();
      doc.SetXML(lines);
      doc.SetActive(true);
      const double parsed = resident();
      render->WalkRoot(doc.DocumentElement());
      const double walked = resident();
      doc.SetActive(false);
      render->RenderJournal(box.Items(), TJournalRender::receipts_and_z_reports, ShopHeader{});
      peak_ratio = (peak() - before) / journal_size;
      document_ratio = (parsed - at_start) / journal_size;
      records_ratio = (walked - parsed) / journal_size;
    }
    box.Items().Clear();
    state.SetIterationTime(0);
  }
  state.counters["journal_MB"] = benchmark::Counter(journal_size / (1 << 20));
  state.counters["peak_vs_journal"] = benchmark::Counter(peak_ratio);
  state.counters["document_vs_journal"] = benchmark::Counter(document_ratio);
  state.counters["records_vs_journal"] = benchmark::Counter(records_ratio);
}
BENCHMARK(BM_PeakMemory)->Arg(1000)->Arg(10000)->Arg(100000)->Iterations(1)->UseManualTime();

}  // namespace
