// The journal window's conversation with the register: number and date
// ranges, the B requests part by part, and the request XML in ListBox1 and
// temp.xml.
#include <cstring>
#include <string>

#include "app/Attention.h"
#include "app/Unit1.h"
#include "app/Unit53.h"
#include "app/UserFiles.h"
#include "link/codepage.h"
#include "link/frame.h"
#include "link/serial.h"
#include "link/usb.h"
#include "platform/rtl/sleep.h"
#include "platform/rtl/sysutils.h"

namespace {

const char* const xml_prolog = R"(<?xml version="1.0" encoding="windows-1251"?>)";
const char* const xml_root_start = R"(<RQ V="1">)";
const char* const xml_root_end = "</RQ>";
const char* const document_end = "</MAC>";

// Parts asked of one number at most: the part field is a signed 16-bit number on the register.
constexpr int part_limit = 32768;
// Failed exchanges in one request before the number being fetched is given up.
constexpr int failure_limit = 5;
constexpr unsigned retry_pause_ms = 200;
// The USB B exchange clears this much of the buffer so that a short reply ends in a NUL.
constexpr std::size_t usb_cleared_bytes = 300;

// The dates and times of the four masked edits.
struct DateRange {
  date_e start;
  date_e end;
  time_e start_time;
  time_e end_time;
};

DateRange date_range_of(const TForm53& form) {
  date_e start;
  date_e end;
  start.parse(form.Edit4->Text());
  end.parse(form.Edit5->Text());
  return {start, end, time_e(form.Edit6->Text()), time_e(form.Edit7->Text())};
}

// The reply text in reply_buffer from `from` up to the first `end` byte or NUL,
// never beyond the buffer: a reply that lacks its end reads what the buffer holds.
AnsiString reply_text(std::size_t from, char end) {
  const char* begin = reinterpret_cast<const char*>(reply_buffer) + from;
  const std::size_t size = reply_buffer_size - from;
  std::size_t length = 0;
  while (length < size && begin[length] != end && begin[length] != '\0') ++length;
  return AnsiString(begin, length);
}

bool is_no_data_reply(const AnsiString& reply) {
  return reply.size() >= 2 && reply[0] == 'D' && reply[1] == ';';
}

}  // namespace

int TForm53::RegisterExchange(char command, bool serial, int device, const char* text) {
  if (serial) return command == 'B' ? exchange_b(device, text, 0, 1) : exchange_f(device, text, 0, 1);
  return command == 'B' ? usb_exchange_b(device, text, 0, 1) : usb_exchange_f(device, text, 0, 1);
}

int TForm53::exchange(char command, const AnsiString& text, AnsiString& reply) {
  const int device = StrToInt(Form3->ComboBox3->Text());
  const bool serial = Form3->Shape1->BrushColor() == clLime;
  reply.clear();
  if (!serial && command == 'B') std::memset(reply_buffer, 0, usb_cleared_bytes);
  const int r = Link(command, serial, device, text.c_str());
  // The serial exchanges store the reply without its LF; the USB exchanges keep it at byte 0.
  if (r > 0) reply = reply_text(serial ? 0 : 1, command == 'B' ? '\r' : '\0');
  return r;
}

int TForm53::StartRequestByNumbers() {
  FirstNumber = StrToInt(Edit1->Text());
  LastNumber = StrToInt(Edit2->Text());
  if (FirstNumber >= 1 && LastNumber >= FirstNumber) {
    RequestNumbers(FirstNumber, LastNumber, ComboBox1->ItemIndex() == 0 ? 0 : 1);
    return 0;
  }
  if (FirstNumber < 1)
    ShowMessage("Началный номер должен быть >0!"_a);
  else
    ShowMessage("Конечный номер должен быть не меньше начального!"_a);
  return 1;
}

int TForm53::StartRequestByDates() {
  const auto [start, end, start_time, end_time] = date_range_of(*this);
  // Two-digit years compare as numbers: 00 comes before 99. Times are not compared.
  const bool end_before_start = end.year.get() < start.year.get() ||
                                (end.year.get() == start.year.get() &&
                                 (end.month.get() < start.month.get() ||
                                  (end.month.get() == start.month.get() && end.day.get() < start.day.get())));
  if (end_before_start) {
    ShowMessage("Конечная дата должна быть не меньше начальной!"_a);
    return 1;
  }
  int first = 1;
  int last = 1;
  NumbersForDateRange(first, last);
  Journal.first_receipt_no.set(first);
  Journal.last_receipt_no.set(last);
  FirstNumber = first;
  LastNumber = last;
  RequestNumbers(first, last, 1);
  return 0;
}

void TForm53::NumbersForDateRange(int& first, int& last) {
  const auto [start, end, start_time, end_time] = date_range_of(*this);
  const AnsiString text = start.param_text() + start_time.param_text() + end.param_text() + end_time.param_text();
  AnsiString reply;
  if (exchange('F', text, reply) > 0) {
    first = ReplyField(reply, 1);
    last = ReplyField(reply, 2);
  }
}

int TForm53::ReplyField(const AnsiString& text, int field) {
  const std::size_t first_end = text.find(';');
  const AnsiString field1 = first_end == AnsiString::npos ? AnsiString() : text.substr(0, first_end);
  const AnsiString rest = first_end == AnsiString::npos ? text : text.substr(first_end + 1);
  const std::size_t second_end = rest.find(';');
  const AnsiString field2 = second_end == AnsiString::npos ? AnsiString() : rest.substr(0, second_end);
  if (field == 1) return StrToInt(field1);
  if (field == 2) return StrToInt(field2);
  return -1;
}

void TForm53::RequestNumbers(int first, int last, int request_kind) {
  Form4->Show();
  TStrings& xml = ListBox1->Items();
  xml.Clear();
  xml.Add(xml_prolog);
  xml.Add(xml_root_start);
  int failure_count = 0;
  StopFlag = 0;

  // Wide enough that the step past INT_MAX ends the loop instead of wrapping.
  for (long long n = first; n <= last && StopFlag == 0; ++n) {
    std::string document_text;
    bool retry_number;
    do {
      retry_number = false;
      Form4->Repaint();
      Form4->Update();
      // The one point of the loop where the wait window's close query can run.
      Application->ProcessMessages();
      document_text.clear();
      for (int part = 0; part < part_limit; ++part) {
        const AnsiString text = IntToStr(request_kind) + ";" + std::to_string(n) + ";" + IntToStr(part) + ";";
        AnsiString reply;
        const int r = exchange('B', text, reply);
        if (r <= 0) {
          if (r == link_status::no_answer) {
            if (Application->MessageBox("Повторить"_a, "Нет связи!"_a, MB_RETRYCANCEL) == IDRETRY) {
              retry_number = true;
              break;
            }
            Form3->AbortReading = true;
          }
          if (Form3->AbortReading) break;
          Sleep(retry_pause_ms);
          if (++failure_count < failure_limit) {
            --part;  // the same part again
            continue;
          }
          document_text.clear();
          failure_count = 0;
          break;
        }
        if (is_no_data_reply(reply)) {
          failure_count = 0;
          break;
        }
        const std::string piece = base64_decode(reply);
        document_text += piece;
        // Only a piece that holds the whole end tag ends the number.
        if (piece.find(document_end) != std::string::npos) break;
      }
    } while (retry_number);

    // An interrupted number gets neither a line nor a status.
    if (Form3->AbortReading) break;

    sootv& status = ComboBox1->ItemIndex() == 0 ? ZStatus : ReceiptStatus;
    const int number = static_cast<int>(n);
    if (document_text.empty()) {
      status.add(number, status_nothing);
    } else {
      xml.Add(document_text.substr(0, document_text.find('\0')));
      status.add(number, status_received);
    }

    // One rounding to the 4-byte float: the quotient and the product are taken in double.
    const float percent = static_cast<float>(static_cast<double>(n - first + 1) /
                                             static_cast<double>(static_cast<long long>(last) - first + 1) * 100);
    const AnsiString progress = FloatToStrF(percent, ffFixed, 8, 2) + "%     " + std::to_string(n);
    if (Form3->AppIsActive()) {
      Form4->Label2->SetCaption(progress);
      if (Form4->Visible()) Form4->Update();
    }
  }

  xml.Add(xml_root_end);
  // Nothing reads the copy back: one that cannot be written is told and costs the request nothing.
  const AnsiString copy = temp_xml_path();
  try {
    xml.SaveToFile(copy);
  } catch (const EFileError& e) {
    report_write_failure(copy, e.ErrorCode, "Полученные документы будут показаны, но их копия в файл не записана."_a);
  }
}
