// Parsing and walking a journal of 10,000 documents, against libxml2's parse
// of the same text alone. The "ratio" counter is (parse + walk) / parse.
#include <benchmark/benchmark.h>
#include <libxml/parser.h>

#include <chrono>
#include <string>
#include <vector>

#include "app/JournalWalk.h"
#include "platform/xml/xmldoc.h"

namespace {

// Receipts of the sample journal's shape alternating with Z-reports, one
// document per line, as the journal window assembles them.
std::vector<AnsiString> journal_lines(int documents) {
  std::vector<AnsiString> lines = {R"(<?xml version="1.0" encoding="windows-1251"?>)", R"(<RQ V="1">)"};
  for (int d = 0; d < documents; ++d) {
    const std::string di = std::to_string(1000 + d);
    std::string line =
        R"(<DAT DI=")" + di + R"(" DT="0" FN="3000123456" TN=")" + "ПН"_a + R"( 123456789012" V="1" ZN="400123456">)";
    if (d % 2 == 0) {
      line += R"(<C T="0">)";
      for (int n = 1; n <= 3; ++n) line += R"(<L N=")" + std::to_string(n) + R"(">)" + "Дякуємо за покупку"_a + "</L>";
      for (int n = 4; n <= 15; ++n)
        line += R"(<P C="10)" + std::to_string(n) + R"(" N=")" + std::to_string(n) + R"(" NM=")" + "Хліб білий"_a +
                R"(" SM="1850" TX="1"></P>)";
      line += R"(<M N="16" NM=")" + "ГОТІВКА"_a + R"(" SM="22200" T="0"></M>)";
      line += R"(<E CS="1" FN="3000123456" N="17" NO=")" + std::to_string(d / 2 + 1) +
              R"(" SM="22200" TS="20170315103000">)";
      for (int t = 1; t <= 3; ++t)
        line += R"(<TX TX=")" + std::to_string(t) + R"(" TXAL="0" TXPR="20.00" TXSM="1233" TXTY="0"></TX>)";
      line += "</E></C>";
    } else {
      line += R"(<Z NO=")" + std::to_string(d / 2 + 1) + R"("><IO NM=")" + "ГОТІВКА"_a +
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
  for (const AnsiString& line : lines) text += line + "\r\n";
  return text;
}

using Clock = std::chrono::steady_clock;

void BM_ParseAndWalkVsLibxmlParse(benchmark::State& state) {
  const std::vector<AnsiString> lines = journal_lines(10000);
  const std::string text = joined(lines);
  double parse_seconds = 0;
  double walk_seconds = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    xmlDocPtr plain = xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr, XML_PARSE_NONET);
    benchmark::DoNotOptimize(plain);
    xmlFreeDoc(plain);
    const auto t1 = Clock::now();

    TXMLDocument doc;
    doc.SetXML(lines);
    doc.SetActive(true);
    TJournalWalk walk;
    walk.WalkRoot(doc.DocumentElement());
    benchmark::DoNotOptimize(walk.Journal.get_current_index());
    doc.SetActive(false);
    const auto t2 = Clock::now();

    if (walk.Journal.get_current_index() != 10000) state.SkipWithError("the walk lost documents");
    parse_seconds += std::chrono::duration<double>(t1 - t0).count();
    const double ours = std::chrono::duration<double>(t2 - t1).count();
    walk_seconds += ours;
    state.SetIterationTime(ours);
  }
  state.counters["libxml2_parse_ms"] = benchmark::Counter(parse_seconds * 1000 / state.iterations());
  state.counters["parse_walk_ms"] = benchmark::Counter(walk_seconds * 1000 / state.iterations());
  state.counters["ratio"] = benchmark::Counter(walk_seconds / parse_seconds);
  state.SetBytesProcessed(static_cast<std::int64_t>(text.size()) * state.iterations());
}
BENCHMARK(BM_ParseAndWalkVsLibxmlParse)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
