// Rendering a receipt whose one sale line has a name of 1, 2 and 4 MB: the
// name runs over lines of 34 characters, so the time should grow with the
// name's length and no faster (the fitted complexity is printed as "BigO").
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "app/JournalRender.h"
#include "platform/rtl/strings.h"
#include "platform/rtl/sysutils.h"
#include "platform/xml/xmldoc.h"

namespace {

void BM_RenderLongItemName(benchmark::State& state) {
  DecimalSeparator = '.';
  const auto length = static_cast<std::size_t>(state.range(0));
  std::string name;
  name.reserve(length);
  while (name.size() < length) name += "abcdefghijklmnopqrstuvwxyz0123456789";
  name.resize(length);
  const std::vector<AnsiString> xml = {
      R"(<?xml version="1.0" encoding="windows-1251"?>)", R"(<RQ V="1">)",
      R"(<DAT DI="1" DT="0" FN="1" TN="1" V="1" ZN="1"><C T="0"><P N="1" NM=")" + name +
          R"(" Q="1000" PRC="100" SM="100" TX="1"></P><E N="2" NO="5" SM="100" TX="1"></E></C>)"
          R"(<TS>20170315103000</TS></DAT><MAC DI="1" NT="1">QUJD</MAC>)",
      "</RQ>"};

  TXMLDocument doc;
  doc.SetXML(xml);
  doc.SetActive(true);
  TJournalRender render;
  render.WalkRoot(doc.DocumentElement());
  doc.SetActive(false);
  render.FirstNumber = render.LastNumber = 5;

  for (auto _ : state) {
    TStringList out;
    render.RenderJournal(out, TJournalRender::receipts, ShopHeader{});
    if (out.Count() < static_cast<int>(length / 34)) state.SkipWithError("the name was not wrapped");
    benchmark::DoNotOptimize(out.Count());
  }
  state.SetComplexityN(state.range(0));
  state.SetBytesProcessed(static_cast<std::int64_t>(length) * state.iterations());
}
BENCHMARK(BM_RenderLongItemName)
    ->Arg(1 << 20)
    ->Arg(2 << 20)
    ->Arg(4 << 20)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace
