#!/usr/bin/env python3
"""Writes the seeds of request_fuzz: conversations with the register over the
documents of tests/fixtures/sample_journal.xml, in the input form that
request_fuzz.cpp describes. Run it after changing that form."""
import base64
import pathlib

here = pathlib.Path(__file__).resolve().parent
journal = (here.parent / "tests/fixtures/sample_journal.xml").read_bytes().split(b"\r\n")
receipt, z52, receipt2, z53, z54 = journal[2:7]

SERIAL, USB, ACTIVE = 0, 1, 8


def setup(link, document_type, first, count, active=True):
    return bytes([link | document_type << 1 | (ACTIVE if active else 0), first, count])


def pieces(document, size=600):
    """The B replies of one document as the register sends them: base64 of each part, ended by CR."""
    return b"".join(b"B" + base64.b64encode(document[i:i + size]) + b"\r" for i in range(0, len(document), size))


D = b"BD;\r"

seeds = {
    # One receipt in three parts; the last part holds </MAC>.
    "receipt": setup(SERIAL, 1, 0, 1) + pieces(receipt),
    # The whole sample journal, receipts and Z-reports.
    "journal": setup(SERIAL, 2, 137, 5) + b"".join(pieces(d) for d in journal[2:7]),
    # Z-reports over USB; the wait window's label is not written.
    "usb_z": setup(USB, 0, 51, 3, active=False) + pieces(z52) + pieces(z53) + pieces(z54),
    # No document at part 0, then one whose "</MAC>" is split over two pieces and ends with "D;".
    "no_data": setup(SERIAL, 2, 53, 2) + D + b"B" + base64.b64encode(z54[:-3]) + b"\rB" +
               base64.b64encode(z54[-3:]) + b"\r" + D,
    # Four failed exchanges, a document, then a number given up at the next failures.
    "failures": setup(USB, 2, 0, 2) + b"\x05\x06\x07\x00" + pieces(receipt2) + b"\x05\x05\x05\x05\x05",
    # No answer: Retry asks the number again from part 0, Cancel ends the request.
    "no_answer": setup(SERIAL, 2, 0, 3) + pieces(receipt2)[:300] + b"\rN" + pieces(receipt2) + b"C",
    # The wait window closed during a number: what came before is kept.
    "abort": setup(SERIAL, 2, 0, 3) + pieces(z53) + b"A" + pieces(z54)[:40] + b"\r\x05",
    # The last numbers of the int range.
    "int_max": setup(USB, 2, 255, 7) + pieces(z54) + D + pieces(receipt2),
    # A document cut at its NUL, a reply of raw bytes, a reply without its CR that fills the buffer
    # with a text that fails to parse.
    "odd": setup(SERIAL, 3, 0, 3) + b"B" + base64.b64encode(z54 + b"\0<junk/>") + b"\r" +
           b"BD;" + b"\x00" * 10 + b"\rB\xff\xfe</MAC>\r" + b"B" + b"PEFB" * 500,
}

folder = here / "corpus" / "request"
folder.mkdir(parents=True, exist_ok=True)
for name, data in seeds.items():
    (folder / name).write_bytes(data)
