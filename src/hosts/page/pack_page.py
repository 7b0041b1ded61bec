#!/usr/bin/env python3
"""Copies one of the page's own files into the site without what only its readers need: the
comments that fill whole lines and the indentation, in a script; the CSS comments and the
indentation, in index.html. Nothing inside a line changes, so the code runs as written.

    pack_page.py SOURCE DESTINATION
"""
import re
import sys


def pack_script(text):
    lines = []
    for line in text.splitlines():
        stripped = line.strip()
        if stripped and not stripped.startswith('//'):
            lines.append(stripped)
    return '\n'.join(lines) + '\n'


def pack_html(text):
    text = re.sub(r'/\*.*?\*/\n?', '', text, flags=re.S)
    return '\n'.join(line.strip() for line in text.splitlines() if line.strip()) + '\n'


def main():
    source, destination = sys.argv[1], sys.argv[2]
    with open(source, encoding='utf-8') as file:
        text = file.read()
    packed = pack_html(text) if source.endswith('.html') else pack_script(text)
    with open(destination, 'w', encoding='utf-8', newline='\n') as file:
        file.write(packed)


if __name__ == '__main__':
    main()
