#!/usr/bin/env python3
"""Checks of the wall's web page as Chromium showed it, with nothing but the
standard library.

  page_check.py dom FILE        the dumped DOM: only the page's own elements,
                                and every line's text as text
  page_check.py png FILE CHECKS   the screenshot: CHECKS is a JSON list of checks
"""
import html.parser
import json
import struct
import sys
import zlib


def read_png(path):
    """Width, height and rows of (r, g, b) of an 8-bit RGB or RGBA PNG."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise SystemExit("not a PNG")
    at, idat, width = 8, b"", 0
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if depth != 8 or colour not in (2, 6) or interlace:
                raise SystemExit("unexpected PNG format %d/%d/%d" % (depth, colour, interlace))
            step = 3 if colour == 2 else 4
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    raw = zlib.decompress(idat)
    stride = width * step
    rows, prev = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for x in range(stride):
            a = line[x - step] if x >= step else 0
            b = prev[x]
            c = prev[x - step] if x >= step else 0
            if kind == 1:
                line[x] = (line[x] + a) & 255
            elif kind == 2:
                line[x] = (line[x] + b) & 255
            elif kind == 3:
                line[x] = (line[x] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append([tuple(line[x:x + 3]) for x in range(0, stride, step)])
        prev = line
    return width, height, rows


def near(pixel, colour, slack=24):
    return all(abs(p - c) <= slack for p, c in zip(pixel, colour))


def hex_colour(text):
    return tuple(int(text[i:i + 2], 16) for i in (1, 3, 5))


def check_png(path, checks):
    width, height, rows = read_png(path)
    failures = []
    for check in json.load(open(checks)):
        colour = hex_colour(check["colour"])
        count = sum(1 for row in rows for p in row if near(p, colour))
        if not check.get("none") and count < check.get("at_least", 1):
            failures.append("%s: %d pixels of %s, wanted at least %d" %
                            (check["what"], count, check["colour"], check.get("at_least", 1)))
        if "longest_run_at_least" in check:
            longest = 0
            for row in rows:
                run = 0
                for p in row:
                    run = run + 1 if near(p, colour, 60) else 0
                    longest = max(longest, run)
            if longest < check["longest_run_at_least"]:
                failures.append("%s: longest row of %s is %d pixels, wanted %d" %
                                (check["what"], check["colour"], longest, check["longest_run_at_least"]))
        if check.get("none"):
            if count:
                failures.append("%s: %d pixels of %s, wanted none" % (check["what"], count, check["colour"]))
    return failures


class Elements(html.parser.HTMLParser):
    def __init__(self):
        super().__init__()
        self.tags, self.text, self.inside = [], "", False

    def handle_starttag(self, tag, attrs):
        self.tags.append(tag)
        if tag == "pre":
            self.inside = True

    def handle_endtag(self, tag):
        if tag == "pre":
            self.inside = False

    def handle_data(self, data):
        if self.inside:
            self.text += data


def check_dom(path, wanted_texts):
    parser = Elements()
    parser.feed(open(path, encoding="utf-8").read())
    failures = []
    allowed = {"html", "head", "meta", "title", "style", "body", "pre", "span"}
    strangers = sorted(set(parser.tags) - allowed)
    if strangers:
        failures.append("the page holds elements that no line may make: %s" % ", ".join(strangers))
    for text in wanted_texts:
        if text not in parser.text:
            failures.append("the text %r is not shown as text" % text)
    return failures


def main():
    if len(sys.argv) >= 3 and sys.argv[1] == "dom":
        failures = check_dom(sys.argv[2], sys.argv[3:])
    elif len(sys.argv) == 4 and sys.argv[1] == "png":
        failures = check_png(sys.argv[2], sys.argv[3])
    else:
        raise SystemExit(__doc__)
    for f in failures:
        print(f)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
