// The register's side of the link, without a transport: it is fed the bytes
// the system sends and queues what it answers as chunks, one chunk per write
// burst. The pseudo-terminal front (pty_register.h) writes the chunks to a
// serial line in order; the fake USB library returns one chunk per bulk read.
//
// What it understands of the system's bytes:
//   PAD                     filler, skipped between runs
//   DC1 DC1 d d             select; answered only when d d is its own address
//   DC3 DC3                 deselect
//   ACK                     the system accepted the last reply (counted)
//   LF text CR crc crc      a frame; answered only while selected; a frame
//                           whose CRC is wrong gets a NAK and no reply
//
// Its answers, unless a scripted step says otherwise:
//   select   one chunk: LF, the select answer (Options::select_answer, the
//            default "ECR" + the two address digits + ";"), CR, CRC
//   frame    a chunk with ACK, then a chunk LF, text, CR, CRC, where text is
//     R<t>;<r>;       for table 6 and rows 1..20: "6;<r>;0;<row text>;" with the
//                     row text in the register's code page; else "E;"
//     F;<10 fields>;  "<first>;<last>;": the lowest and highest receipt
//                     number (E's NO) of the journal documents whose TS lies
//                     in the range (minutes, both ends included); "0;0;" when
//                     none; set_number_range() fixes the answer instead
//     B;k;n;p;        part p of the journal document of kind k (0 Z-report,
//                     keyed by Z's NO; else receipt, keyed by E's NO) and
//                     number n: base64 (RFC 4648, padded) of the document's
//                     bytes [p * part_size, (p + 1) * part_size); "D;" when
//                     there is no such document or part
//     other           "E;"
//
// The engine is thread-safe: a front's thread may feed it while the test's
// thread scripts it and reads what it recorded.
#pragma once

#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "link/frame.h"

namespace sim {

using Bytes = std::vector<std::uint8_t>;

// The two CRC bytes (high, low) that follow a text and its CR on the wire;
// text_and_cr holds the bytes the CRC covers (the text and the CR).
std::array<std::uint8_t, 2> crc_of(const Bytes& text_and_cr);
// LF, text, CR and the CRC: a correct reply or frame for the text.
Bytes framed(const Bytes& text);

// What the register does instead of its normal answer to one select or frame.
// Fields combine: the default Reply is the normal answer.
struct Reply {
  // Replaces the text of the answer (the bytes between LF and CR). May hold
  // PAD or any other byte; the CRC then covers the bytes as sent.
  std::optional<Bytes> text;
  // Frames only: the byte sent before the reply (ACK; NAK or any other byte
  // to refuse); nullopt sends none.
  std::optional<std::uint8_t> ack = control_byte::ACK;
  // false: nothing follows the ack byte (a refused or unanswered frame).
  bool send_reply = true;
  // The low CRC byte is inverted.
  bool bad_crc = false;
  // Explicit CRC bytes, sent instead of the right ones.
  std::optional<std::array<std::uint8_t, 2>> crc;
  // Only the first `cut` bytes of LF text CR crc crc are sent (0: not even
  // the LF), to leave out the LF, text or CRC bytes.
  std::optional<std::size_t> cut;
  // Bytes sent between the ack byte and the LF (noise an exchange must skip).
  Bytes before_lf;
  // Offsets into LF text CR crc crc at which a new chunk begins, ascending.
  std::vector<std::size_t> split;
  // Sent as they stand after the ack byte, instead of the framed reply.
  std::optional<Bytes> raw;
  // The answer is kept back until release_held(): a register that answers
  // late, after the system has waited.
  bool held = false;

  static Reply silence() {
    Reply r;
    r.ack.reset();
    r.send_reply = false;
    return r;
  }
  // A frame answered by this byte instead of ACK, and nothing else.
  static Reply refuse(std::uint8_t byte = 0x15) {
    Reply r;
    r.ack = byte;
    r.send_reply = false;
    return r;
  }
  static Reply with_text(std::string_view text) {
    Reply r;
    r.text = Bytes(text.begin(), text.end());
    return r;
  }
};

enum class On { select, frame };

// A scripted answer: applies to the next `times` selects or frames (of the
// given command letter, or any when 0). Of the steps queued, the earliest that
// matches an event is used.
struct Step {
  On on = On::frame;
  char command = 0;
  int times = 1;
  Reply reply;
};

struct Options {
  int address = 1;              // network number, 1 to 99
  std::string select_answer;    // empty: "ECR" + address digits + ";"
  std::size_t part_size = 600;  // document bytes per B part
  bool acknowledge_f = true;    // false: F replies come without the ACK chunk
};

class SimRegister {
 public:
  explicit SimRegister(Options options = {});

  // The bytes the system sent, in any pieces.
  void feed(const std::uint8_t* data, std::size_t size);

  bool has_output() const;
  // The next chunk, or an empty one when none is queued.
  Bytes take_chunk();
  // Called (from any thread, without the engine's lock) whenever chunks are
  // queued outside feed(), by release_held().
  void on_output(std::function<void()> listener);

  void script(Step step);
  void clear_script();
  // Queues the answers kept back by Reply::held.
  void release_held();

  // Every byte fed so far.
  Bytes received() const;
  void clear_received();
  // Waits until at least `count` bytes were fed; false on time-out.
  bool wait_received(std::size_t count, int timeout_ms) const;
  // The texts (between LF and CR) of the frames addressed to it, in order.
  std::vector<std::string> frames() const;
  int selects() const;  // selects addressed to it
  int acks() const;     // ACK bytes received

  // The journal: every line that holds "<DAT" is one document (DAT and MAC),
  // taken from "<DAT" to the end of its "</MAC>" (to the line's end when it
  // has none). Replaces the journal held. Returns the documents taken.
  std::size_t load_journal(std::string_view xml_text);
  // Throws std::runtime_error when the file cannot be read.
  std::size_t load_journal_file(const std::string& path);
  // A row of table 6 (1..20), Windows-1251 text.
  void set_table_row(int row, std::string text);
  void set_number_range(int first, int last);

 private:
  struct Document {
    int kind = 1;
    int number = 0;
    long long stamp = -1;  // YYYYMMDDhhmm of TS, -1 when absent
    std::string text;
  };
  enum class State { idle, select1, select2, select3, deselect1, text, crc1, crc2 };

  void step(std::uint8_t b);
  void on_select();
  void on_frame();
  Bytes answer_text(const std::string& command) const;
  std::optional<Reply> take_step(On on, char command);
  void emit(const Bytes& text, const Reply& reply, bool is_frame, bool with_ack);

  mutable std::mutex mutex_;
  mutable std::condition_variable fed_;
  Options options_;
  std::function<void()> listener_;
  State state_ = State::idle;
  char digits_[2] = {0, 0};
  bool selected_ = false;
  Bytes frame_;
  std::uint8_t frame_crc_[2] = {0, 0};
  std::deque<Bytes> output_;
  std::deque<Bytes> held_;
  std::deque<Step> steps_;
  Bytes received_;
  std::vector<std::string> frames_;
  int selects_ = 0;
  int acks_ = 0;
  std::vector<Document> journal_;
  std::map<int, std::string> rows_;
  std::optional<std::pair<int, int>> range_;
};

}  // namespace sim
