"""A channel line answered as every IRC host of the library answers it."""

import collections

from .check import file_name_problem, pickup_file_path
from .limits import sender_key
from .reply import fit_notice, prefix_length
from .request import DEFAULT_TRIGGER, Refused, parse_request, target_refusal

# A channel message as the host received it. `nick` and `prefix` are the host's own nick and
# prefix ("nick!user@host", None until the server showed it); `sender`, `user` and `host` (None
# where the server shows none) say who spoke in `channel`.
Line = collections.namedtuple("Line", "nick prefix sender user host channel text")
# What to do about a request: send NOTICE `target` :`text`, or nothing, for `refusal`; `fault`
# when the refusal is the host's set-up's, not the request's (a pickup file that is missing).
Outcome = collections.namedtuple("Outcome", "target text refusal fault")


def refused(target, why, fault=False):
    return Outcome(target, None, why, fault)


def answer(library, line, *, directory, file, limits, is_member, trigger=DEFAULT_TRIGGER):
    """The Outcome of a channel Line, or None when it is no request.

    A request is answered when its target is the sender or a channel member (`is_member(nick)`),
    the FloodLimits `limits` let it pass, the pickup file `file` below `directory` holds a
    template for its code, and the reply, fitted to the line the server relays, is not empty.
    """
    try:
        request = parse_request(line.text, line.sender, trigger)
    except Refused as why:
        return refused(None, str(why))
    if request is None:
        return None
    return answer_request(library, request, line, directory=directory, file=file, limits=limits,
                          is_member=is_member)


def answer_request(library, request, line, *, directory, file, limits, is_member):
    """The Outcome of a Request that came in `line`, by the rules of answer."""
    # The file's name goes into the request as a word of its own, so a name of two words would
    # give the library another code.
    problem = file_name_problem(file)
    if problem is not None:
        return refused(request.target, problem, fault=True)
    refusal = target_refusal(request.target, line.sender, is_member, line.channel) or \
        limits.refusal(sender_key(line.sender, line.user, line.host), line.channel)
    if refusal:
        return refused(request.target, refusal)
    try:
        reply = library.pickup(f"{line.nick} {request.target} {file} {request.code}", directory)
    except OSError as error:
        return refused(request.target, f"cannot enter {directory}: {error.strerror}", True)
    if reply is None:
        # Silence has two causes, told apart only now, so that an answer costs no look at the
        # file beforehand.
        try:
            pickup_file_path(directory, file)
        except ValueError as why:
            return refused(request.target, str(why), fault=True)
        return refused(request.target, "no template for the code")
    text = fit_notice(reply, request.target, prefix_length(line.nick, line.prefix))
    if text is None:
        return refused(request.target, "the reply is empty")
    return Outcome(request.target, text, None, False)
