#!/usr/bin/python3
"""The fenced code blocks of the manual's Markdown pages, as a reader copies them: each with the
page, the line of its opening fence, the heading it stands under, its language and its text, the
indentation of a block inside a list item taken off.

    doc_blocks.py PAGE LANGUAGE TEXT

prints the one block of PAGE in LANGUAGE that holds TEXT, and fails unless there is exactly one.
"""

import re
import sys
from typing import List, NamedTuple

FENCE = re.compile(r"^( *)```([A-Za-z0-9_+-]*)\s*$")
HEADING = re.compile(r"^#+ +(.*?)\s*$")


class Block(NamedTuple):
    page: str
    line: int
    section: str
    language: str
    text: str


def blocks(page: str) -> List[Block]:
    """Every fenced block of `page`, in order."""
    found = []
    section = ""
    opened = None
    with open(page, encoding="utf-8") as file:
        for number, line in enumerate(file.read().splitlines(), 1):
            fence = FENCE.match(line)
            if opened is None:
                if fence:
                    opened = (number, fence.group(1), fence.group(2), [])
                elif HEADING.match(line):
                    section = HEADING.match(line).group(1)
                continue
            start, indent, language, lines = opened
            if fence and fence.group(1) == indent and not fence.group(2):
                found.append(Block(page, start, section, language, "".join(lines)))
                opened = None
            else:
                lines.append((line[len(indent):] if line.startswith(indent) else line) + "\n")
    if opened is not None:
        raise ValueError(f"{page}:{opened[0]}: a block that does not end")
    return found


def the_block(page: str, language: str, text: str) -> Block:
    """The one block of `page` in `language` that holds `text`."""
    matching = [block for block in blocks(page)
                if block.language == language and text in block.text]
    if len(matching) != 1:
        raise LookupError(f"{page} has {len(matching)} {language} blocks holding {text!r}, not one")
    return matching[0]


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit(__doc__.strip().splitlines()[-3].strip())
    try:
        print(the_block(*sys.argv[1:]).text, end="")
    except (LookupError, OSError, ValueError) as error:
        sys.exit(str(error))
