#!/usr/bin/env python3
"""Reads an 8-bit palette BMP file as an ordinary reader would, with the
standard library only, and prints its image: a line "width height", then one
line of hexadecimal pixel bytes per image row, top row first.

Exits with status 1 and a message when the file is not a well-formed
uncompressed 8-bit grey BMP: bad magic, sizes or offsets, a palette entry that
is not grey, or a non-zero padding byte.
"""
import struct
import sys


def fail(message):
    print(message, file=sys.stderr)
    sys.exit(1)


def main(path):
    with open(path, "rb") as f:
        data = f.read()
    if len(data) < 54 or data[:2] != b"BM":
        fail("not a BMP file")
    file_size, reserved, offset = struct.unpack_from("<III", data, 2)
    (info_size, width, height, planes, bits, compression, image_size, x_ppm, y_ppm, used,
     important) = struct.unpack_from("<IiiHHIIiiII", data, 14)
    if file_size != len(data) or reserved != 0:
        fail("file size %d for %d bytes, reserved %d" % (file_size, len(data), reserved))
    if info_size != 40 or planes != 1 or bits != 8 or compression != 0:
        fail("not an uncompressed 8-bit image")
    if width <= 0 or height <= 0:
        fail("expected a bottom-up image of positive width")
    colours = used or 256
    if offset != 54 + 4 * colours:
        fail("pixels at %d after %d palette entries" % (offset, colours))
    for i in range(colours):
        blue, green, red, zero = data[54 + 4 * i:58 + 4 * i]
        if not (blue == green == red == i and zero == 0):
            fail("palette entry %d is not grey" % i)
    row_size = (width + 3) // 4 * 4
    if offset + row_size * height != len(data):
        fail("%d rows of %d bytes do not fill the file" % (height, row_size))
    rows = []
    for stored in range(height):
        row = data[offset + stored * row_size:offset + (stored + 1) * row_size]
        if any(row[width:]):
            fail("padding of stored row %d is not zero" % stored)
        rows.append(row[:width].hex())
    print(width, height)
    for row in reversed(rows):  # stored bottom-up
        print(row)


if __name__ == "__main__":
    main(sys.argv[1])
