// The link's byte-timed code (frame builder, CRC feed, select, exchanges) is
// placed in one section so that opening the port can lock it in memory: a page
// fault inside a read loop would cost the register's timing.
#pragma once

#define LINK_CODE __attribute__((section("rontavel_link")))

// Bounds of the section, provided by the linker.
extern "C" const char __start_rontavel_link[];
extern "C" const char __stop_rontavel_link[];
