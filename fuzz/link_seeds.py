#!/usr/bin/env python3
"""Writes the seeds of the link fuzz targets: well-formed conversations with
valid CRCs, in the turn format of link_turns.h, into corpus/link_serial/ and
corpus/link_usb/ beside this file. Run it again after changing the format."""
import base64
import pathlib
import struct

LF, CR, ACK, NAK, PAD = 0x0A, 0x0D, 0x06, 0x15, 0xFF


def crc(covered: bytes) -> bytes:
    """The link's CRC-16 (x^16 + x^15 + 1, MSB first, two zero bytes shifted in), high byte first."""
    hi = lo = 0

    def step(c):
        nonlocal hi, lo
        x = 0
        for shift in range(8):
            x ^= hi >> shift
        x &= 0xFF
        hi, lo = lo ^ ((x & 1) << 7), c ^ x

    for c in covered + b"\0\0":
        step(c)
    return bytes([hi, lo])


assert crc(b"123456789") == b"\xa8\x29"


def reply(text: bytes, right_crc: bool = True) -> bytes:
    """LF, text, CR and the CRC (two zero bytes in its place when not right_crc)."""
    covered = text + bytes([CR])
    return bytes([LF]) + covered + (crc(covered) if right_crc else b"\0\0")


def turn(call: int, payload: bytes, translate: int = 1, device: int = 1, right_crcs: bool = False) -> bytes:
    op = call | translate << 3 | (device - 1) << 4 | right_crcs << 7
    return bytes([op]) + struct.pack("<H", len(payload)) + payload


def reads(*chunks) -> bytes:
    """USB bulk reads: bytes, or None for a read that fails."""
    out = b""
    for chunk in chunks:
        out += struct.pack("<H", 0xFFFF) if chunk is None else struct.pack("<H", len(chunk)) + chunk
    return out


def document() -> bytes:
    xml = ('<DAT DI="1" V="1"><C T="0"><P N="1" NM="X" SM="100"></P><E N="2" NO="25" SM="100"></E></C>'
           '<TS>20161201103000</TS></DAT><MAC DI="1" NT="1">QUJD</MAC>')
    return base64.b64encode(xml.encode())


SELECTED = reply(b"ECR01;")
ACKED = bytes([ACK])

serial = {
    "select": turn(0, SELECTED),
    "r_row": turn(1, SELECTED + ACKED + reply(b"6;1;0;\x6a\x60\x71\x60 1;")),
    "f_range": turn(2, SELECTED + ACKED + reply(b"12;57;")),
    "b_document": turn(3, SELECTED + ACKED + reply(document())),
    "b_no_document": turn(3, SELECTED + ACKED + reply(b"D;")),
    "b_print": turn(4, SELECTED + ACKED + reply(b"OK;12;")),
    "b_pad_inside": turn(3, SELECTED + ACKED + reply(b"AB\xffCD")),
    "b_noise_before_lf": turn(3, SELECTED + ACKED + b"\x15X" + reply(b"D;")),
    "error_then_reply": turn(1, SELECTED + ACKED + reply(b"E;3;") + SELECTED + ACKED + reply(b"0;1;ABC")),
    "nak_then_reply": turn(2, SELECTED + bytes([NAK]) + SELECTED + ACKED + reply(b"1;2;")),
    "device_8": turn(3, reply(b"ECR08;") + ACKED + reply(b"D;"), device=8) + turn(0, reply(b"ECR08;")),
    # CRCs left to the target to make right.
    "r_then_b_right_crcs": turn(1, reply(b"ECR01;", False) + ACKED + reply(b"6;1;0;\x6a\x60;", False), right_crcs=True) +
                           turn(3, reply(b"ECR01;", False) + ACKED + reply(document(), False), right_crcs=True),
    "overlong_then_reply": turn(3, SELECTED + ACKED + bytes([LF]) + b"A" * 1700) +
                           turn(3, SELECTED + ACKED + reply(b"D;")),
    "every_call": b"".join([
        turn(0, SELECTED),
        turn(1, SELECTED + ACKED + reply(b"6;2;0;;")),
        turn(2, SELECTED + ACKED + reply(b"0;0;")),
        turn(3, SELECTED + ACKED + reply(b"D;")),
        turn(4, SELECTED + ACKED + reply(b"OK;")),
    ]),
}

usb = {
    "select": turn(0, reads(SELECTED)),
    "r_row": turn(1, reads(SELECTED, ACKED, reply(b"6;1;0;\x6a\x60\x71\x60 1;"))),
    "f_range": turn(2, reads(SELECTED, reply(b"5;9;"))),
    "b_document": turn(3, reads(SELECTED, ACKED, reply(document()))),
    "b_stray_pair": turn(3, reads(SELECTED, ACKED, b"\x15", b"\x15", reply(b"D;"))),
    "failed_read_then_reply": turn(3, reads(SELECTED, None, ACKED, reply(b"D;"))),
    # CRCs left to the target to make right.
    "r_then_b_right_crcs": turn(1, reads(SELECTED, ACKED, reply(b"6;1;0;\x6a\x60;", False)), right_crcs=True) +
                           turn(3, reads(SELECTED, ACKED, reply(document(), False)), right_crcs=True),
    "error_then_reply": turn(1, reads(SELECTED, ACKED, reply(b"E;"), SELECTED, ACKED, reply(b"0;1;ABC"))),
    "every_call": b"".join([
        turn(0, reads(SELECTED)),
        turn(1, reads(SELECTED, ACKED, reply(b"6;2;0;;"))),
        turn(2, reads(SELECTED, reply(b"0;0;"))),
        turn(3, reads(SELECTED, ACKED, reply(b"D;"))),
    ]),
}

here = pathlib.Path(__file__).resolve().parent
for name, seeds in (("link_serial", serial), ("link_usb", usb)):
    folder = here / "corpus" / name
    folder.mkdir(parents=True, exist_ok=True)
    for seed, data in seeds.items():
        (folder / seed).write_bytes(data)
