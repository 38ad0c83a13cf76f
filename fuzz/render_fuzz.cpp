// Any journal that parses is rendered by both renderers, for every document
// type and for ranges up to the ends of the int range, without a crash: a
// document that cannot be rendered ends in the system's exception family.
#include <climits>
#include <cstdint>
#include <string>

#include "app/JournalRender.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/strings.h"
#include "platform/xml/xmldoc.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  // The first two bytes choose the requested range.
  const int first = data[0] % 4 == 0 ? INT_MIN : data[0] % 4 == 1 ? 0 : data[0];
  const int last = data[1] % 4 == 0 ? INT_MAX : data[1] % 4 == 1 ? 0 : data[1];
  TXMLDocument doc;
  doc.SetXML({std::string(reinterpret_cast<const char*>(data + 2), size - 2)});
  try {
    doc.SetActive(true);
  } catch (const Exception&) {
    return 0;
  }
  for (int type = 0; type < 4; ++type) {
    TJournalRender render;
    try {
      render.WalkRoot(doc.DocumentElement());
    } catch (const Exception&) {
      return 0;
    }
    render.FirstNumber = first;
    render.LastNumber = last;
    TStringList lines;
    render.RenderJournal(lines, type, ShopHeader{true, {"  header  ", ""}});
  }
  TJournalRender test(RenderStyle::test_window(), TJournalWalk::Options{{}, false});
  TStringList lines;
  try {
    test.WalkRoot(doc.DocumentElement());
    test.RenderJournal(lines);
  } catch (const Exception&) {
  }
  return 0;
}
