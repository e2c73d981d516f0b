#!/usr/bin/env python3
"""Unpacks a WOFF 1.0 font into the plain TrueType/OpenType file it wraps.

Usage: woff-to-ttf.py INPUT.woff OUTPUT.ttf

Only the standard library is used, so the embedded font can be rebuilt on any
machine. The table data keeps the order it had in the WOFF file (which follows the
original font), each table padded to four bytes; the directory is sorted by
tag and the sfnt header's search fields are recomputed.
"""

import struct
import sys
import zlib


def woff_to_sfnt(woff: bytes) -> bytes:
    (signature, flavor, length, num_tables, _reserved, _total_sfnt_size,
     _major, _minor, _meta_offset, _meta_length, _meta_orig_length,
     _priv_offset, _priv_length) = struct.unpack(">4sIIHHIHHIIIII", woff[:44])

    if signature != b"wOFF":
        raise ValueError("not a WOFF 1.0 file")
    if length != len(woff):
        raise ValueError("WOFF length field does not match the file size")

    tables = []
    for i in range(num_tables):
        tag, offset, comp_length, orig_length, checksum = struct.unpack(
            ">4sIIII", woff[44 + 20 * i: 64 + 20 * i])
        data = woff[offset: offset + comp_length]
        # A table is stored uncompressed whenever compression would not shrink it.
        if comp_length < orig_length:
            data = zlib.decompress(data)
        if len(data) != orig_length:
            raise ValueError("table %r has the wrong length" % tag)
        tables.append((tag, checksum, offset, data))

    search_range, entry_selector = 1, 0
    while search_range * 2 <= num_tables:
        search_range *= 2
        entry_selector += 1
    search_range *= 16
    range_shift = num_tables * 16 - search_range

    header = struct.pack(">IHHHH", flavor, num_tables, search_range,
                         entry_selector, range_shift)
    body_start = 12 + 16 * num_tables
    body = b""
    placed = {}
    for tag, _checksum, _woff_offset, data in sorted(tables, key=lambda t: t[2]):
        placed[tag] = body_start + len(body)
        body += data + b"\0" * (-len(data) % 4)

    directory = b"".join(struct.pack(">4sIII", tag, checksum, placed[tag], len(data))
                         for tag, checksum, _woff_offset, data in sorted(tables))

    return header + directory + body


def main() -> int:
    if len(sys.argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    with open(sys.argv[1], "rb") as f:
        sfnt = woff_to_sfnt(f.read())
    with open(sys.argv[2], "wb") as f:
        f.write(sfnt)
    return 0


if __name__ == "__main__":
    sys.exit(main())
