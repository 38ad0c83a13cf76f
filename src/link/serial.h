// The serial half of the register link: the port, the select and the R, F and
// B exchanges. Results: 0 or more as each function says, negative values are
// link_status codes. One call at a time (the state is process-wide).
#pragma once

#include <cstdint>

// Opens and sets up the port ("COM1", or a device path such as /dev/ttyUSB0)
// at one of 4800, 9600, 14400, 19200, 28800, 38400, 56000, 57600, 115200 baud.
// 1, or link_status::bad_parameter, port_open_failed or port_setup_failed.
int open_port(const char* name, int baud);
// Why the last open_port gave link_status::port_open_failed, as an errno value
// (SerialPort::open_error); 0 when it gave anything else.
int port_open_error();
// Writes the short deselect and closes; 1 when an open port was closed, else -1.
int close_port();
// Wakes the register at the address of the last exchange (01 before any):
// 0 with its answer in reply_buffer, or link_status::no_answer.
int select_device();
// Makes device (1 to 99) the address select_device wakes; any other number
// leaves the address as it is and gives false.
bool set_device_address(int device);

// One row of a register table into out (at least 100 bytes): the reply text
// with a NUL in place of its CR; the result is the text's length.
int exchange_r(int device, int table, int row, std::uint8_t* out, int mode, int translate);
// "F;" + data; the reply text (PAD dropped, CR kept) in reply_buffer. The
// result is the frame length (command length + 4).
int exchange_f(int device, const char* data, int mode, int translate);
// "B;" + data, as F, with the reply's CRC checked.
int exchange_b(int device, const char* data, int mode, int translate);
// "B;" + data for printing; the result is the count of reply bytes before the CR.
int exchange_b_print(const char* data, int device, int mode, int translate);
