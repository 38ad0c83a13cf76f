/*
 * Plays the register's end of the link as a byte-driven state machine. feed() records the bytes
 * and steps through them under the lock; a complete select or frame goes to on_select() or
 * on_frame(), which looks for a scripted Reply, falls back to the normal answer and has emit() cut
 * it into chunks. Chunks wait in output_ for take_chunk(), or in held_ until release_held(). The
 * private methods run with mutex_ already held by feed(), and since that mutex is not recursive
 * they must not call the public ones that lock it.
 */
#include "sim_register.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "link/codepage.h"

namespace sim {

namespace {

// Longest frame the register takes; the system's are at most 200 bytes.
constexpr std::size_t max_frame_text = 256;

// Three bytes make 24 bits and four characters. A short last group is filled up with zero bits and
// padded: one byte left over gives two characters and "==", two give three and "=".
std::string base64_encode(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
    std::uint32_t v = 0;
    for (std::size_t k = 0; k < 3; ++k) v = v << 8 | (k < n ? static_cast<std::uint8_t>(bytes[i + k]) : 0u);
    for (std::size_t k = 0; k < 4; ++k) out += k <= n ? base64_alphabet[(v >> (18 - 6 * k)) & 0x3F] : '=';
  }
  return out;
}

// The fields of "a;b;c;" as integers; nullopt when one is not a number.
std::optional<std::vector<int>> int_fields(std::string_view text) {
  // "6;3;" and "6;3" both give {6, 3}, as a final semicolon opens no further field. An empty
  // field, as in "6;;", a stray character or a number too big for int rejects the whole text;
  // empty text gives an empty list.
  std::vector<int> out;
  while (!text.empty()) {
    const auto semi = text.find(';');
    const std::string_view field = text.substr(0, semi);
    int v = 0;
    const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), v);
    if (ec != std::errc{} || end != field.data() + field.size()) return std::nullopt;
    out.push_back(v);
    if (semi == std::string_view::npos) break;
    text.remove_prefix(semi + 1);
  }
  return out;
}

// The whole part of attribute `name` of the first element `tag` in text.
std::optional<int> attribute_number(std::string_view text, std::string_view tag, std::string_view name) {
  for (std::size_t at = text.find(tag); at != std::string_view::npos; at = text.find(tag, at + 1)) {
    const std::size_t after = at + tag.size();
    // The tag name must end here, or a search for E would also stop at a longer name that starts
    // with E.
    if (after >= text.size() || (text[after] != ' ' && text[after] != '>' && text[after] != '/')) continue;
    const std::size_t close = text.find('>', after);
    const std::string_view element = text.substr(after, close == std::string_view::npos ? close : close - after);
    // The leading space keeps NO from matching the tail of a longer attribute name.
    const std::string key = " " + std::string(name) + "=\"";
    const auto k = element.find(key);
    if (k == std::string_view::npos) return std::nullopt;
    int v = 0;
    const char* first = element.data() + k + key.size();
    const auto [end, ec] = std::from_chars(first, element.data() + element.size(), v);
    // Only the start has to be a number: "12.50" gives 12.
    if (ec != std::errc{} || end == first) return std::nullopt;
    return v;
  }
  return std::nullopt;
}

}  // namespace

std::array<std::uint8_t, 2> crc_of(const Bytes& text_and_cr) {
  crc_state crc;
  for (auto b : text_and_cr) crc_step(crc, b);
  // The two closing zero bytes go into the sum but are not sent; framed() and on_frame() both get
  // their CRC from here.
  crc_step(crc, 0);
  crc_step(crc, 0);
  return {crc.hi, crc.lo};
}

Bytes framed(const Bytes& text) {
  Bytes covered(text);
  covered.push_back(control_byte::CR);
  const auto crc = crc_of(covered);
  Bytes out;
  out.reserve(covered.size() + 3);
  out.push_back(control_byte::LF);
  out.insert(out.end(), covered.begin(), covered.end());
  out.insert(out.end(), crc.begin(), crc.end());
  return out;
}

SimRegister::SimRegister(Options options) : options_(std::move(options)) {
  // With a size of 0, a B request would get an empty part for whatever part number and never the
  // "D;" that marks the end.
  if (options_.part_size == 0) options_.part_size = 1;
}

void SimRegister::feed(const std::uint8_t* data, std::size_t size) {
  {
    std::lock_guard lock(mutex_);
    received_.insert(received_.end(), data, data + size);
    for (std::size_t i = 0; i < size; ++i) step(data[i]);
  }
  // This wakes wait_received() only. Output queued by feed() does not call listener_, so the
  // feeding side has to look at the queue itself.
  fed_.notify_all();
}

void SimRegister::step(std::uint8_t b) {
  using namespace control_byte;
  // A return means the byte belonged to the run in progress. A break means it did not fit, and it
  // is then read again below as a possible first byte, so an LF after a lone DC1 still opens a
  // frame.
  switch (state_) {
    case State::select1:
      if (b == DC1) {
        state_ = State::select2;
        return;
      }
      break;
    case State::select2:
    case State::select3:
      if (b >= '0' && b <= '9') {
        digits_[state_ == State::select2 ? 0 : 1] = static_cast<char>(b);
        if (state_ == State::select3) {
          state_ = State::idle;
          on_select();
        } else {
          state_ = State::select3;
        }
        return;
      }
      break;
    case State::deselect1:
      if (b == DC3) {
        selected_ = false;
        state_ = State::idle;
        return;
      }
      break;
    case State::text:
      if (b == CR) {
        state_ = State::crc1;
      } else if (frame_.size() == max_frame_text) {
        // A 257th byte other than CR ends the frame unanswered; what follows is read as if between
        // runs.
        state_ = State::idle;  // no frame of ours: drop it
      } else {
        frame_.push_back(b);
      }
      return;
    case State::crc1:
      // CRC bytes are taken whatever their value, since they may well equal a control byte such as
      // LF.
      frame_crc_[0] = b;
      state_ = State::crc2;
      return;
    case State::crc2:
      frame_crc_[1] = b;
      state_ = State::idle;
      on_frame();
      return;
    case State::idle:
      break;
  }
  // Idle, or a run that broke off: the byte starts afresh.
  state_ = State::idle;
  switch (b) {
    case DC1:
      state_ = State::select1;
      break;
    case DC3:
      state_ = State::deselect1;
      break;
    case ACK:
      ++acks_;
      break;
    case LF:
      frame_.clear();
      state_ = State::text;
      break;
    default:
      break;  // PAD and stray bytes
  }
}

void SimRegister::on_select() {
  const int address = (digits_[0] - '0') * 10 + (digits_[1] - '0');
  // A select for another address also deselects this register, without an answer and without using
  // up a scripted step.
  selected_ = address == options_.address;
  if (!selected_) return;
  ++selects_;
  std::string answer = options_.select_answer;
  if (answer.empty()) answer = std::string("ECR") + digits_[0] + digits_[1] + ";";
  const Reply reply = take_step(On::select, 0).value_or(Reply{});
  emit(reply.text ? *reply.text : Bytes(answer.begin(), answer.end()), reply, false, false);
}

void SimRegister::on_frame() {
  if (!selected_) return;
  Bytes covered = frame_;
  covered.push_back(control_byte::CR);
  const auto crc = crc_of(covered);
  // A damaged frame is not recorded in frames_ and leaves the script untouched, so a step meant
  // for it serves the next good one.
  if (crc[0] != frame_crc_[0] || crc[1] != frame_crc_[1]) {
    output_.push_back({0x15});
    return;
  }
  const std::string command(frame_.begin(), frame_.end());
  frames_.push_back(command);
  const char letter = command.empty() ? 0 : command[0];
  const Reply reply = take_step(On::frame, letter).value_or(Reply{});
  const bool with_ack = letter != 'F' || options_.acknowledge_f;
  emit(reply.text ? *reply.text : answer_text(command), reply, true, with_ack);
}

std::optional<Reply> SimRegister::take_step(On on, char command) {
  // Steps that do not match keep their place. One with times 2 serves two events; one with 0 or
  // less still serves one, since the count is checked after use. The reply is copied out first
  // because erase() destroys the step.
  for (auto it = steps_.begin(); it != steps_.end(); ++it) {
    if (it->on != on || (it->command != 0 && it->command != command)) continue;
    Reply reply = it->reply;
    if (--it->times <= 0) steps_.erase(it);
    return reply;
  }
  return std::nullopt;
}

void SimRegister::emit(const Bytes& text, const Reply& reply, bool is_frame, bool with_ack) {
  // The ack byte and the reply go to the same queue, so a held answer keeps both back and in
  // order.
  std::deque<Bytes>& queue = reply.held ? held_ : output_;
  auto push = [&](Bytes chunk) {
    if (!chunk.empty()) queue.push_back(std::move(chunk));
  };
  if (is_frame && with_ack && reply.ack) push({*reply.ack});
  if (!reply.send_reply) return;
  push(reply.before_lf);
  if (reply.raw) {
    push(*reply.raw);
    return;
  }
  Bytes wire = framed(text);
  const std::size_t crc_at = wire.size() - 2;
  // The order matters: explicit CRC, inversion, cut, then split. For the text "E;" the wire holds
  // 6 bytes with the CRC at offset 4; a cut of 4 therefore drops just the CRC.
  if (reply.crc) std::copy(reply.crc->begin(), reply.crc->end(), wire.begin() + crc_at);
  if (reply.bad_crc) wire[crc_at + 1] ^= 0xFF;
  if (reply.cut && *reply.cut < wire.size()) wire.resize(*reply.cut);
  std::size_t from = 0;
  for (std::size_t at : reply.split) {
    // Offsets that do not advance or lie past the end are ignored: {2, 2, 9} on 6 bytes gives
    // chunks of 2 and 4.
    if (at <= from || at >= wire.size()) continue;
    push(Bytes(wire.begin() + from, wire.begin() + at));
    from = at;
  }
  push(Bytes(wire.begin() + from, wire.end()));
}

Bytes SimRegister::answer_text(const std::string& command) const {
  auto text = [](std::string s) { return Bytes(s.begin(), s.end()); };
  const std::string_view body = std::string_view(command).substr(command.empty() ? 0 : 1);
  const char letter = command.empty() ? 0 : command[0];
  if (letter == 'R') {
    const auto f = int_fields(body);
    if (!f || f->size() != 2 || (*f)[0] != 6 || (*f)[1] < 1 || (*f)[1] > 20) return text("E;");
    std::string row;
    // A row that was not set is answered with empty text, as in "6;5;0;;", and not refused.
    if (auto it = rows_.find((*f)[1]); it != rows_.end())
      for (char c : it->second) row += static_cast<char>(cp1251_to_device[static_cast<std::uint8_t>(c)]);
    return text("6;" + std::to_string((*f)[1]) + ";0;" + row + ";");
  }
  if (letter == 'F') {
    // A fixed range is answered before the fields are looked at, so even a malformed F gets it.
    if (range_) return text(std::to_string(range_->first) + ";" + std::to_string(range_->second) + ";");
    const auto f = body.empty() ? std::nullopt : int_fields(body.substr(1));
    if (body.empty() || body[0] != ';' || !f || f->size() != 10) return text("E;");
    // Five fields from i on, in the order day, month, two-digit year, hour, minute, become one
    // number in the form of Document::stamp: 5;3;24;14;30 gives 202403051430. Plain comparison
    // then orders by time.
    auto stamp = [&](std::size_t i) {
      const auto& v = *f;
      return ((2000LL + v[i + 2]) * 100 + v[i + 1]) * 1000000LL + v[i] * 10000LL + v[i + 3] * 100LL + v[i + 4];
    };
    const long long from = stamp(0), to = stamp(5);
    std::optional<int> first, last;
    for (const auto& d : journal_) {
      // Z-reports do not count here, nor does a document without a time, whose stamp of -1 lies
      // below a range of real dates.
      if (d.kind == 0 || d.stamp < from || d.stamp > to) continue;
      first = std::min(first.value_or(d.number), d.number);
      last = std::max(last.value_or(d.number), d.number);
    }
    return text(std::to_string(first.value_or(0)) + ";" + std::to_string(last.value_or(0)) + ";");
  }
  if (letter == 'B') {
    const auto f = body.empty() ? std::nullopt : int_fields(body.substr(1));
    if (body.empty() || body[0] != ';' || !f || f->size() != 3 || (*f)[2] < 0) return text("E;");
    const int kind = (*f)[0] == 0 ? 0 : 1;
    for (const auto& d : journal_) {
      if (d.kind != kind || d.number != (*f)[1]) continue;
      // With part_size 600, part 2 of a 1500-byte document starts at 1200 and holds the last 300
      // bytes; part 3 would start at 1800 and gets "D;".
      const std::size_t begin = static_cast<std::size_t>((*f)[2]) * options_.part_size;
      if (begin >= d.text.size()) break;
      return text(base64_encode(std::string_view(d.text).substr(begin, options_.part_size)));
    }
    return text("D;");
  }
  return text("E;");
}

bool SimRegister::has_output() const {
  std::lock_guard lock(mutex_);
  return !output_.empty();
}

Bytes SimRegister::take_chunk() {
  std::lock_guard lock(mutex_);
  if (output_.empty()) return {};
  Bytes chunk = std::move(output_.front());
  output_.pop_front();
  return chunk;
}

void SimRegister::on_output(std::function<void()> listener) {
  std::lock_guard lock(mutex_);
  listener_ = std::move(listener);
}

void SimRegister::script(Step step) {
  std::lock_guard lock(mutex_);
  steps_.push_back(std::move(step));
}

void SimRegister::clear_script() {
  std::lock_guard lock(mutex_);
  steps_.clear();
}

void SimRegister::release_held() {
  // The listener is copied under the lock but called after it is released, so that it may call
  // back into the engine without a deadlock.
  std::function<void()> listener;
  {
    std::lock_guard lock(mutex_);
    if (held_.empty()) return;
    while (!held_.empty()) {
      output_.push_back(std::move(held_.front()));
      held_.pop_front();
    }
    listener = listener_;
  }
  if (listener) listener();
}

Bytes SimRegister::received() const {
  std::lock_guard lock(mutex_);
  return received_;
}

void SimRegister::clear_received() {
  std::lock_guard lock(mutex_);
  received_.clear();
}

bool SimRegister::wait_received(std::size_t count, int timeout_ms) const {
  std::unique_lock lock(mutex_);
  // The count is taken over received_, so clear_received() makes it start afresh.
  return fed_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return received_.size() >= count; });
}

std::vector<std::string> SimRegister::frames() const {
  std::lock_guard lock(mutex_);
  return frames_;
}

int SimRegister::selects() const {
  std::lock_guard lock(mutex_);
  return selects_;
}

int SimRegister::acks() const {
  std::lock_guard lock(mutex_);
  return acks_;
}

std::size_t SimRegister::load_journal(std::string_view xml_text) {
  // The list is built without the lock and then moved in whole, so an answer sees either the old
  // journal or the new one.
  std::vector<Document> journal;
  while (!xml_text.empty()) {
    const auto eol = xml_text.find('\n');
    std::string_view line = xml_text.substr(0, eol);
    xml_text.remove_prefix(eol == std::string_view::npos ? xml_text.size() : eol + 1);
    const auto dat = line.find("<DAT");
    if (dat == std::string_view::npos) continue;
    line.remove_prefix(dat);
    const auto mac = line.find("</MAC>");
    if (mac != std::string_view::npos) line = line.substr(0, mac + 6);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
    Document d;
    d.text = std::string(line);
    // Without a Z element that has a readable NO the document stays kind 1, numbered by E's NO, or
    // 0 when that is missing too.
    if (auto z = attribute_number(line, "<Z", "NO")) {
      d.kind = 0;
      d.number = *z;
    } else {
      d.number = attribute_number(line, "<E", "NO").value_or(0);
    }
    if (const auto ts = line.find("<TS>"); ts != std::string_view::npos && ts + 4 + 12 <= line.size()) {
      // Only year to minute are kept: 20240305143059 gives 202403051430. A character other than a
      // digit among the twelve leaves the stamp at -1.
      const std::string_view digits = line.substr(ts + 4, 12);
      if (std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        d.stamp = std::stoll(std::string(digits));
    }
    journal.push_back(std::move(d));
  }
  std::lock_guard lock(mutex_);
  journal_ = std::move(journal);
  return journal_.size();
}

std::size_t SimRegister::load_journal_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read the journal file " + path);
  std::ostringstream text;
  text << in.rdbuf();
  return load_journal(text.str());
}

void SimRegister::set_table_row(int row, std::string text) {
  std::lock_guard lock(mutex_);
  // The text is kept in Windows-1251 and converted by answer_text() at each request. Rows outside
  // 1..20 can be stored, but R answers "E;" for them.
  rows_[row] = std::move(text);
}

void SimRegister::set_number_range(int first, int last) {
  std::lock_guard lock(mutex_);
  range_ = std::make_pair(first, last);
}

}  // namespace sim
