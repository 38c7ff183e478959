"""The bot on its connection: connecting and reconnecting, registering (the SASL login, the nick),
keeping the link alive, and handing each line from the server to the part that acts on it."""

import asyncio
import logging
import operator
import os
import signal
import ssl
import time
import traceback
from typing import Any, Callable, Optional

import tombolix
from tombolix import IRC_LINE_LIMIT, cut_to_bytes, irc_lower, without_line_ends

from .answer import Answers
from .capabilities import HANDLED as NEGOTIATION, LoginRefused, Mechanism, Negotiation
from .connection import WRITE_BACKLOG_LIMIT, Backoff, ConnectFailure, Link, open_link, said
from .lines import (RECEIVED_LINE_LIMIT, LineBuffer, Message, decode_line, looks_like_tls,
                    parse_line, shortened)
from .membership import JOIN_REFUSALS, Membership
from .pickup_watch import PickupWatch
from .send_queue import SendQueue
from .settings import Settings

log = logging.getLogger("tombolix-bot")

# Other nicknames tried, one every NICK_RETRY_SECONDS, when the server refuses one; after that
# many the bot reconnects later, on the reconnection steps.
NICK_RETRIES = 3
NICK_RETRY_SECONDS = 2
# How often the bot looks at its queue and its link.
TICK_SECONDS = 0.1
# How long the QUIT of a clean stop may take to leave.
QUIT_SECONDS = 1.0
# The exit status when the server refuses the login: like a bad setting, a restart does not mend
# it.
LOGIN_REFUSED = 3


def nick_candidates(nick: str, alt_nick: Optional[str], count: int = NICK_RETRIES) -> list[str]:
    """The nicknames tried, in turn, after `nick` is refused: `alt_nick` when given, then `nick`
    with one "_" more each time; `count` of them, all built from the bot's own settings, never
    from what the server names."""
    candidates = [alt_nick] if alt_nick and irc_lower(alt_nick) != irc_lower(nick) else []
    underscores = 1
    while len(candidates) < count:
        candidates.append(nick + "_" * underscores)
        underscores += 1
    return candidates


class Bot:
    # What the bot acts on: the command, the parameters it needs at least, whether it needs to
    # know who sent it, and the method, of the bot or of its parts. A line short of these is
    # ignored, with a debug line.
    HANDLED = {
        "PING": (1, False, "on_ping"),
        "001": (1, False, "on_welcome"),
        "432": (2, False, "on_nick_refused"),
        "433": (2, False, "on_nick_refused"),
        "464": (0, False, "on_password_mismatch"),
        "ERROR": (0, False, "on_error"),
        "JOIN": (1, True, "on_join"),
        "353": (3, False, "membership.on_names"),
        "PART": (1, True, "membership.on_part"),
        "KICK": (2, True, "membership.on_kick"),
        "QUIT": (0, True, "membership.on_quit"),
        "NICK": (1, True, "on_nick"),
        "PRIVMSG": (2, True, "answers.on_privmsg"),
        **{refusal: (2, False, "membership.on_join_refused") for refusal in JOIN_REFUSALS},
        **{command: (1, False, "on_negotiation") for command in NEGOTIATION},
    }

    def __init__(self, settings: Settings, library: tombolix.Library,
                 tls: Optional[ssl.SSLContext]) -> None:
        self.settings = settings
        self.tls = tls
        self.backoff = Backoff()
        self.stopping = False
        self.status = 0
        # Counts connections, so that what was timed for one never acts on the next.
        self.session = 0
        self.link: Optional[Link] = None
        self.connecting: Optional[asyncio.Task[None]] = None
        self.resting: Optional[asyncio.Event] = None
        self.queue = SendQueue(settings.send_interval)
        self.membership = Membership(settings.channel, settings.rejoin_delay, self.send,
                                     self.later, self.is_own, self.own_name)
        self.answers = Answers(settings, library, self.membership, self.queue,
                               lambda: self.nick, self.own_prefix)
        self.watch = PickupWatch(os.path.join(settings.dir, settings.file), settings.checker)
        self.reset()

    def reset(self) -> None:
        """The state of one connection, as it starts."""
        self.nick = self.settings.nick
        self.own_userhost: Optional[str] = None  # "user@host" as the server shows the bot
        self.membership.reset()
        self.queue.clear()
        self.buffer = LineBuffer()
        self.welcomed = False
        self.heard_anything = False
        self.warned_encoding = False
        self.started = self.last_heard = time.monotonic()
        self.ping_sent: Optional[float] = None
        self.nick_retries = 0
        self.drop_reason: Optional[str] = None
        self.negotiation: Optional[Negotiation] = None
        if self.settings.sasl is not None:
            self.negotiation = Negotiation(Mechanism(self.settings.sasl.upper()),
                                           self.settings.sasl_account or self.settings.nick,
                                           self.settings.password)

    def guard(self, what: str, function: Callable[..., Any], *arguments: Any) -> None:
        """Runs `function`; a fault in it is logged as one line and ends nothing else."""
        try:
            function(*arguments)
        except Exception as error:  # One faulty event must not end the bot.
            place = traceback.extract_tb(error.__traceback__)[-1]
            log.error("fault while handling %s: %s: %s (%s:%d)", what, type(error).__name__,
                      error, os.path.basename(place.filename), place.lineno)

    def later(self, delay: float, function: Callable[[], None]) -> None:
        """Runs `function` after `delay` seconds, guarded, if the connection is still the one it
        was meant for."""
        session = self.session

        def run() -> None:
            if self.session == session and self.link is not None:
                self.guard(getattr(function, "__name__", "a timer"), function)

        asyncio.get_running_loop().call_later(delay, run)

    # Running.

    async def run(self) -> int:
        """Connects, and again after each lost connection, until stopped; the exit status."""
        loop = asyncio.get_running_loop()
        for signum in (signal.SIGINT, signal.SIGTERM):
            loop.add_signal_handler(signum, self.stop)
        ticker = asyncio.create_task(self.tick_forever())
        watcher = asyncio.create_task(self.watch_forever())
        try:
            while not self.stopping:
                self.connecting = asyncio.create_task(self.connection())
                try:
                    await self.connecting
                except asyncio.CancelledError:
                    if not self.stopping:
                        raise
                if self.stopping:
                    break
                delay = self.backoff.next_delay()
                log.info("reconnecting in %g s", delay)
                self.resting = asyncio.Event()
                try:
                    await asyncio.wait_for(self.resting.wait(), delay)
                except asyncio.TimeoutError:
                    pass
                self.resting = None
        finally:
            ticker.cancel()
            watcher.cancel()
        return self.status

    def stop(self, status: int = 0) -> None:
        """Ends the bot: a QUIT to the server when connected, then the exit `status`."""
        if self.stopping:
            return
        self.stopping = True
        self.status = status
        if status == 0:
            log.info("stopping")
        if self.link is not None:
            self.send("QUIT :bye")
            self.link.close()
            asyncio.get_running_loop().call_later(QUIT_SECONDS, self.link.abort)
        elif self.connecting is not None:
            self.connecting.cancel()
        if self.resting is not None:
            self.resting.set()

    async def tick_forever(self) -> None:
        while True:
            await asyncio.sleep(TICK_SECONDS)
            if self.link is not None:
                self.guard("the timer", self.tick)

    async def watch_forever(self) -> None:
        loop = asyncio.get_running_loop()
        while True:
            await asyncio.sleep(self.settings.check_interval)
            if self.watch.look():
                await loop.run_in_executor(None, self.watch.check)

    # Connecting.

    async def connection(self) -> None:
        """One connection, from connecting until it ends."""
        settings = self.settings
        assert settings.server is not None and settings.port is not None
        self.session += 1
        self.reset()
        try:
            link = await open_link(settings.server, settings.port, self.tls,
                                   settings.connect_timeout)
        except ConnectFailure as failure:
            log.error("cannot connect to %s:%s: %s", settings.server, settings.port, failure)
            return
        self.link = link
        log.info("connected to %s:%s, registering as %s", settings.server, settings.port,
                 settings.nick)
        self.register()
        try:
            while True:
                try:
                    data = await link.read()
                except OSError as error:
                    self.drop_reason = self.drop_reason or self.lost(error)
                    break
                if not data:
                    break
                self.on_received(data)
        finally:
            link.abort()
            self.link = None
            self.session += 1
        if not self.stopping:
            log.warning("disconnected: %s", self.drop_reason or self.lost())

    def register(self) -> None:
        settings = self.settings
        if self.negotiation is not None:
            for line in self.negotiation.start():
                self.send(line)
            log.info("logging in with SASL %s as %s", self.negotiation.mechanism.value,
                     self.negotiation.account)
        elif settings.password:
            self.send(f"PASS :{settings.password}", secret=True)
        self.send(f"NICK {settings.nick}")
        self.send(f"USER {settings.nick} 0 * :Tombolix bot")

    def drop(self, reason: str) -> None:
        """Ends the connection, for `reason`; the bot connects again later."""
        self.drop_reason = self.drop_reason or reason
        if self.link is not None:
            self.link.abort()

    def refused(self, why: str) -> None:
        """The server refused the login: the bot stops with LOGIN_REFUSED."""
        log.error("the server refused the login: %s; stopping with status %d", why,
                  LOGIN_REFUSED)
        self.stop(LOGIN_REFUSED)

    def send(self, line: str, secret: bool = False) -> None:
        """Sends one line, which the caller has made fit; nothing while there is no connection.
        A `secret` line is never logged."""
        if self.link is None:
            log.debug("not connected: not sent: %s", "a secret" if secret else shortened(line))
            return
        self.link.send(line)

    # Reading.

    def on_received(self, data: bytes) -> None:
        if not self.heard_anything and not self.settings.tls and looks_like_tls(data):
            self.drop(f"the server answers in TLS: port {self.settings.port} is a TLS one "
                      "(use --tls)")
            return
        self.heard_anything = True
        self.last_heard = time.monotonic()
        self.ping_sent = None
        lines, overlong = self.buffer.feed(data)
        for _ in range(overlong):
            log.debug("ignored a line from the server longer than %d bytes",
                      RECEIVED_LINE_LIMIT)
        for raw in lines:
            if self.link is None or self.drop_reason is not None or self.stopping:
                break
            self.guard("a line from the server", self.on_line, raw)

    def lost(self, error: Optional[OSError] = None) -> str:
        """Why the connection ended when the server ended it, or reading failed."""
        if error is not None:
            reason = f"reading failed: {said(error)}"
        elif not self.welcomed:
            reason = "the server closed the connection before its welcome"
        else:
            reason = "the server closed the connection"
        if not self.welcomed and not self.heard_anything and not self.settings.tls:
            reason += f": is port {self.settings.port} a TLS one? (then --tls)"
        return reason

    def on_line(self, raw: bytes) -> None:
        text, valid = decode_line(raw)
        if not valid and not self.warned_encoding:
            self.warned_encoding = True
            log.warning("the server sent a line that is not UTF-8; its other bytes read as "
                        "U+FFFD (said once a connection)")
        log.debug("from the server: %s", text)
        message = parse_line(text)
        if message is None or message.command not in self.HANDLED:
            return
        least, needs_source, method = self.HANDLED[message.command]
        if len(message.params) < least or (needs_source and message.nick is None):
            log.debug("ignored a malformed %s line from the server: %s", message.command,
                      shortened(text))
            return
        operator.attrgetter(method)(self)(message)

    def tick(self) -> None:
        line = self.queue.next_line() if self.welcomed else None
        if line is not None:
            self.send(line)
        self.keep_alive()

    def keep_alive(self) -> None:
        """Drops a connection that has been silent too long: with no welcome within the connect
        timeout, or with no answer to a PING within the ping interval; or one whose server reads
        nothing more."""
        if self.link is None or self.stopping:
            return
        settings = self.settings
        now = time.monotonic()
        if self.link.backlog() > WRITE_BACKLOG_LIMIT:
            self.drop(f"the server reads nothing: {self.link.backlog()} bytes wait to be sent")
        elif not self.welcomed:
            if now - self.started > settings.connect_timeout:
                reason = f"no welcome from the server within {settings.connect_timeout:g} s"
                if not self.settings.tls and not self.heard_anything:
                    reason += f": is port {settings.port} a TLS one? (then --tls)"
                self.drop(reason)
        elif self.ping_sent is not None:
            if now - self.ping_sent > settings.ping_interval:
                self.drop(f"no answer to a PING within {settings.ping_interval:g} s")
        elif now - self.last_heard > settings.ping_interval:
            self.ping_sent = now
            log.debug("silent for %g s: sending a PING", now - self.last_heard)
            self.send(cut_to_bytes(f"PING :{settings.server}", IRC_LINE_LIMIT - 2))

    # What the server says.

    def is_own(self, nick: str) -> bool:
        return irc_lower(nick) == irc_lower(self.nick)

    def own_prefix(self) -> Optional[str]:
        """The bot's prefix as the server shows it, None until it did."""
        if self.own_userhost is None:
            return None
        return f"{self.nick}!{self.own_userhost}"

    def own_name(self) -> str:
        return self.own_prefix() or self.nick

    def on_ping(self, message: Message) -> None:
        self.send("PONG :" + cut_to_bytes(without_line_ends(message.params[0]),
                                          IRC_LINE_LIMIT - 2 - len("PONG :")))

    def on_negotiation(self, message: Message) -> None:
        if self.negotiation is None or self.negotiation.done:
            return
        try:
            lines = self.negotiation.answer(message)
        except LoginRefused as why:
            self.refused(str(why))
            return
        for line in lines:
            self.send(line, secret=line.startswith("AUTHENTICATE "))
        if self.negotiation.done:
            log.info("logged in with SASL as %s",
                     self.negotiation.logged_in_as or self.negotiation.account)

    def on_welcome(self, message: Message) -> None:
        if self.negotiation is not None:
            try:
                self.negotiation.welcomed()
            except LoginRefused as why:
                self.refused(str(why))
                return
        if tombolix.is_nickname(message.params[0]) and len(message.params[0].encode()) < 100:
            self.nick = message.params[0]
        self.welcomed = True
        self.backoff.welcomed()
        log.info("welcomed as %s", self.nick)
        self.membership.join_all()

    def on_nick_refused(self, message: Message) -> None:
        if self.welcomed:
            return
        candidates = nick_candidates(self.settings.nick, self.settings.alt_nick)
        if self.nick_retries >= NICK_RETRIES:
            log.error("the server refused the nicknames %s and %s", self.settings.nick,
                      ", ".join(candidates))
            self.drop("no nickname free")
            return
        nick = candidates[self.nick_retries]
        self.nick_retries += 1
        log.warning("the server refused the nickname %s (%s); trying %s in %g s", self.nick,
                    message.command, nick, NICK_RETRY_SECONDS)
        self.later(NICK_RETRY_SECONDS, lambda: self.take_nick(nick))

    def take_nick(self, nick: str) -> None:
        if not self.welcomed:
            self.nick = nick
            self.send(f"NICK {nick}")

    def on_password_mismatch(self, message: Message) -> None:
        self.refused("the server password is not the one it wants (464)")

    def on_error(self, message: Message) -> None:
        text = message.params[-1] if message.params else ""
        if not self.stopping:
            log.warning("the server ends the connection: %s", shortened(text))

    def on_join(self, message: Message) -> None:
        if message.nick is not None and self.is_own(message.nick) and message.user and \
                message.host:
            self.own_userhost = f"{message.user}@{message.host}"
        self.membership.on_join(message)

    def on_nick(self, message: Message) -> None:
        self.membership.on_nick(message)
        if message.nick is not None and self.is_own(message.nick):
            self.nick = message.params[0]

