#!/usr/bin/env python3
"""Typesets plain text files into one PDF of simple text pages (Helvetica, 66 lines a page, each page's
content stream deflated), for benchmarks that need large documents whose text poppler must lay out.

    make_text_pdf.py OUT.pdf INPUT.txt [INPUT.txt ...]
"""
import sys
import zlib

LINES_PER_PAGE = 66


def escape(line):
    line = line.encode("latin-1", "replace").decode("latin-1")
    return line.replace("\\", "\\\\").replace("(", "\\(").replace(")", "\\)")


def pages_of(paths):
    page = []
    for path in paths:
        with open(path, encoding="utf-8", errors="replace") as f:
            for raw in f:
                page.append(escape(raw.rstrip("\n").expandtabs(8)[:110]))
                if len(page) == LINES_PER_PAGE:
                    yield page
                    page = []
    if page:
        yield page


def main():
    out, inputs = sys.argv[1], sys.argv[2:]
    objects = [None, None, None]  # 1 catalog, 2 pages, 3 font
    kids = []
    for lines in pages_of(inputs):
        body = "BT /F1 9 Tf 11 TL 36 810 Td\n" + "".join("(%s) '\n" % s for s in lines) + "ET\n"
        data = zlib.compress(body.encode("latin-1"))
        objects.append(b"<< /Length %d /Filter /FlateDecode >>\nstream\n" % len(data) + data + b"\nendstream")
        content = len(objects)
        objects.append(None)
        page = len(objects)
        objects[page - 1] = b"<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 3 0 R >> >> " \
                            b"/MediaBox [0 0 595 842] /Contents %d 0 R >>" % content
        kids.append(page)
    objects[0] = b"<< /Type /Catalog /Pages 2 0 R >>"
    objects[1] = b"<< /Type /Pages /Count %d /Kids [%s] >>" % (len(kids), b" ".join(b"%d 0 R" % k for k in kids))
    objects[2] = b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"
    with open(out, "wb") as f:
        f.write(b"%PDF-1.4\n")
        offsets = []
        for n, obj in enumerate(objects, 1):
            offsets.append(f.tell())
            f.write(b"%d 0 obj\n" % n + obj + b"\nendobj\n")
        xref = f.tell()
        f.write(b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1))
        for off in offsets:
            f.write(b"%010d 00000 n \n" % off)
        f.write(b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref))
    print("%s: %d pages" % (out, len(kids)))


if __name__ == "__main__":
    main()
