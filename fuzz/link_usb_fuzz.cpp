// Any bytes played as the register's side of the USB link, through the fake
// libusb 0.1 of the tests with a register behind it that answers nothing: each
// turn (link_turns.h) runs one select or exchange, and its payload is a run of
// bulk reads, each a length (2 bytes, low byte first) and that many bytes; the
// length 0xFFFF is a read that fails. The reads queue behind what earlier turns
// left unread; past them every read times out at once. Every call must end with
// a result the link promises, its reply inside its area.
#include <dlfcn.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "fakeusb/fakeusb_control.h"
#include "link/frame.h"
#include "link/usb.h"
#include "link_turns.h"
#include "platform/rtl/sleep.h"
#include "sim/sim_register.h"

namespace {

using link_turns::require;

constexpr std::size_t failed_read = 0xFFFF;

const fakeusb::Control& fake() {
  // Loaded by its path first, the fake is what the link's load by name finds.
  static const void* preloaded = dlopen(RONTAVEL_FAKE_USB, RTLD_NOW | RTLD_LOCAL);
  (void)preloaded;
  return fakeusb::control();
}

// A read's reply is taken from byte 1 up to its first CR, which two CRC bytes
// follow.
void make_crc_right(std::vector<std::uint8_t>& read) {
  if (read.size() < 2) return;
  const auto* cr = static_cast<const std::uint8_t*>(std::memchr(&read[1], control_byte::CR, read.size() - 1));
  if (cr == nullptr) return;
  const auto at = static_cast<std::size_t>(cr - read.data());
  if (at + 2 < read.size()) link_turns::set_crc(read.data(), 1, at);
}

void queue_reads(const link_turns::Turn& turn) {
  link_turns::Reader reads(turn.payload, turn.size);
  std::vector<std::uint8_t> read;
  while (!reads.done()) {
    std::size_t n = reads.length();
    if (n == failed_read) {
      fake().inject_failure(-5, 0);  // EIO
      continue;
    }
    const std::uint8_t* bytes = reads.bytes(n);
    read.assign(bytes, bytes + n);
    if (turn.right_crcs) make_crc_right(read);
    fake().inject(read.data(), static_cast<int>(read.size()), 0);
  }
}

void run(const link_turns::Turn& turn) {
  switch (turn.call % 4) {
    case 0: {
      const int r = usb_select_device();
      require(r == 0 || r == link_status::no_answer, "select", r);
      break;
    }
    case 1: {
      // Exactly the 100 bytes the caller must give, so that a write past them is caught.
      const auto out = std::make_unique<std::uint8_t[]>(100);
      const int r = usb_exchange_r(turn.device, 6, 1, out.get(), 1, turn.translate);
      require(link_turns::failed_exchange(r, true) || (r >= 1 && r <= 100 && out[r - 1] == 0), "R", r);
      break;
    }
    case 2: {
      const int r = usb_exchange_f(turn.device, "01;12;16;00;00;15;01;17;09;05;", 0, turn.translate);
      require(link_turns::failed_exchange(r, false) || (r == 36 && reply_buffer[0] == control_byte::LF), "F", r);
      break;
    }
    default: {
      const int r = usb_exchange_b(turn.device, "1;25;0;", 0, turn.translate);
      require(link_turns::failed_exchange(r, true) || (r == 13 && reply_buffer[0] == control_byte::LF), "B", r);
      break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool quiet = [] {
    rtl::set_sleeper([](unsigned) {});
    return true;
  }();
  (void)quiet;

  usb_drop_handle();
  fake().reset();
  fake().add_device(fake().add_bus(), usb_vendor_id, usb_product_id);
  sim::Options mute;
  mute.address = 0;  // no select reaches it: only the input answers
  fake().new_sim(&mute);
  require(usb_connect() == 1, "the fake register did not connect", 0);

  link_turns::Reader input(data, size);
  link_turns::Turn turn;
  while (link_turns::next_turn(input, turn)) {
    queue_reads(turn);
    run(turn);
  }
  usb_drop_handle();
  return 0;
}
