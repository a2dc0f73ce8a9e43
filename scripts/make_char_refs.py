#!/usr/bin/env python3
"""Writes engine/pages/char_refs_table.inc: HTML's named character references, sorted by
name, from the table Python carries (html.entities.html5, the WHATWG list). Run it again
only if that list changes; the output is kept in the tree."""
import html.entities
import sys


def c_string(text):
    out = []
    for byte in text.encode("utf-8"):
        if 0x20 <= byte < 0x7F and chr(byte) not in '"\\?':
            out.append(chr(byte))
        else:
            out.append("\\%03o" % byte)
    return '"' + "".join(out) + '"'


def main():
    rows = sorted(html.entities.html5.items(), key=lambda item: item[0].encode())
    lines = ["// Written by scripts/make_char_refs.py: do not edit.",
             "// {name, its text in UTF-8}, sorted by name bytes."]
    for name, text in rows:
        lines.append("{%s, %s}," % (c_string(name), c_string(text)))
    sys.stdout.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
