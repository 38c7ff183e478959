"""A request read from a channel line: "TRIGGER CODE [TARGET]"."""

import collections
import re

DEFAULT_TRIGGER = "!pickup"
# Nicknames as RFC 2812 spells them. Anything else as a target, a channel above all, is refused,
# and so are CR, LF and NUL, which could end the NOTICE early and start a command of their own.
NICK = re.compile(r"^[A-Za-z\[\]\\`_^{|}][A-Za-z0-9\[\]\\`_^{|}-]*$")
# A code is one request word: no blank, and nothing that could end a line.
CODE = re.compile(r"^[^\s\x00]+$")

Request = collections.namedtuple("Request", "code target")


class Refused(ValueError):
    """A request that is not answered; its text says why."""


def is_nickname(name):
    return NICK.match(name) is not None


def is_one_word(text):
    """Whether `text` can be one word of a request: no blank, nothing that could end a line."""
    return CODE.match(text) is not None


def irc_lower(name):
    """`name` folded as IRC folds nicknames (the RFC 1459 case mapping)."""
    return name.lower().translate(str.maketrans("[]\\~", "{}|^"))


def parse_request(text, sender, trigger=DEFAULT_TRIGGER):
    """The Request in a channel line `text` said by `sender`: "TRIGGER CODE" addresses the
    sender, "TRIGGER CODE TARGET" the target. None for a line that is no request; raises
    Refused for a request of another form, a code that is not one word, or a target that is not
    a nickname."""
    words = text.split(" ")
    if words[0] != trigger:
        return None
    if len(words) not in (2, 3):
        raise Refused(f"not of the form {trigger} CODE [NICK]")
    return make_request(words[1], words[2] if len(words) == 3 else sender)


def make_request(code, target):
    """The Request for `code` to `target`, as a host's own command gives them; raises Refused
    for a code that is not one word or a target that is not a nickname."""
    if not is_one_word(code):
        raise Refused("the code is not one word")
    if not is_nickname(target):
        raise Refused("the target is not a nickname")
    return Request(code, target)


def target_refusal(target, sender, is_member, channel):
    """Why `target` may not be addressed by `sender`'s request in `channel`, or None when it may:
    a target is the sender or a member of the channel, as `is_member(nick)` tells. Keeping to
    members stops the host from being used to send notices to anybody on the network."""
    if irc_lower(target) == irc_lower(sender) or is_member(target):
        return None
    return f"{target} is not in {channel}"
