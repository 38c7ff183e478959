"""A channel line answered as every IRC host of the library answers it."""

import collections

from .check import pickup_file_path
from .reply import fit_notice, prefix_length
from .request import DEFAULT_TRIGGER, Refused, parse_request, target_refusal

# A channel message as the host received it. `nick` and `prefix` are the host's own nick and
# prefix ("nick!user@host", None until the server showed it); `sender` and `userhost` ("user@host")
# say who spoke in `channel`.
Line = collections.namedtuple("Line", "nick prefix sender userhost channel text")
# What to do about a request: send NOTICE `target` :`text`, or nothing, for `refusal`.
Outcome = collections.namedtuple("Outcome", "target text refusal")


def answer(library, line, *, directory, file, limits, is_member, trigger=DEFAULT_TRIGGER):
    """The Outcome of a channel Line, or None when it is no request.

    A request is answered when its target is the sender or a channel member (`is_member(nick)`),
    the FloodLimits `limits` let it pass, the pickup file `file` below `directory` holds a
    template for its code, and the reply, fitted to the line the server relays, is not empty.
    """
    try:
        request = parse_request(line.text, line.sender, trigger)
    except Refused as why:
        return Outcome(None, None, str(why))
    if request is None:
        return None
    return answer_request(library, request, line, directory=directory, file=file, limits=limits,
                          is_member=is_member)


def answer_request(library, request, line, *, directory, file, limits, is_member):
    """The Outcome of a Request that came in `line`, by the rules of answer."""
    refusal = target_refusal(request.target, line.sender, is_member) or limits.refusal(
        line.userhost or line.sender, line.channel)
    if refusal:
        return Outcome(request.target, None, refusal)
    # The file's name goes into the request as a word of its own, so a name of two words would
    # give the library another code.
    try:
        pickup_file_path(directory, file)
    except ValueError as why:
        return Outcome(request.target, None, str(why))
    try:
        reply = library.pickup(f"{line.nick} {request.target} {file} {request.code}", directory)
    except OSError as error:
        return Outcome(request.target, None, f"cannot enter {directory}: {error.strerror}")
    if reply is None:
        return Outcome(request.target, None, "no template for the code")
    text = fit_notice(reply, request.target, prefix_length(line.nick, line.prefix))
    if text is None:
        return Outcome(request.target, None, "the reply is empty")
    return Outcome(request.target, text, None)

