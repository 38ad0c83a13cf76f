// Any journal text is parsed and walked to the end or to a clear exception of
// the system's family, never to a crash.
#include <cstdint>
#include <string>
#include <vector>

#include "app/JournalWalk.h"
#include "platform/rtl/exceptions.h"
#include "platform/xml/xmldoc.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TXMLDocument doc;
  doc.SetXML({std::string(reinterpret_cast<const char*>(data), size)});
  try {
    doc.SetActive(true);
    TJournalWalk walk;
    walk.WalkRoot(doc.DocumentElement());
    TJournalWalk reduced(TJournalWalk::Options{{}, false});
    reduced.WalkRoot(doc.DocumentElement());
  } catch (const Exception&) {
  }
  return 0;
}
