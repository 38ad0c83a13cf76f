// The byte runs that frame every select, frame and reply of the link, written
// out as the register expects them (PAD 0xFF, DC1 0x11, DC3 0x13, ACK 0x06).
// The serial and the USB tests compare what the system sends with these, never
// with the link's own tables, so that a changed count shows.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>

#include "link/frame.h"
#include "support.h"

namespace link_runs {

using test_support::Bytes;

inline Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

inline Bytes repeat(const Bytes& part, int times) {
  Bytes out;
  for (int i = 0; i < times; ++i) out.insert(out.end(), part.begin(), part.end());
  return out;
}

inline Bytes pads(std::size_t n) {
  return Bytes(n, 0xFF);
}

// Once per exchange, before its first select.
inline const Bytes lead_in = pads(11);
// After every answered select, just before the frame.
inline const Bytes frame_lead_in = pads(11);
// A select answer or a reply was accepted.
inline const Bytes ack_run = cat({pads(3), {0x06}, pads(3)});
// After five unanswered selects, on a failed exchange, when the port closes.
inline const Bytes short_deselect = cat({pads(8), {0x13, 0x13}, pads(8)});
// The end of an R exchange.
inline const Bytes r_closing = cat({pads(5), {0x13, 0x13}, pads(5)});
// The end of an F or B exchange.
inline const Bytes fb_closing = cat({pads(10), {0x13, 0x13}, pads(15)});

// One select try for a network number: its two digits, tens first.
inline Bytes select_run(int device) {
  const auto tens = static_cast<std::uint8_t>('0' + device / 10);
  const auto units = static_cast<std::uint8_t>('0' + device % 10);
  return cat({pads(10), {0x11, 0x11, tens, units}, pads(10)});
}

// The frame of a command text (its bytes are pinned by the frame tests).
inline Bytes frame(const std::string& text) {
  Bytes out(text.size() + 4);
  build_frame(text.c_str(), out.data());
  return out;
}

}  // namespace link_runs
