#!/usr/bin/env python3
"""Writes a large synthetic PDF for the corpus runner (speed and peak memory on big input).

Many pages, each with a text-and-graphics content stream (half stored raw, half Flate at
level 1, so both leave room for recompression) and, on every few pages, an image XObject
(smooth or noisy RGB samples, raw or Flate). One classic cross-reference table. The output
is deterministic for a given size.

    bench/make_large_pdf.py OUTPUT [--megabytes 100]

Write OUTPUT outside the repository (e.g. /tmp) and check it with `qpdf --check OUTPUT`.
"""
import argparse
import random
import zlib

WORDS = ("lorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod tempor "
         "incididunt ut labore et dolore magna aliqua enim ad minim veniam quis nostrud "
         "exercitation ullamco laboris nisi aliquip ex ea commodo consequat").split()
IMAGE_WIDTH = 200
IMAGE_HEIGHT = 170
IMAGE_EVERY = 4  # pages


def content_stream(rng, page, lines):
    parts = ["q 0.2 0.2 0.6 rg\n"]
    for i in range(8):
        parts.append("%d %d %d %d re f\n" % (rng.randrange(20, 500), rng.randrange(20, 700),
                                             rng.randrange(5, 90), rng.randrange(5, 60)))
    parts.append("Q BT /F1 9 Tf 11 TL 40 780 Td\n")
    for line in range(lines):
        text = " ".join(rng.choice(WORDS) for _ in range(rng.randrange(6, 14)))
        parts.append("(%d.%d %s) '\n" % (page + 1, line + 1, text))
    parts.append("ET\n")
    return "".join(parts).encode("latin-1")


def image_samples(rng, smooth):
    if not smooth:
        return rng.randbytes(IMAGE_WIDTH * IMAGE_HEIGHT * 3)
    rows = []
    for y in range(IMAGE_HEIGHT):
        row = bytearray()
        for x in range(IMAGE_WIDTH):
            jitter = rng.randrange(4)
            row += bytes(((x + jitter) & 255, (y + jitter) & 255, ((x + y) // 2) & 255))
        rows.append(bytes(row))
    return b"".join(rows)


class Writer:
    def __init__(self, handle):
        self.handle = handle
        self.offsets = {}
        self.position = 0

    def write(self, data):
        self.handle.write(data)
        self.position += len(data)

    def object(self, number, body):
        self.offsets[number] = self.position
        self.write(b"%d 0 obj\n" % number + body + b"\nendobj\n")

    def stream(self, number, dictionary, data):
        self.object(number, dictionary + b"\n/Length %d >>\nstream\n" % len(data) + data + b"\nendstream")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("output")
    parser.add_argument("--megabytes", type=float, default=100.0)
    args = parser.parse_args()

    target = int(args.megabytes * 1048576)
    rng = random.Random(20261212)
    # Page tree written last: object 1 catalog, 2 pages, 3 font; then per page 2 or 4 objects.
    pages = []
    with open(args.output, "wb") as handle:
        out = Writer(handle)
        out.write(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
        out.object(1, b"<< /Type /Catalog /Pages 2 0 R >>")
        out.object(3, b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")
        number = 4
        page = 0
        while out.position < target:
            data = content_stream(rng, page, rng.randrange(40, 60))
            resources = b"/Font << /F1 3 0 R >>"
            if page % IMAGE_EVERY == 0:
                samples = image_samples(rng, smooth=(page // IMAGE_EVERY) % 2 == 0)
                header = (b"<< /Type /XObject /Subtype /Image /Width %d /Height %d "
                          b"/ColorSpace /DeviceRGB /BitsPerComponent 8" % (IMAGE_WIDTH, IMAGE_HEIGHT))
                if (page // IMAGE_EVERY) % 3 == 0:
                    samples = zlib.compress(samples, 1)
                    header += b" /Filter /FlateDecode"
                out.stream(number, header, samples)
                resources += b" /XObject << /Im1 %d 0 R >>" % number
                data += b"q 200 0 0 170 300 40 cm /Im1 Do Q\n"
                number += 1
            content_dictionary = b"<<"
            if page % 2 == 1:
                data = zlib.compress(data, 1)
                content_dictionary += b" /Filter /FlateDecode"
            out.stream(number, content_dictionary, data)
            out.object(number + 1, b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] "
                                   b"/Resources << %s >> /Contents %d 0 R >>" % (resources, number))
            pages.append(number + 1)
            number += 2
            page += 1
        kids = b" ".join(b"%d 0 R" % p for p in pages)
        out.object(2, b"<< /Type /Pages /Count %d /Kids [%s] >>" % (len(pages), kids))

        xref = out.position
        out.write(b"xref\n0 %d\n0000000000 65535 f \n" % number)
        for n in range(1, number):
            out.write(b"%010d 00000 n \n" % out.offsets[n])
        out.write(b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (number, xref))
    print("%s: %d pages, %d objects, %d bytes" % (args.output, len(pages), number - 1, out.position))


if __name__ == "__main__":
    main()
