#!/usr/bin/env python3
"""Writes a PDF whose streams decode to many times the file's size, like a manual full of
screenshots and text: every page has a Flate text content stream (about 5:1) and a Flate
RGB image of large flat areas with a little noise (about --ratio:1). Saving it with every
filter decoded gives a file of roughly --ratio times its size, the case that tests how much
memory and temporary space the roads take beyond the source. Deterministic for its options.

    bench/make_compressible_pdf.py OUTPUT [--megabytes 25] [--ratio 40]

Write OUTPUT outside the repository (e.g. /tmp).
"""
import argparse
import random
import zlib

WORDS = ("press the button to open the dialog then choose the file and confirm with enter "
         "settings window menu toolbar status panel list item value option select").split()
WIDTH = 800


def content(rng, page):
    lines = ["BT /F1 10 Tf 12 TL 40 780 Td"]
    for line in range(50):
        words = " ".join(rng.choice(WORDS) for _ in range(rng.randrange(8, 14)))
        lines.append("(%d.%d %s) '" % (page + 1, line + 1, words))
    lines.append("ET q 500 0 0 400 50 40 cm /Im1 Do Q")
    return "\n".join(lines).encode("latin-1")


def image(rng, height, noise_every):
    """A screenshot-like picture: bands of flat colour, a few noisy bytes per row."""
    rows = []
    for y in range(height):
        shade = (y // 40 * 37) & 255
        row = bytearray(bytes((shade, 255 - shade, 128)) * WIDTH)
        for x in range(0, len(row), noise_every):
            row[x] = rng.randrange(256)
        rows.append(bytes(row))
    return b"".join(rows)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("output")
    parser.add_argument("--megabytes", type=float, default=25.0)
    parser.add_argument("--ratio", type=float, default=40.0,
                        help="rough decoded:encoded ratio of the images")
    args = parser.parse_args()

    target = int(args.megabytes * 1048576)
    rng = random.Random(20261213)
    # One noisy byte in `noise_every` keeps the image from compressing far beyond the ratio.
    noise_every = max(1, int(args.ratio * 1.5))
    height = 600
    offsets = {}
    pages = []
    with open(args.output, "wb") as out:
        def write_object(number, body):
            offsets[number] = out.tell()
            out.write(b"%d 0 obj\n" % number + body + b"\nendobj\n")

        def write_stream(number, dictionary, data):
            packed = zlib.compress(data, 6)
            write_object(number, b"<< " + dictionary + b" /Filter /FlateDecode /Length %d >>\n"
                         b"stream\n" % len(packed) + packed + b"\nendstream")

        out.write(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
        write_object(1, b"<< /Type /Catalog /Pages 2 0 R >>")
        write_object(3, b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")
        number = 4
        page = 0
        while out.tell() < target:
            write_stream(number, b"/Type /XObject /Subtype /Image /Width %d /Height %d "
                         b"/ColorSpace /DeviceRGB /BitsPerComponent 8" % (WIDTH, height),
                         image(rng, height, noise_every))
            write_stream(number + 1, b"", content(rng, page))
            write_object(number + 2, b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] "
                         b"/Resources << /Font << /F1 3 0 R >> /XObject << /Im1 %d 0 R >> >> "
                         b"/Contents %d 0 R >>" % (number, number + 1))
            pages.append(number + 2)
            number += 3
            page += 1
        write_object(2, b"<< /Type /Pages /Count %d /Kids [%s] >>"
                     % (len(pages), b" ".join(b"%d 0 R" % p for p in pages)))
        xref = out.tell()
        out.write(b"xref\n0 %d\n0000000000 65535 f \n" % number)
        for n in range(1, number):
            out.write(b"%010d 00000 n \n" % offsets[n])
        out.write(b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (number, xref))
        size = out.tell()
    print("%s: %d pages, %d bytes" % (args.output, len(pages), size))


if __name__ == "__main__":
    main()
