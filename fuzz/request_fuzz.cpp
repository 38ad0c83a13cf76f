// Any conversation with the register becomes a request XML without a crash:
// the journal window asks a bounded range of numbers part by part, over the
// serial link or USB, and the register answers with whatever the input says
// (base64 pieces, "D;", any bytes, failures, no answer with the "Нет связи!"
// box answered either way, a close of the wait window); the lines it
// assembled are then parsed, walked and rendered as the request driver does.
// The target aborts when the lines lack their frame or hold more documents
// than numbers were asked.
//
// Input: byte 0 the set-up (bit 0 USB, bits 1-2 the document type, bit 3 the
// application active), byte 1 the first number (0-239: 1-240; 240-247: from
// INT_MIN; 248-255: up to INT_MAX), byte 2 how many numbers (its low three
// bits); then the register's answers in order, one a tag byte each:
//   'B' a reply: the bytes that follow up to and including the first CR (or
//       to the end of the input), at most a buffer's worth
//   'N' no answer (-1) and Retry in the box; 'C' no answer and Cancel
//   'A' the user closes the wait window; the next tag answers the exchange
//   any other byte: the failure result failures[tag % 8]
// Once the answers run out, every exchange is answered "D;".
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/Attention.h"
#include "app/Unit1.h"
#include "app/Unit53.h"
#include "link/frame.h"
#include "platform/rtl/exceptions.h"
#include "platform/rtl/sleep.h"
#include "platform/rtl/strings.h"
#include "platform/vcl/modal.h"
#include "platform/xml/xmldoc.h"

// Only to keep the wait window from painting.
#include <QWidget>

namespace {

constexpr int failures[] = {0, -2, -3, -5, -10, -12, -15, -1000};

struct Conversation {
  const std::uint8_t* at;
  const std::uint8_t* end;
  vcl::ModalScript* script;

  // Plays the register's side of one exchange into reply_buffer.
  int answer(bool serial) {
    for (; at != end && *at == 'A'; ++at) Form3->AbortReading = true;
    if (at == end) return reply(serial, reinterpret_cast<const std::uint8_t*>("D;\r"), 3);
    const std::uint8_t tag = *at++;
    switch (tag) {
      case 'B': {
        const auto* cr = static_cast<const std::uint8_t*>(std::memchr(at, '\r', end - at));
        const std::uint8_t* stop = cr ? cr + 1 : end;
        const int r = reply(serial, at, stop - at);
        at = stop;
        return r;
      }
      case 'N':
      case 'C':
        script->answer(tag == 'N' ? IDRETRY : IDCANCEL);
        return link_status::no_answer;
      default:
        return failures[tag % 8];
    }
  }

  // The bytes where the link's exchange leaves them: from byte 0 after a
  // serial exchange, behind an LF after a USB one.
  static int reply(bool serial, const std::uint8_t* bytes, std::size_t size) {
    const std::size_t from = serial ? 0 : 1;
    if (!serial) reply_buffer[0] = '\n';
    if (size > reply_buffer_size - from) size = reply_buffer_size - from;
    std::memcpy(reply_buffer + from, bytes, size);
    return static_cast<int>(from + size);
  }
};

// The program's windows, once, on the offscreen platform, with the user's
// folders in a temporary one and the waits spent at once. The wait window
// is not painted: its drawing is Qt's and would cost more than the rest.
void create_windows() {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  const char* tmp = std::getenv("TMPDIR");
  std::string home = std::string(tmp && *tmp ? tmp : "/tmp") + "/request_fuzz_XXXXXX";
  if (!mkdtemp(home.data())) std::abort();
  static const std::string folder = home;
  std::atexit([] { std::filesystem::remove_all(folder); });
  setenv("XDG_STATE_HOME", folder.c_str(), 1);
  setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
  rtl::set_sleeper([](unsigned) {});
  vcl::ModalScript script;  // the start-up's boxes, if any, answer as Esc
  Application->SetTitle("rontavel");
  Application->CreateForm(Form3);
  Application->CreateForm(Form53);
  Application->CreateForm(Form4);
  Form3->ComboBox3->SetText("1");
  Form4->widget()->setUpdatesEnabled(false);
  // Before Qt's own statics go, as the program's message loop ends.
  std::atexit([] { Application->DestroyForms(); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool created = (create_windows(), true);
  (void)created;
  if (size < 3) return 0;

  const bool serial = (data[0] & 1) == 0;
  const int document_type = (data[0] >> 1) & 3;
  const long long first = data[1] < 240   ? data[1] + 1
                          : data[1] < 248 ? INT_MIN + (data[1] - 240)
                                          : INT_MAX - (255 - data[1]);
  const int last =
      static_cast<int>(std::max<long long>(INT_MIN, std::min<long long>(INT_MAX, first + (data[2] & 7) - 1)));
  vcl::ModalScript script;
  Conversation conversation{data + 3, data + size, &script};
  Form53->Link = [&conversation](char, bool serial_link, int, const char*) { return conversation.answer(serial_link); };
  Form3->Shape1->SetBrushColor(serial ? clLime : clRed);
  Form3->AppActive = (data[0] & 8) != 0;
  Form3->AbortReading = false;
  if (Form53->ComboBox1->ItemIndex() != document_type) Form53->ComboBox1->SetItemIndex(document_type);
  Form53->FirstNumber = static_cast<int>(first);
  Form53->LastNumber = last;

  // The request and then, as the request driver does, the parse, the walk and the rendering of its lines
  // (into a string list: the list box would cost more than the rest together).
  Form53->RequestNumbers(static_cast<int>(first), last, document_type == 0 ? 0 : 1);
  // Whatever the register said: the prolog and the root around at most one line a number, none with a NUL.
  const std::vector<AnsiString>& xml = Form53->ListBox1->Items().lines();
  const long long numbers = last < first ? 0 : last - first + 1;
  if (xml.size() < 3 || static_cast<long long>(xml.size()) - 3 > numbers ||
      xml[0] != R"(<?xml version="1.0" encoding="windows-1251"?>)" || xml[1] != R"(<RQ V="1">)" ||
      xml.back() != "</RQ>")
    std::abort();
  for (const AnsiString& line : xml)
    if (line.find('\0') != AnsiString::npos) std::abort();

  TXMLDocument document;
  document.SetXML(Form53->ListBox1->Items().lines());
  try {
    document.SetActive(true);
    Form53->WalkRoot(document.DocumentElement());
    TStringList lines;
    Form53->RenderJournal(lines, document_type, ShopHeader::of(*Form3));
  } catch (const Exception&) {
  }

  // Back to the state after start-up, so that what one input leaves (lines, records, names the tables
  // learnt) neither steers the next one nor looks like a leak of this one.
  Form53->Link = TForm53::RegisterExchange;
  Form53->ListBox1->Items().Clear();
  Form53->Journal = rq();
  Form53->ParseState = control();
  for (sootv* map :
       {&Form53->ReceiptStatus, &Form53->ZStatus, &Form53->IndexToDi, &Form53->DiToReceiptNo, &Form53->DiToZNo})
    map->clear();
  return 0;
}
