#!/usr/bin/python3
"""tombolix-bot: an IRC bot that answers "!pickup CODE [NICK]" in its channel with a Tombolix pickup.

    tombolix-bot --config /etc/tombolix/bot.conf
    tombolix-bot --server irc.example.org --channel '#pickups' [--tls] [--nick NICK] ...

For a channel message "!pickup CODE" or "!pickup CODE NICK" the bot calls Pickup with the request
"BOTNICK TARGET FILE CODE", TARGET being NICK when given and the sender otherwise, with DIR as the
current directory, and sends the reply's text as a NOTICE to TARGET. Settings come from the
[bot] section of the configuration file, and options on the command line override them. Needs
Debian's python3-irc (the irc.client.IRC API).
"""

import argparse
import collections
import configparser
import json
import logging
import os
import re
import shutil
import signal
import ssl
import stat
import subprocess
import sys
import time

import irc.client
import irc.connection

import tombolix

# A line, CR LF included, is at most 512 bytes, also as the server relays it with the sender's
# prefix in front.
IRC_LINE_LIMIT = 512
# Until the server shows the bot its own prefix, room is kept for the longest one it may add: a
# user name of up to 10 bytes with the "~" of an unchecked ident, and a host name of up to 63.
LONGEST_USER = 11
LONGEST_HOST = 63
# Nicknames as RFC 2812 spells them. Anything else as a target, a channel above all, is refused,
# and so are CR, LF and NUL, which could end the NOTICE early and start a command of their own.
NICK = re.compile(r"^[A-Za-z\[\]\\`_^{|}][A-Za-z0-9\[\]\\`_^{|}-]*$")
# A code is one request word: no space, and nothing that could end a line.
CODE = re.compile(r"^[^\s\x00]+$")
RECONNECT_SECONDS = (1, 2, 5, 10, 30)
# The prefixes that NAMES puts before a member's nick for its channel modes.
MEMBER_MODES = "@+%&~!"
# Outgoing NOTICEs waiting longer than this many are dropped.
QUEUE_LIMIT = 20

log = logging.getLogger("tombolix-bot")


class SettingError(Exception):
    """A setting that the bot cannot start with; its text names the problem."""


# Every setting: its name (the key in the configuration file, and --name with "-" for "_" on the
# command line), its type, its default and its help. None means "no default".
SETTINGS = (
    ("server", str, None, "the IRC server's host name or address"),
    ("port", int, None, "its port (default 6667, or 6697 with --tls)"),
    ("tls", bool, False, "connect with TLS, the server's certificate verified"),
    ("ca_file", str, None, "certificates to verify the server's with, for a private server"),
    ("insecure", bool, False, "with --tls, do not verify the server's certificate (warned of)"),
    ("password_file", str, None, "a file whose first line is the server password (PASS)"),
    ("nick", str, "tombolix", "the bot's nickname"),
    ("alt_nick", str, None, "the nickname to take when the first one is taken"),
    ("channel", str, None, "the channel to join and answer in"),
    ("library", str, tombolix.SONAME, "the Tombolix library (default: the installed one)"),
    ("dir", str, ".", "the directory of the pickup file"),
    ("file", str, "pickup.ini", "the pickup file's name in that directory"),
    ("checker", str, "tombolix", "the tombolix tool, to check the pickup file at start"),
    ("sender_burst", int, 3, "requests a sender may make at once"),
    ("sender_interval", float, 5.0, "seconds after which a sender may make one more"),
    ("channel_burst", int, 6, "requests the channel may make at once"),
    ("channel_interval", float, 2.0, "seconds after which the channel may make one more"),
    ("send_interval", float, 1.0, "seconds between two NOTICEs the bot sends"),
    ("log_level", str, "info", "debug, info, warning or error"),
)
TRUE_WORDS = ("1", "yes", "true", "on")
FALSE_WORDS = ("0", "no", "false", "off")


def convert(name, kind, text):
    """`text` as a value of `kind` for the setting `name`; raises SettingError."""
    if kind is bool:
        if text.lower() in TRUE_WORDS:
            return True
        if text.lower() in FALSE_WORDS:
            return False
        raise SettingError(f"{name} takes yes or no, not {text!r}")
    try:
        return kind(text)
    except ValueError:
        raise SettingError(f"{name} takes a number, not {text!r}") from None


def read_settings(arguments):
    """The settings from the defaults, the configuration file and the command line, in that
    order; raises SettingError."""
    parser = argparse.ArgumentParser(
        prog="tombolix-bot",
        description=__doc__.splitlines()[0].split(": ", 1)[1],
        epilog="Exit status: 0 after a clean stop, 2 on a bad setting.",
    )
    parser.add_argument("--config", help="the configuration file, INI with a [bot] section")
    for name, kind, _, help_text in SETTINGS:
        option = "--" + name.replace("_", "-")
        if kind is bool:
            parser.add_argument(option, dest=name, action="store_const", const="yes",
                                help=help_text)
        else:
            parser.add_argument(option, dest=name, help=help_text)
    given = parser.parse_args(arguments)

    settings = {name: default for name, _, default, _ in SETTINGS}
    if given.config is not None:
        config = configparser.ConfigParser(interpolation=None)
        try:
            with open(given.config, encoding="utf-8") as file:
                config.read_file(file)
        except (OSError, UnicodeDecodeError, configparser.Error) as error:
            raise SettingError(f"cannot read {given.config}: {error}") from None
        if not config.has_section("bot"):
            raise SettingError(f"{given.config} has no [bot] section")
        known = {name: kind for name, kind, _, _ in SETTINGS}
        for key, text in config.items("bot"):
            if key not in known:
                raise SettingError(f"{given.config}: unknown setting {key!r}")
            settings[key] = convert(key, known[key], text)
    for name, kind, _, _ in SETTINGS:
        text = getattr(given, name)
        if text is not None:
            settings[name] = convert("--" + name.replace("_", "-"), kind, text)
    return argparse.Namespace(**settings)


def check_settings(settings):
    """Checks what the bot needs before it connects; raises SettingError."""
    for name in ("server", "channel"):
        if not getattr(settings, name):
            raise SettingError(f"no {name} given (--{name}, or {name} in the configuration file)")
    if settings.port is None:
        settings.port = 6697 if settings.tls else 6667
    if not 0 < settings.port < 65536:
        raise SettingError(f"port {settings.port} is not a port number")
    if settings.channel[0] not in "#&" or not CODE.match(settings.channel):
        raise SettingError(f"{settings.channel!r} is not a channel name")
    for name in ("nick", "alt_nick"):
        nick = getattr(settings, name)
        if nick is not None and not NICK.match(nick):
            raise SettingError(f"{nick!r} is not a nickname")
    if settings.log_level.upper() not in ("DEBUG", "INFO", "WARNING", "ERROR"):
        raise SettingError(f"log level {settings.log_level!r} is none of debug, info, "
                           "warning, error")
    for name in ("sender_burst", "channel_burst"):
        if getattr(settings, name) < 1:
            raise SettingError(f"{name} must be at least 1")
    for name in ("sender_interval", "channel_interval", "send_interval"):
        if getattr(settings, name) < 0:
            raise SettingError(f"{name} must not be negative")
    if settings.ca_file is not None and not os.path.isfile(settings.ca_file):
        raise SettingError(f"the CA file {settings.ca_file} does not exist")
    if not os.path.isdir(settings.dir):
        raise SettingError(f"the directory {settings.dir} does not exist")
    if not CODE.match(settings.file):
        raise SettingError("the pickup file's name must be one word")
    path = os.path.join(settings.dir, settings.file)
    try:
        if not stat.S_ISREG(os.stat(path).st_mode):
            raise SettingError(f"the pickup file {path} is not a regular file")
    except OSError as error:
        raise SettingError(f"the pickup file {path}: {error.strerror}") from None
    settings.password = None
    if settings.password_file is not None:
        try:
            with open(settings.password_file, encoding="utf-8") as file:
                settings.password = file.readline().rstrip("\r\n")
        except (OSError, UnicodeDecodeError) as error:
            raise SettingError(f"cannot read the password file {settings.password_file}: "
                               f"{error}") from None


def check_pickup_file(settings):
    """Logs, as warnings, what the tombolix tool finds in the pickup file."""
    checker = shutil.which(settings.checker)
    path = os.path.join(settings.dir, settings.file)
    if checker is None:
        log.info("%s not found: the pickup file is not checked", settings.checker)
        return
    try:
        done = subprocess.run([checker, "check", "--format=json", "--", path],
                              capture_output=True, timeout=60, check=False)
    except (OSError, subprocess.TimeoutExpired) as error:
        log.warning("cannot check the pickup file: %s", error)
        return
    findings = 0
    for line in done.stdout.decode(errors="replace").splitlines():
        try:
            finding = json.loads(line)
        except ValueError:
            continue
        findings += 1
        log.warning("pickup file %s:%s:%s: %s: %s [%s]", path, finding["line"],
                    finding["column"], finding["severity"], finding["message"], finding["kind"])
    log.info("checked the pickup file %s: %d findings", path, findings)


def parse_command(text, sender):
    """(code, target) for "!pickup CODE [NICK]"; None for a message that is no request; raises
    ValueError, saying why, for a request that is refused."""
    words = text.split(" ")
    if not words or words[0] != "!pickup":
        return None
    if len(words) not in (2, 3):
        raise ValueError("not of the form !pickup CODE [NICK]")
    code = words[1]
    target = words[2] if len(words) == 3 else sender
    if not CODE.match(code):
        raise ValueError("the code is not one word")
    if not NICK.match(target):
        raise ValueError("the target is not a nickname")
    return code, target


def notice_text(reply, target, prefix_length):
    """The text of a NOTICE to `target` for the library's `reply`, or None when it has none.

    The text loses every CR, LF and NUL, and is cut at a character's boundary so that the NOTICE
    fits one IRC line even as the server relays it, with a prefix of `prefix_length` bytes
    ("nick!user@host") and its ":" and space in front.
    """
    head = f"NOTICE {target} "
    if not reply.startswith(head):
        return None
    text = reply[len(head):].replace("\r", "").replace("\n", "").replace("\x00", "")
    room = IRC_LINE_LIMIT - 2 - (prefix_length + 2) - len(f"NOTICE {target} :".encode())
    encoded = text.encode()
    if len(encoded) > room:
        text = encoded[:max(room, 0)].decode(errors="ignore")
    return text or None


def irc_lower(name):
    """`name` folded as IRC folds nicknames (RFC 1459 case mapping)."""
    return name.lower().translate(str.maketrans("[]\\~", "{}|^"))


class TokenBucket:
    """A burst of `burst` requests, then one every `interval` seconds."""

    def __init__(self, burst, interval, clock=time.monotonic):
        self.burst = burst
        self.interval = interval
        self.clock = clock
        self.tokens = float(burst)
        self.last = clock()

    def take(self):
        """Whether one more request may pass now."""
        now = self.clock()
        if self.interval > 0:
            self.tokens = min(self.burst, self.tokens + (now - self.last) / self.interval)
        else:
            self.tokens = self.burst
        self.last = now
        if self.tokens < 1:
            return False
        self.tokens -= 1
        return True


class Bot:
    def __init__(self, settings, library):
        self.settings = settings
        self.library = library
        self.reactor = irc.client.IRC()
        self.connection = self.reactor.server()
        self.attempt = 0
        self.stopping = False
        self.members = set()  # folded nicks in the channel
        self.own_prefix = None  # "nick!user@host" as the server shows it
        self.senders = {}
        self.channel_bucket = TokenBucket(settings.channel_burst, settings.channel_interval)
        self.outgoing = collections.deque()
        self.last_sent = 0.0
        for event, handler in (
            ("welcome", self.on_welcome),
            ("join", self.on_join),
            ("namreply", self.on_names),
            ("part", self.on_part),
            ("kick", self.on_kick),
            ("quit", self.on_quit),
            ("nick", self.on_nick),
            ("pubmsg", self.on_pubmsg),
            ("disconnect", self.on_disconnect),
            ("nicknameinuse", self.on_nickname_in_use),
            ("passwdmismatch", self.on_password_mismatch),
        ):
            self.connection.add_global_handler(event, handler)
        self.reactor.execute_every(0.1, self.send_queued)

    def connect_factory(self):
        settings = self.settings
        if not settings.tls:
            return irc.connection.Factory()
        context = ssl.create_default_context(cafile=settings.ca_file)
        if settings.insecure:
            log.warning("TLS without verifying the server's certificate: anybody between the "
                        "bot and %s can read and change what they say", settings.server)
            context.check_hostname = False
            context.verify_mode = ssl.CERT_NONE
        return irc.connection.Factory(
            wrapper=lambda sock: context.wrap_socket(sock, server_hostname=settings.server))

    def connect(self):
        settings = self.settings
        self.members.clear()
        self.own_prefix = None
        self.outgoing.clear()
        try:
            self.connection.connect(settings.server, settings.port, settings.nick,
                                    password=settings.password,
                                    connect_factory=self.connect_factory())
        except (irc.client.ServerConnectionError, ssl.SSLError, OSError) as error:
            log.error("cannot connect to %s:%s: %s", settings.server, settings.port, error)
            self.schedule_reconnect()

    def schedule_reconnect(self):
        if self.stopping:
            return
        delay = RECONNECT_SECONDS[min(self.attempt, len(RECONNECT_SECONDS) - 1)]
        self.attempt += 1
        log.info("reconnecting in %d s", delay)
        self.reactor.execute_delayed(delay, self.connect)

    def is_own(self, nick):
        return irc_lower(nick) == irc_lower(self.connection.get_nickname())

    def on_welcome(self, connection, event):
        self.attempt = 0
        connection.join(self.settings.channel)
        log.info("connected as %s, joining %s", connection.get_nickname(), self.settings.channel)

    def in_channel(self, event):
        return irc_lower(event.target) == irc_lower(self.settings.channel)

    def on_join(self, connection, event):
        if not self.in_channel(event):
            return
        source = irc.client.NickMask(event.source)
        if self.is_own(source.nick):
            self.own_prefix = str(event.source)
            log.info("joined %s as %s", self.settings.channel, self.own_prefix)
        self.members.add(irc_lower(source.nick))

    def on_names(self, connection, event):
        # RPL_NAMREPLY: the channel's type, the channel, and its members.
        if len(event.arguments) < 3 or irc_lower(event.arguments[1]) != irc_lower(
                self.settings.channel):
            return
        for name in event.arguments[2].split():
            self.members.add(irc_lower(name.lstrip(MEMBER_MODES)))

    def on_part(self, connection, event):
        if self.in_channel(event):
            self.members.discard(irc_lower(irc.client.NickMask(event.source).nick))

    def on_kick(self, connection, event):
        if self.in_channel(event) and event.arguments:
            self.members.discard(irc_lower(event.arguments[0]))

    def on_quit(self, connection, event):
        self.members.discard(irc_lower(irc.client.NickMask(event.source).nick))

    def on_nick(self, connection, event):
        old = irc_lower(irc.client.NickMask(event.source).nick)
        if old in self.members:
            self.members.discard(old)
            self.members.add(irc_lower(event.target))
        if self.own_prefix is not None and irc_lower(
                irc.client.NickMask(self.own_prefix).nick) == old:
            mask = irc.client.NickMask(self.own_prefix)
            self.own_prefix = f"{event.target}!{mask.user}@{mask.host}"

    def on_nickname_in_use(self, connection, event):
        tried = event.arguments[0] if event.arguments else connection.get_nickname()
        alternative = self.settings.alt_nick
        nick = alternative if alternative and irc_lower(tried) != irc_lower(alternative) \
            else tried + "_"
        log.warning("the nickname %s is taken, trying %s", tried, nick)
        connection.nick(nick)

    def on_password_mismatch(self, connection, event):
        log.error("the server refused the password")

    def on_disconnect(self, connection, event):
        log.info("disconnected")
        self.schedule_reconnect()

    def prefix_length(self):
        if self.own_prefix is not None:
            return len(self.own_prefix.encode())
        nick = self.connection.get_nickname() or self.settings.nick
        return len(nick.encode()) + 1 + LONGEST_USER + 1 + LONGEST_HOST

    def refuse(self, sender, text, why):
        log.info("%s: %s: refused: %s", sender, text, why)

    def on_pubmsg(self, connection, event):
        # Requests count only in the channel the bot joined.
        if not self.in_channel(event):
            return
        sender = irc.client.NickMask(event.source).nick
        text = event.arguments[0]
        try:
            command = parse_command(text, sender)
        except ValueError as why:
            self.refuse(sender, text, str(why))
            return
        if command is None:
            return
        code, target = command
        if irc_lower(target) != irc_lower(sender) and irc_lower(target) not in self.members:
            self.refuse(sender, text, f"{target} is not in {self.settings.channel}")
            return
        bucket = self.senders.setdefault(
            irc_lower(sender),
            TokenBucket(self.settings.sender_burst, self.settings.sender_interval))
        if not bucket.take():
            self.refuse(sender, text, "the sender asks too often")
            return
        if not self.channel_bucket.take():
            self.refuse(sender, text, "the channel asks too often")
            return
        reply = self.library.pickup(
            f"{connection.get_nickname()} {target} {self.settings.file} {code}")
        if reply is None:
            self.refuse(sender, text, "no template for the code")
            return
        notice = notice_text(reply, target, self.prefix_length())
        if notice is None:
            self.refuse(sender, text, "the reply is empty")
            return
        if len(self.outgoing) >= QUEUE_LIMIT:
            self.refuse(sender, text, "too many replies are waiting")
            return
        self.outgoing.append((target, notice))
        log.info("%s: %s: answered to %s", sender, text, target)

    def send_queued(self):
        """Sends the next waiting NOTICE when the pace allows, well below a server's flood limit."""
        if not self.outgoing or not self.connection.is_connected():
            return
        now = time.monotonic()
        if now - self.last_sent < self.settings.send_interval:
            return
        target, notice = self.outgoing.popleft()
        self.last_sent = now
        self.connection.notice(target, notice)

    def run(self):
        self.connect()
        self.reactor.process_forever()

    def stop(self):
        self.stopping = True
        if self.connection.is_connected():
            self.connection.quit("bye")
            # Let the QUIT reach the server before the socket closes.
            self.reactor.process_once(0.2)
        self.connection.close()


def interrupt(signum, frame):
    raise KeyboardInterrupt


def main(arguments=None):
    logging.basicConfig(format="tombolix-bot: %(levelname)s: %(message)s", stream=sys.stderr)
    try:
        settings = read_settings(sys.argv[1:] if arguments is None else arguments)
        check_settings(settings)
        log.setLevel(settings.log_level.upper())
        try:
            library = tombolix.Library(settings.library)
        except OSError as error:
            raise SettingError(f"cannot load the library {settings.library}: {error}") from None
    except SettingError as error:
        print(f"tombolix-bot: {error}", file=sys.stderr)
        return 2
    check_pickup_file(settings)
    os.chdir(settings.dir)
    bot = Bot(settings, library)
    signal.signal(signal.SIGTERM, interrupt)
    try:
        bot.run()
    except KeyboardInterrupt:
        log.info("stopping")
        bot.stop()
    return 0


if __name__ == "__main__":
    sys.exit(main())
