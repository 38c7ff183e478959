"""The bot's answers to what people say to it: a request in one of its channels or in private,
answered by the rules that every host of the library shares (the tombolix package), and CTCP
VERSION and PING."""

import logging
import os
from typing import Callable, Optional

import tombolix
from tombolix import cut_to_bytes, irc_lower, notice_room, without_line_ends

from . import VERSION
from .lines import Message, shortened
from .membership import Membership
from .send_queue import SendQueue
from .settings import Settings, flood_limits

log = logging.getLogger("tombolix-bot")


def ctcp_answer(text: str, target: str, prefix_length: int) -> Optional[str]:
    """The text of the NOTICE that answers the CTCP query `text` from `target`: VERSION names the
    bot, PING echoes its argument, cut to fit. None for other queries and for text that is none."""
    if len(text) < 2 or not text.startswith("\x01"):
        return None
    query, _, argument = text.strip("\x01").partition(" ")
    if query == "VERSION":
        inner = f"VERSION tombolix-bot {VERSION}"
    elif query == "PING":
        argument = without_line_ends(argument).replace("\x01", "")
        inner = f"PING {argument}" if argument else "PING"
    else:
        return None
    return "\x01" + cut_to_bytes(inner, notice_room(target, prefix_length) - 2) + "\x01"


class Answers:
    """Answers PRIVMSGs to the bot or its channels, queueing the NOTICEs in `queue`;
    `membership` knows the channels, their members and whether a nick is the bot's own.
    `own_nick()` and `own_prefix()` say how the server knows the bot (the prefix None until it
    showed it); each channel, and private messages together, have flood limits of their own."""

    def __init__(self, settings: Settings, library: tombolix.Library, membership: Membership,
                 queue: SendQueue, own_nick: Callable[[], str],
                 own_prefix: Callable[[], Optional[str]]) -> None:
        self.settings = settings
        self.library = library
        self.membership = membership
        self.queue = queue
        self.own_nick = own_nick
        self.own_prefix = own_prefix
        # The library reads the pickup file below it, whatever the current directory.
        self.directory = os.path.abspath(settings.dir)
        self.limits: dict[Optional[str], tombolix.FloodLimits] = {}

    def limits_of(self, channel: Optional[str]) -> tombolix.FloodLimits:
        """The flood limits of a channel, or of private messages (None)."""
        key = None if channel is None else irc_lower(channel)
        if key not in self.limits:
            self.limits[key] = flood_limits(self.settings)
        return self.limits[key]

    def prefix_length(self) -> int:
        return tombolix.prefix_length(self.own_nick(), self.own_prefix())

    def on_privmsg(self, message: Message) -> None:
        target, text = message.params[0], message.params[1]
        if self.membership.is_own(target):
            channel = None
        elif self.membership.channel(target) is not None:
            channel = target
        else:
            return
        if text.startswith("\x01"):
            self.on_ctcp(message, text, channel)
        else:
            self.on_request(message, text, channel)

    def refuse(self, message: Message, text: str, why: str, level: int = logging.INFO) -> None:
        log.log(level, "%s: %s: refused: %s", message.nick, shortened(text), why)

    def queue_notice(self, message: Message, text: str, target: str, notice: str) -> bool:
        if not self.queue.push(target, notice):
            self.refuse(message, text, "too many replies are waiting")
            return False
        return True

    def on_ctcp(self, message: Message, text: str, channel: Optional[str]) -> None:
        sender = message.nick or ""
        answer = ctcp_answer(text, sender, self.prefix_length())
        if answer is None or not tombolix.is_nickname(sender):
            return
        refusal = self.limits_of(channel).refusal(
            tombolix.sender_key(sender, message.user, message.host), channel or self.own_nick())
        if refusal is not None:
            self.refuse(message, text, refusal.reason)
        elif self.queue_notice(message, text, sender, answer):
            log.info("%s: CTCP %s: answered", sender, text.strip("\x01").partition(" ")[0])

    def on_request(self, message: Message, text: str, channel: Optional[str]) -> None:
        sender = message.nick or ""
        settings = self.settings
        limits = self.limits_of(channel)
        if channel is None and self.for_somebody_else(text, sender):
            self.refuse(message, text, "in private, the only target is the sender (ask in "
                                       f"{', '.join(self.membership.names())})")
            return
        place = self.membership.channel(channel) if channel is not None else None
        line = tombolix.Line(nick=self.own_nick(), prefix=self.own_prefix(), sender=sender,
                             user=message.user, host=message.host,
                             channel=channel or self.own_nick(), text=text)
        outcome = tombolix.answer(
            self.library, line, directory=self.directory, file=settings.file, limits=limits,
            is_member=lambda nick: place is not None and self.membership.is_member(place, nick),
            explain=settings.explain)
        if outcome is None:
            if channel is None:
                log.debug("%s: a private message that is no request: %s", sender,
                          shortened(text))
            return
        where = f" in {channel}" if channel is not None else " in private"
        if outcome.refusal is None:
            assert outcome.target is not None and outcome.text is not None
            if self.queue_notice(message, text, outcome.target, outcome.text):
                log.info("%s: %s: answered to %s%s", sender, shortened(text), outcome.target,
                         where)
            return
        told = outcome.target is not None and outcome.text is not None and \
            self.queue.push(outcome.target, outcome.text)
        self.refuse(message, text, (outcome.reason or outcome.refusal.value) +
                    ("; told why" if told else ""),
                    logging.WARNING if outcome.fault else logging.INFO)

    def for_somebody_else(self, text: str, sender: str) -> bool:
        """Whether a private `text` from `sender` asks for a pickup to another nick, which only
        a channel may see asked: in private nobody is a member, so the target rule leaves the
        sender alone."""
        try:
            request = tombolix.parse_request(self.library, text, sender)
        except tombolix.Refused:
            return False
        return request is not None and tombolix.target_refusal(
            request.target, sender, lambda nick: False, self.own_nick()) is not None
