#!/usr/bin/env python3
"""Makes a tool's man page (kro-resize's, kro-pyramid's) from the text of its --help, so that
both say the same.

    make_man.py HELP_TEXT PAGE

The first line (the usage) becomes the synopsis and the second the name's description; an
unindented line that ends with ':' heads a subsection; "  -..." lines are options (their
description starts after two or more spaces), more deeply indented lines continue them (a line
indented further still, and the line after those, starts a line of its own), and other lines
are paragraphs."""
import os
import re
import sys


def roff(text):
    text = text.replace("\\", "\\e").replace("-", "\\-")
    return "\\&" + text if text[:1] in (".", "'") else text


def page(lines, source):
    usage = lines[0].removeprefix("Usage: ")
    name = usage.split()[0]
    out = [".\\\" Made from " + os.path.basename(source) + " by make_man.py; edit that file instead.",
           ".TH " + roff(name.upper()) + ' 1 "" "kro" "User Commands"',
           ".SH NAME", roff(name) + " \\- " + roff(lines[1]),
           ".SH SYNOPSIS", ".B " + roff(usage), ".SH DESCRIPTION"]
    paragraph = listed = False
    for line in lines[2:]:
        # A continuation after a line of a list inside an option starts a line of its own.
        after_list, listed = listed, bool(re.match(r"^ {26,}\S", line))
        option = re.match(r"^  (-\S.*?)(?:  +(\S.*))?$", line)
        if not line.strip():
            paragraph = False
        elif option:
            out += [".TP", ".B " + roff(option.group(1))]
            if option.group(2):
                out.append(roff(option.group(2)))
        elif listed or (after_list and line.startswith(" ")):
            out += [".br", roff(line.strip())]
        elif line.startswith(" "):
            out.append(roff(line.strip()))
        elif line.endswith(":") and not paragraph:
            out.append(".SS " + roff(line))
        else:
            if not paragraph:
                out.append(".PP")
                paragraph = True
            out.append(roff(line))
    return "\n".join(out) + "\n"


def main():
    source, target = sys.argv[1:3]
    with open(source, encoding="utf-8") as f:
        text = page(f.read().splitlines(), source)
    try:
        with open(target, encoding="utf-8") as f:
            if f.read() == text:
                return
    except OSError:
        pass
    with open(target, "w", encoding="utf-8") as f:
        f.write(text)


if __name__ == "__main__":
    main()
