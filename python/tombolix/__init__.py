"""Tombolix pickups for Python hosts.

    import tombolix
    library = tombolix.Library()              # the installed libTombolix.so.0
    answer = library.ask("bot alice pickup.ini greet", "/srv/pickups")
    if answer.outcome == tombolix.PickupOutcome.ANSWERED:
        print(answer.text)                     # "Good morning, friend! ..."

The binding (Library) asks the library for everything it knows: the answer below a directory and
why, the codes a file answers, and how a request splits into words and which file names it may
give. IRC hosts answer a channel line through tombolix.answer, which applies the rules they share:
the request's form, members only as targets, flood limits by user@host, and the reply fitted to
the line the server relays; a request that gets no pickup comes back with a Refusal that hosts
compare and log, and with a short NOTICE that tells the asker why. tombolix.check_pickup_file
runs `tombolix check` on the pickup file.
"""

from .answer import Line, Outcome, answer, answer_command, answer_request, refuse
from .binding import SONAME, Answer, Codes, Directory, Library, PickupOutcome
from .check import (DEFAULT_CHECKER, Finding, check_command, check_pickup_file, file_name_problem,
                    parse_findings, pickup_file_path, pickup_file_problem)
from .explanation import sayable, sayable_codes, usage
from .limits import FloodLimits, TokenBucket, is_burst, is_interval, sender_key
from .refusal import LIMITED, Refusal, Refused
from .reply import (IRC_LINE_LIMIT, cut_to_bytes, fit_notice, notice_room, prefix_length,
                    without_line_ends)
from .request import (DEFAULT_TRIGGER, Request, irc_lower, is_nickname, is_one_word,
                      make_request, parse_request, request_words, target_refusal)

__all__ = [
    "DEFAULT_CHECKER", "DEFAULT_TRIGGER", "IRC_LINE_LIMIT", "LIMITED", "SONAME", "Answer", "Codes",
    "Directory", "Finding", "FloodLimits", "Library", "Line", "Outcome", "PickupOutcome", "Refusal",
    "Refused", "Request", "TokenBucket", "answer", "answer_command", "answer_request",
    "check_command", "check_pickup_file", "cut_to_bytes", "file_name_problem", "fit_notice",
    "irc_lower", "is_burst", "is_interval", "is_nickname", "is_one_word", "make_request",
    "notice_room", "parse_findings", "parse_request", "pickup_file_path", "pickup_file_problem",
    "prefix_length", "refuse", "request_words", "sayable", "sayable_codes", "sender_key",
    "target_refusal", "usage", "without_line_ends",
]

__version__ = "0.1.0"
