"""What the person who asked is told when a request gets no pickup: a short line for each kind of
refusal, with the usage and the codes where they help. It never names a path or a setting: the
operator's log has the full reason."""

import math
from typing import Callable, Sequence

from .binding import Directory, Library
from .refusal import Refusal

# The request's form in the usage, after the word that starts it.
REQUEST_FORM = "CODE [NICK]"
# What a bare request and "help" are told, and what a request of another form is told too.
USAGE = "Usage: {usage}. Codes: {codes}."
OUT_OF_ORDER = "Pickups are out of order here for now; the operator can see why."
EXPLANATIONS = {
    Refusal.NOT_A_REQUEST: USAGE,
    Refusal.CODE_NOT_ONE_WORD: "A code is one word. Codes: {codes}.",
    Refusal.TARGET_NOT_A_NICKNAME: "Pickups go to a nickname. Usage: {usage}.",
    Refusal.TARGET_NOT_IN_CHANNEL: "{target} is not in {channel}.",
    Refusal.TARGET_IS_HOST: "I send no pickups to myself.",
    Refusal.SENDER_LIMITED: "You ask too often: wait {wait} s.",
    Refusal.CHANNEL_LIMITED: "{channel} asks too often: wait {wait} s.",
    Refusal.NO_TEMPLATE: "No pickup {code}. Codes: {codes}.",
    Refusal.EMPTY_REPLY: "The pickup {code} came out empty.",
    Refusal.FILE_NAME_REFUSED: OUT_OF_ORDER,
    Refusal.NO_FILE: OUT_OF_ORDER,
    Refusal.FILE_UNSTEADY: "The pickups are being changed: ask again in a moment.",
    Refusal.NO_DIRECTORY: OUT_OF_ORDER,
    Refusal.NO_LIBRARY: OUT_OF_ORDER,
}
# Characters of a word the asker typed that are said back, at most.
ECHOED = 40


def usage(word: str) -> str:
    """The request's form, for requests that start with `word` ("!pickup CODE [NICK]")."""
    return f"{word} {REQUEST_FORM}"


def printable(word: str) -> str:
    """`word` without what no client shows as it is: control characters (IRC's colours and CTCP
    among them) and bytes that are no text."""
    return "".join(character for character in word if character.isprintable())


def echoed(word: str) -> str:
    """`word` as typed, fit to be said back: printable, and at most ECHOED characters."""
    shown = printable(word)
    return shown if len(shown) <= ECHOED else shown[:ECHOED - 1] + "\u2026"


def sayable(code: str) -> bool:
    """Whether `code` can be listed for people to type as it is shown."""
    return code != "" and printable(code) == code


def sayable_codes(library: Library, file: str, directory: Directory = None) -> tuple[str, ...]:
    """The codes of the pickup file `file` below `directory` that are sayable, in the order of
    the file; none when it cannot be read."""
    try:
        codes = library.list_codes(file, directory).codes
    except (OSError, ValueError):
        return ()
    return tuple(code for code in codes if sayable(code))


def listed(codes: Sequence[str], room: int) -> str:
    """`codes` in a list of at most `room` bytes: as many as fit, and how many more."""
    if not codes:
        return "none yet"
    whole = ", ".join(codes)
    if len(whole.encode()) <= room:
        return whole
    room -= len(f" and {len(codes)} more".encode())
    kept: list[str] = []
    used = 0
    for code in codes:
        used += len(code.encode()) + (2 if kept else 0)
        if used > room:
            break
        kept.append(code)
    if not kept:
        return f"{len(codes)} of them"
    return f"{', '.join(kept)} and {len(codes) - len(kept)} more"


def explanation(told: str, *, room: int, codes: Callable[[], Sequence[str]], word: str,
                code: str = "", target: str = "", channel: str = "", wait: float = 0.0) -> str:
    """The text `told` (USAGE, or one of EXPLANATIONS) with its fields: the usage for requests
    that start with `word`, the `code` and `target` asked for, said back, the `channel`, the
    seconds to `wait`, and the `codes()`, sayable ones, as many as fit the `room` (bytes) that
    the NOTICE leaves."""
    fields = {"usage": usage(word), "code": echoed(code), "target": echoed(target),
              "channel": channel, "wait": str(max(1, math.ceil(wait)))}
    if "{codes}" not in told:
        return told.format(**fields)
    room -= len(told.format(**fields, codes="").encode())
    return told.format(**fields, codes=listed(codes(), room))
