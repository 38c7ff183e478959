"""A channel line answered as every IRC host of the library answers it: a pickup when there is
one, and otherwise, within the same flood limits, a short NOTICE to the asker alone that says why
(see explanation), while the operator's log gets the full reason."""

import os
from dataclasses import dataclass
from typing import Callable, Optional, Sequence, Union

from .binding import Directory, Library, PickupOutcome
from .check import file_name_problem, pickup_file_problem
from .explanation import EXPLANATIONS, USAGE, explanation, sayable_codes
from .limits import FloodLimits, sender_key
from .refusal import Refusal, Refused
from .reply import fit_notice, notice_room, prefix_length
from .request import (DEFAULT_TRIGGER, Request, irc_lower, is_nickname, make_request,
                      parse_request, target_refusal)

# A request for this code, when the pickup file has none of its own, is told the usage.
HELP = "help"


@dataclass(frozen=True, kw_only=True)
class Line:
    """A channel message as the host received it. `nick` and `prefix` are the host's own nick and
    prefix ("nick!user@host", None until the server showed it); `sender`, `user` and `host` (None
    where the server shows none) say who spoke in `channel`."""

    nick: str
    prefix: Optional[str]
    sender: str
    user: Optional[str]
    host: Optional[str]
    channel: str
    text: str


@dataclass(frozen=True, kw_only=True)
class Outcome:
    """What to do about a request: send NOTICE `target` :`text` when there is a `text`, and log
    the `refusal` with its `reason` when there is one. Without a refusal the text is the pickup;
    with one, it is what the asker, the `target` then, is told, or None for silence. The reason
    is the operator's, in full; the text never names a path or a setting."""

    target: Optional[str]
    text: Optional[str] = None
    refusal: Optional[Refusal] = None
    reason: Optional[str] = None

    @property
    def fault(self) -> bool:
        """Whether the refusal is the host's set-up's, not the request's (Refusal.fault)."""
        return self.refusal is not None and self.refusal.fault


@dataclass(frozen=True, kw_only=True)
class _Host:
    """What a host answers with: its library, its pickup file `file` below `directory`, its
    limits, who is in the channel, the word that starts a request, and whether it explains."""

    library: Library
    directory: Directory
    file: str
    limits: FloodLimits
    is_member: Callable[[str], bool]
    word: str
    explain: bool

    def codes(self) -> tuple[str, ...]:
        """The codes of the pickup file, for the asker; none when it cannot be read."""
        return sayable_codes(self.library, self.file, self.directory)


# What the library's outcomes are to a host, when they leave no reply to send.
_LIBRARY_REFUSALS = {
    PickupOutcome.NO_TEMPLATE: Refusal.NO_TEMPLATE,
    PickupOutcome.EMPTY_REPLY: Refusal.EMPTY_REPLY,
    PickupOutcome.NAME_REFUSED: Refusal.FILE_NAME_REFUSED,
    PickupOutcome.NO_FILE: Refusal.NO_FILE,
    PickupOutcome.FILE_UNSTEADY: Refusal.FILE_UNSTEADY,
    PickupOutcome.TOO_FEW_WORDS: Refusal.NOT_A_REQUEST,
}


def answer(library: Library, line: Line, *, directory: Directory, file: str,
           limits: FloodLimits, is_member: Callable[[str], bool],
           trigger: str = DEFAULT_TRIGGER, explain: bool = True) -> Optional[Outcome]:
    """The Outcome of a channel Line, or None when it is no request.

    A request is answered when the FloodLimits `limits` let it pass, its target is the sender or
    a channel member (`is_member(nick)`), the pickup file `file` below `directory` (a path or an
    open descriptor) holds a template for its code, and the reply, fitted to the line the server
    relays, is not empty. The trigger alone, or with "help" when the file has no such code, is
    told the usage and the codes. With `explain` off, nothing but pickups is sent.
    """
    host = _Host(library=library, directory=directory, file=file, limits=limits,
                 is_member=is_member, word=trigger, explain=explain)
    try:
        request = parse_request(library, line.text, line.sender, trigger)
    except Refused as why:
        return _answer(host, line, why)
    if request is None:
        return None
    return _answer(host, line, request)


def answer_request(library: Library, request: Request, line: Line, *, directory: Directory,
                   file: str, limits: FloodLimits, is_member: Callable[[str], bool],
                   trigger: str = DEFAULT_TRIGGER, explain: bool = True) -> Outcome:
    """The Outcome of a Request that came in `line`, by the rules of answer."""
    return _answer(_Host(library=library, directory=directory, file=file, limits=limits,
                         is_member=is_member, word=trigger, explain=explain), line, request)


def answer_command(library: Library, line: Line, code: Optional[str], target: Optional[str], *,
                   command: str, directory: Directory, file: str, limits: FloodLimits,
                   is_member: Callable[[str], bool], explain: bool = True) -> Outcome:
    """The Outcome of a host's own command, as people type it `command` in `line`, asking for
    `code` (None: the usage) to `target` (None: the sender), by the rules of answer."""
    host = _Host(library=library, directory=directory, file=file, limits=limits,
                 is_member=is_member, word=command, explain=explain)
    asked: Union[Request, Refused] = Refused(Refusal.NOT_A_REQUEST)
    if code is not None:
        try:
            asked = make_request(library, code, target or line.sender)
        except Refused as why:
            asked = why
    return _answer(host, line, asked)


def refuse(line: Line, why: Refused, *, limits: FloodLimits, word: str = DEFAULT_TRIGGER,
           explain: bool = True) -> Outcome:
    """The Outcome of a request that a host refuses for `why` before it can ask the library (one
    that cannot be loaded), by the rules of answer."""
    return _told(line, _limited(limits, line) or why, word=word, explain=explain,
                 codes=lambda: ())


def _limited(limits: FloodLimits, line: Line) -> Optional[Refused]:
    # Every request that is told anything counts, so that the limits hold for explanations too.
    return limits.refusal(sender_key(line.sender, line.user, line.host), line.channel)


def _answer(host: _Host, line: Line, asked: Union[Request, Refused]) -> Outcome:
    def told(why: Refused, request: Optional[Request] = None) -> Outcome:
        return _told(line, why, word=host.word, explain=host.explain, codes=host.codes,
                     request=request)

    limited = _limited(host.limits, line)
    if limited is not None:
        return told(limited)
    if isinstance(asked, Refused):
        return told(asked)
    problem = file_name_problem(host.library, host.file)
    if problem is not None:
        return told(Refused(Refusal.FILE_NAME_REFUSED, problem))
    # The host's own nick is a member, but a NOTICE to itself would reach nobody. (The sender
    # always is a target, even one that a test gives the host's nick.)
    target = irc_lower(asked.target)
    if target == irc_lower(line.nick) and target != irc_lower(line.sender):
        return told(Refused(Refusal.TARGET_IS_HOST), asked)
    refusal = target_refusal(asked.target, line.sender, host.is_member, line.channel)
    if refusal is not None:
        return told(refusal, asked)
    try:
        reply = host.library.ask(f"{line.nick} {asked.target} {host.file} {asked.code}",
                                 host.directory)
    except OSError as error:
        return told(Refused(Refusal.NO_DIRECTORY, f"cannot open the directory {host.directory}: "
                                                  f"{error.strerror}"))
    if reply.outcome == PickupOutcome.ANSWERED:
        text = fit_notice(reply.text, asked.target, prefix_length(line.nick, line.prefix))
        if text is not None:
            return Outcome(target=asked.target, text=text)
    kind = _LIBRARY_REFUSALS.get(reply.outcome, Refusal.EMPTY_REPLY)
    reason = kind.value
    if kind == Refusal.NO_FILE and not isinstance(host.directory, int):
        reason = pickup_file_problem(
            os.fspath(host.directory) if host.directory is not None else ".", host.file)
    elif kind.fault:
        reason = f"{kind.value}: {host.file}"
    return told(Refused(kind, reason), asked)


def _told(line: Line, why: Refused, *, word: str, explain: bool,
          codes: Callable[[], Sequence[str]], request: Optional[Request] = None) -> Outcome:
    """The Outcome of a refusal: the asker is told why, unless the host does not `explain`, the
    limits refused before, or the sender is no nickname that a NOTICE could address."""
    silent = Outcome(target=None, refusal=why.kind, reason=why.reason)
    if not explain or why.again or not is_nickname(line.sender):
        return silent
    told = EXPLANATIONS[why.kind]
    if why.kind == Refusal.NO_TEMPLATE and request is not None and \
            request.code.lower() == HELP:
        told = USAGE
    prefix = prefix_length(line.nick, line.prefix)
    text = fit_notice(explanation(
        told, room=notice_room(line.sender, prefix), codes=codes, word=word,
        code=request.code if request else "", target=request.target if request else "",
        channel=line.channel, wait=why.wait), line.sender, prefix)
    if text is None:
        return silent
    return Outcome(target=line.sender, text=text, refusal=why.kind, reason=why.reason)
