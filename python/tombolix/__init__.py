"""Tombolix pickups for Python hosts.

    import tombolix
    library = tombolix.Library()              # the installed libTombolix.so.0
    reply = library.pickup("bot alice pickup.ini greet")
    if reply is not None:
        print(reply)                           # "NOTICE alice Good morning, friend! ..."

IRC hosts answer a channel line through tombolix.answer, which applies the rules they share: the
request's form, members only as targets, flood limits by user@host, and the reply fitted to the
line the server relays. tombolix.check_pickup_file runs `tombolix check` on the pickup file.
"""

from .answer import Line, Outcome, answer, answer_request
from .binding import REPLY_CAPACITY, SONAME, Library
from .check import (DEFAULT_CHECKER, Finding, check_command, check_pickup_file, file_name_problem,
                    parse_findings, pickup_file_path)
from .limits import LIMITED, FloodLimits, TokenBucket, sender_key
from .reply import (IRC_LINE_LIMIT, cut_to_bytes, fit_notice, notice_room, prefix_length,
                    without_line_ends)
from .request import (DEFAULT_TRIGGER, Refused, Request, irc_lower, is_nickname, is_one_word,
                      make_request, parse_request, target_refusal)

__version__ = "0.1.0"
