#!/usr/bin/env python3
"""The bot against a hostile, faulty or particular server. For each case a small IRC server of
the test's own, on a free loopback port, lets the bot in (or does not), sends what the case says,
and then a user asks "!pickup hello" in the channel: the bot must still be running, have logged
what it should, and answer. The server also speaks IRCv3 capabilities and SASL, logging the bot
in with a password or its client certificate, or refusing it: then the bot must end with the
login's status, saying why. No case's log may hold the password.

    TOMBOLIX_LIBRARY=build/linux/libTombolix.so TOMBOLIX_TOOL=build/linux/tombolix \
        /usr/bin/python3 hostile_server_test.py [-k sasl]

Each case is a test of its own (-k picks them by name); they run a few at once. Needs openssl and
strace. Every case is bounded in time.
"""

import base64
import collections
import concurrent.futures
import os
import re
import shutil
import signal
import socket
import ssl
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest

from bot_command import BOT_COMMAND, ROOT, bot_environment
sys.path.insert(0, os.path.join(ROOT, "hosts", "tests"))
from irc_harness import (Closed, Failure, LineReader, signal_process, start_logged,  # noqa: E402
                         test_options)

CHANNEL = "#chan"
OTHER = "#other"
BOT = "pickbot"
SERVER = "irc.test"
HELLO = "Hello, world."
TIME_LIMIT = 150
# Short intervals, so that every case ends within seconds.
BOT_TIMING = ["--ping-interval", "30", "--connect-timeout", "5", "--rejoin-delay", "0.5",
              "--send-interval", "0.05", "--sender-burst", "3", "--sender-interval", "60",
              "--channel-burst", "100", "--channel-interval", "0.1"]
NICK_RETRIES = 3
NICK_RETRY_SECONDS = 2
# The password in each case's password file, and what SASL PLAIN sends for it and the nick, in
# base64 (as coreutils' base64 gives it).
PASSWORD = "open sesame"
PLAIN_PAYLOAD = b"pickbot\x00pickbot\x00open sesame"
PLAIN_BASE64 = "cGlja2JvdABwaWNrYm90AG9wZW4gc2VzYW1l"
# A password whose payload takes two AUTHENTICATE lines: 16 bytes of names and 300 of it.
LONG_PASSWORD = ("long sesame " * 25)[:300]
# The exit status when the server refuses the login.
LOGIN_REFUSED = 3


class Session:
    """One connection from the bot, as the server sees it: lines in, bytes out."""

    def __init__(self, sock):
        self.sock = sock
        self.reader = LineReader(sock)
        self.received = []
        self.answer_pings = True

    def send(self, data):
        self.sock.sendall(data if isinstance(data, bytes) else data.encode())

    def line(self, seconds):
        """The next line from the bot; raises Closed, or Failure after `seconds`."""
        line = self.reader.line(seconds)
        if line is None:
            raise Failure(f"no line from the bot within {seconds} s; "
                          f"the last: {self.received[-3:]}")
        text = line.decode("utf-8", "replace")
        self.received.append(text)
        if self.answer_pings and text.startswith("PING"):
            self.send(f":{SERVER} PONG {SERVER} :{text.partition(':')[2]}\r\n")
        return text

    def expect(self, pattern, seconds=10):
        """The first line from the bot that matches `pattern`, within `seconds`."""
        deadline = time.monotonic() + seconds
        while True:
            try:
                text = self.line(max(0.01, deadline - time.monotonic()))
            except Failure:
                raise Failure(f"no line matching {pattern!r} within {seconds} s; "
                              f"the last: {self.received[-3:]}") from None
            if re.search(pattern, text):
                return text

    def expect_closed(self, seconds):
        """Waits for the bot to close the connection; raises Failure when it does not."""
        deadline = time.monotonic() + seconds
        try:
            while True:
                self.line(max(0.01, deadline - time.monotonic()))
        except Closed:
            return
        except Failure:
            raise Failure(f"the bot did not close the connection within {seconds} s") from None

    def register(self, channels=(CHANNEL,), welcome=True):
        """Lets the bot in and into `channels`, alice a member of the first, bob of the
        others."""
        if welcome:
            self.expect(r"^USER ")
            self.send(f":{SERVER} 001 {BOT} :Welcome\r\n")
        self.expect(rf"^JOIN {','.join(channels)}$")
        for number, channel in enumerate(channels):
            self.joined(channel, "@alice" if number == 0 else "bob")

    def joined(self, channel, members="@alice"):
        """The echo of the bot's JOIN of `channel`, and the channel's NAMES."""
        self.send(f":{BOT}!bot@127.0.0.1 JOIN {channel}\r\n"
                  f":{SERVER} 353 {BOT} = {channel} :{BOT} {members}\r\n"
                  f":{SERVER} 366 {BOT} {channel} :End of NAMES list\r\n")

    def say(self, source, target, text):
        self.send(f":{source} PRIVMSG {target} :".encode() +
                  (text if isinstance(text, bytes) else text.encode()) + b"\r\n")

    def ask(self, nick="zoe", host="tail.test", code="hello", seconds=10, channel=CHANNEL):
        """Asks for `code` in `channel` as nick; the text of the NOTICE that answers."""
        self.say(f"{nick}!{nick}@{host}", channel, f"!pickup {code}")
        return self.expect(rf"^NOTICE {nick} :", seconds).split(" :", 1)[1]

    def lines_within(self, seconds):
        """The lines that the bot sends within `seconds`."""
        found = []
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            try:
                found.append(self.line(max(0.01, deadline - time.monotonic())))
            except Failure:
                break
        return found

    def read_bytes(self, count, seconds=10):
        """The next `count` bytes from the bot, read past the line reader."""
        data = b""
        self.sock.settimeout(seconds)
        while len(data) < count:
            chunk = self.sock.recv(count - len(data))
            if not chunk:
                raise Closed()
            data += chunk
        return data

    def lines_after(self, pattern, count, then, seconds=10):
        """The lines that the bot sends until `count` of them match `pattern`, within `seconds`
        however loaded the machine, then those it sends within `then` seconds more."""
        found = []
        deadline = time.monotonic() + seconds
        while sum(re.search(pattern, line) is not None for line in found) < count:
            try:
                found.append(self.line(max(0.01, deadline - time.monotonic())))
            except Failure:
                break
        return found + self.lines_within(then)

    def notices_within(self, seconds):
        """The NOTICEs that the bot sends within `seconds`, as (target, text)."""
        return as_notices(self.lines_within(seconds))

    def notices_after(self, count, then):
        """The NOTICEs that the bot sends: the first `count` as they come, then those within
        `then` seconds more."""
        return as_notices(self.lines_after(r"^NOTICE ", count, then))

    def close(self):
        self.sock.close()


def as_notices(lines):
    """The NOTICEs among `lines` from the bot, as (target, text)."""
    return [tuple(text[len("NOTICE "):].partition(" :")[::2])
            for text in lines if text.startswith("NOTICE ")]


class Server:
    """The test's server on a free loopback port, taking the bot's connections one by one."""

    def __init__(self, tls=None):
        self.listener = socket.socket()
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(4)
        self.port = self.listener.getsockname()[1]
        self.tls = tls
        self.accepted = []
        self.sessions = []

    def accept(self, seconds=30, tls=None):
        """The bot's next connection, in TLS with the server context `tls` when given."""
        self.listener.settimeout(seconds)
        try:
            sock, _ = self.listener.accept()
        except socket.timeout:
            raise Failure(f"the bot did not connect within {seconds} s") from None
        self.accepted.append(time.monotonic())
        if tls is not None:
            sock.settimeout(seconds)
            sock = tls.wrap_socket(sock, server_side=True)
        session = Session(sock)
        self.sessions.append(session)
        return session

    def close(self):
        for session in self.sessions:
            session.close()
        self.listener.close()


# The lines that a faulty or hostile server may send, each after the bot joined; then the bot must
# answer a request. Each row: what it is, the bytes, and what the bot's log must show.
LINES = (
    ("PING without a parameter", b"PING", r"ignored a malformed PING line"),
    ("JOIN without a parameter", b":alice!a@h JOIN", r"ignored a malformed JOIN line"),
    ("NICK without a parameter", b":alice!a@h NICK", r"ignored a malformed NICK line"),
    ("QUIT without a source", b"QUIT", r"ignored a malformed QUIT line"),
    ("MODE without a parameter", b":alice!a@h MODE", r"(?m)from the server: :alice!a@h MODE$"),
    ("a bare 001", b":irc.test 001", r"ignored a malformed 001 line"),
    ("a bare 353", b":irc.test 353", r"ignored a malformed 353 line"),
    ("a bare 433", b":irc.test 433", r"ignored a malformed 433 line"),
    ("PRIVMSG to the channel without text", b":alice!a@h PRIVMSG " + CHANNEL.encode(),
     r"ignored a malformed PRIVMSG line"),
    ("PRIVMSG without a source", b"PRIVMSG " + CHANNEL.encode() + b" :!pickup hello",
     r"ignored a malformed PRIVMSG line"),
    ("a KICK of nobody", b":op!o@h KICK " + CHANNEL.encode(), r"ignored a malformed KICK line"),
    ("a 433 naming a 506-byte nick after the welcome",
     b":irc.test 433 " + BOT.encode() + b" " + b"n" * 506 + b" :Nickname is already in use",
     r"from the server: :irc.test 433 pickbot n{80}"),
    ("a JOIN echo without user@host, then NICK",
     b":" + BOT.encode() + b" JOIN " + CHANNEL.encode() + b"\r\n:" + BOT.encode() +
     b" NICK pickbot2", r"from the server: :pickbot NICK pickbot2"),
    ("a line of 8 MB without a line break", b"x" * (8 << 20),
     r"ignored a line from the server longer than 8703 bytes"),
    ("channel lines that are not UTF-8",
     b":alice!a@h PRIVMSG " + CHANNEL.encode() + b" :caf\xe9\r\n:alice!a@h PRIVMSG " +
     CHANNEL.encode() + b" :!pickup hello\xff",
     # Said once, though two lines are not UTF-8.
     r"(?s)the server sent a line that is not UTF-8(?!.*not UTF-8).*refused: no template"),
)


def line_case(data):
    def case(server, bot):
        session = joined(server)
        session.send(data + b"\r\n")
        check_answers(session)
    return case


def joined(server):
    """The bot's next connection, welcomed and in the channel."""
    session = server.accept()
    session.register()
    return session


def check_answers(session):
    text = session.ask()
    if text != HELLO:
        raise Failure(f"the answer is {text!r}")


def check_allowance(session, sources, target, text, what, told=None):
    """A message from each of `sources` in turn: they get the allowance of three answers, and
    then the NOTICE `told` once, when given."""
    for source in sources:
        session.say(source, target, text)
    notices = [notice for _, notice in session.notices_after(3 + (told is not None), 2)]
    if len(notices) != 3 + (told is not None) or (told and notices[3] != told):
        raise Failure(f"{len(notices)} answers to {what}: {notices}")


def long_ping(server, bot):
    session = joined(server)
    session.answer_pings = False
    session.send(b"PING :" + b"p" * 600 + b"\r\n")
    pong = session.expect(r"^PONG ")
    if len(pong.encode()) + 2 > 512 or "ppp" not in pong:
        raise Failure(f"the PONG is {len(pong.encode()) + 2} bytes")
    session.answer_pings = True
    check_answers(session)


def nick_taken_loop(server, bot):
    """Every NICK is refused, with a 433 that names a 506-byte nick: the bot tries a few other
    nicks, one every few seconds, all its own, then reconnects."""
    session = server.accept()
    nicks = []
    times = []
    try:
        while True:
            line = session.line(NICK_RETRY_SECONDS * 5)
            if line.startswith("NICK "):
                nicks.append(line)
                times.append(time.monotonic())
                session.send(f":{SERVER} 433 * {'n' * 506} :Nickname is already in use\r\n")
    except Closed:
        pass
    gaps = [later - earlier for earlier, later in zip(times, times[1:])]
    if len(nicks) != NICK_RETRIES + 1 or any(gap < NICK_RETRY_SECONDS * 0.9 for gap in gaps):
        raise Failure(f"NICK lines {nicks}, {gaps} s apart")
    if any(len(nick.encode()) + 2 > 512 or "nnnn" in nick for nick in nicks):
        raise Failure(f"a NICK built from what the server said: {nicks}")
    check_answers(joined(server))


def dead_link(server, bot):
    """The server goes silent after the bot joined: the bot PINGs, waits, and connects again."""
    session = joined(server)
    session.answer_pings = False
    session.expect(r"^PING ")
    session.expect_closed(10)
    check_answers(joined(server))


def quiet_link(server, bot):
    """A server that answers the bot's PINGs keeps it, however quiet the channel."""
    session = joined(server)
    session.lines_within(3)
    pings = sum(line.startswith("PING ") for line in session.received)
    session.lines_after(r"^PING ", 2 - pings, 0)
    if sum(line.startswith("PING ") for line in session.received) < 2:
        raise Failure(f"the bot sent no PINGs in a quiet time: {session.received}")
    check_answers(session)


def kicked(server, bot):
    session = joined(server)
    session.send(f":op!o@h KICK {CHANNEL} {BOT} :out you go\r\n")
    kicked_at = time.monotonic()
    session.expect(rf"^JOIN {CHANNEL}$")
    if time.monotonic() - kicked_at < 0.4:
        raise Failure("the bot joined again without waiting")
    session.send(f":{BOT}!bot@127.0.0.1 JOIN {CHANNEL}\r\n")
    check_answers(session)


def rejoin_storm(server, bot):
    """Thirty KICKs at once, then thirty refusals of the JOIN that answers them: each storm
    brings one JOIN, and no more follow while nothing else comes."""
    session = joined(server)
    session.send(f":op!o@h KICK {CHANNEL} {BOT} :out\r\n" * 30)
    session.expect(rf"^JOIN {CHANNEL}$")
    session.send(f":{SERVER} 474 {BOT} {CHANNEL} :Cannot join channel (+b)\r\n" * 30)
    session.expect(rf"^JOIN {CHANNEL}$")
    joins = [line for line in session.lines_within(3) if line.startswith("JOIN ")]
    if joins:
        raise Failure(f"{len(joins)} more JOINs after one answered each storm")
    session.send(f":{BOT}!bot@127.0.0.1 JOIN {CHANNEL}\r\n")
    check_answers(session)


def welcome_and_drop(server, bot):
    """A server that welcomes and drops at once gets ever slower reconnections."""
    for _ in range(3):
        session = server.accept()
        session.expect(r"^USER ")
        session.send(f":{SERVER} 001 {BOT} :Welcome\r\n")
        session.close()
    first, second = (later - earlier for earlier, later in
                     zip(server.accepted, server.accepted[1:]))
    if first < 0.9 or second < first + 0.8:
        raise Failure(f"reconnections {first:.1f} and {second:.1f} s apart")
    check_answers(joined(server))


def pickup_file_missing(server, bot):
    session = joined(server)
    path = os.path.join(bot.directory, "pickup.ini")
    kept = path + ".kept"
    os.rename(path, kept)
    told = session.ask()
    if told != "Pickups are out of order here for now; the operator can see why.":
        raise Failure(f"the asker is told {told!r}")
    bot.wait_for_log(r"refused: the pickup file pickup.ini is missing")
    os.rename(kept, path)
    check_answers(session)


def typed_requests(server, bot):
    """Requests as people type them and InspIRCd relays them: a space after the nick that irssi
    completed, runs of spaces, a CR before the line's end. Each is answered."""
    session = joined(server)
    for source, text, target in (("zoe!zoe@a.test", "!pickup hello alice ", "alice"),
                                 ("yan!yan@b.test", "  !pickup   hello  ", "yan"),
                                 ("xia!xia@c.test", "!pickup hello alice\r", "alice")):
        session.say(source, CHANNEL, text)
        notice = session.expect(rf"^NOTICE {target} :")
        if notice != f"NOTICE {target} :{HELLO}":
            raise Failure(f"{text!r} is answered {notice!r}")
    check_answers(session)


def one_person_many_nicks(server, bot):
    """Ten nicks from one user@host share one allowance."""
    session = joined(server)
    check_allowance(session, [f"nick{number}!person@one.host" for number in range(10)], CHANNEL,
                    "!pickup hello", "one person", told="You ask too often: wait 60 s.")
    check_answers(session)


def ctcp(server, bot):
    session = joined(server)
    session.say("alice!a@h", BOT, "\x01VERSION\x01")
    session.expect(r"^NOTICE alice :\x01VERSION tombolix-bot \d+\.\d+\.\d+\x01$")
    session.say("alice!a@h", BOT, "\x01PING 1234567\x01")
    session.expect(r"^NOTICE alice :\x01PING 1234567\x01$")
    check_allowance(session, ["carol!c@h2"] * 10, CHANNEL, "\x01PING 1\x01",
                    "a flood of CTCP PINGs")
    check_answers(session)


def private_requests(server, bot):
    session = joined(server)
    session.say("alice!a@h", BOT, "!pickup hello")
    if session.expect(r"^NOTICE alice :") != f"NOTICE alice :{HELLO}":
        raise Failure("a private request is answered otherwise")
    # The sender's own nick, in IRC's other case, is the sender still.
    session.say("alice!a@h", BOT, "!pickup hello ALICE")
    if session.expect(r"^NOTICE ALICE :") != f"NOTICE ALICE :{HELLO}":
        raise Failure("a private request for the sender, typed in capitals, is answered "
                      "otherwise")
    session.say("alice!a@h", BOT, "!pickup hello zoe")
    bot.wait_for_log(r"refused: in private, the only target is the sender")
    if session.notices_within(1):
        raise Failure("a private request for somebody else is answered")
    check_answers(session)


def byte_by_byte(server, bot):
    """Lines that arrive a byte at a time, as over a slow link."""
    session = server.accept()
    session.expect(r"^USER ")
    for byte in (f":{SERVER} 001 {BOT} :Welcome\r\n".encode()):
        session.send(bytes([byte]))
        time.sleep(0.002)
    session.expect(rf"^JOIN {CHANNEL}$")
    for byte in f":zoe!zoe@tail.test PRIVMSG {CHANNEL} :!pickup hello\r\n".encode():
        session.send(bytes([byte]))
        time.sleep(0.002)
    if session.expect(r"^NOTICE zoe :") != f"NOTICE zoe :{HELLO}":
        raise Failure("a line that came a byte at a time is answered otherwise")
    check_answers(session)


def cut_mid_line(server, bot):
    """A connection that ends in the middle of a line: the bot connects again, and the start of
    that line is not joined to what the next connection brings."""
    session = joined(server)
    session.send(f":alice!a@h PRIVMSG {CHANNEL} :!pick")
    session.close()
    session = joined(server)
    session.send(b"up hello\r\n")
    check_answers(session)
    if any(line.startswith("NOTICE alice ") for line in session.received):
        raise Failure("the cut line was joined to the next connection's")


def vanishes_while_answering(server, bot):
    """The server vanishes, its connection reset, while replies to fifteen people still wait to
    go out: the bot connects again, and none of those replies reaches the new connection."""
    session = joined(server)
    for number in range(15):
        session.say(f"u{number}!u@gone{number}.test", CHANNEL, "!pickup hello")
    session.expect(r"^NOTICE u\d+ :")
    # A reset rather than a close, so that what the bot writes next meets a connection gone.
    session.sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
    session.close()
    session = joined(server)
    check_answers(session)
    stale = [line for line in session.received + session.lines_within(1)
             if line.startswith("NOTICE u")]
    if stale:
        raise Failure(f"the new connection gets replies asked on the old one: {stale}")


def flood_both_ways(server, bot):
    """The server sends 300 requests from as many people and PINGs among them, while the bot
    answers: it answers each at most once, drops what its queue cannot hold, tells no more than
    one asker of the channel's limit, and PONGs every PING; then it answers in its other
    channel. (The channel gets no request back within the case, which a loaded machine makes
    longer: one that passes would let the next refusal be told too.)"""
    session = server.accept()
    session.register((CHANNEL, OTHER))

    def flood():
        for number in range(300):
            session.say(f"u{number}!u@host{number}.test", CHANNEL, "!pickup hello")
            if number % 30 == 0:
                session.send(f"PING :token{number}\r\n")
            if number % 10 == 0:
                time.sleep(0.01)
        session.send("PING :flood-end\r\n")

    session.answer_pings = False
    sender = threading.Thread(target=flood)
    sender.start()
    notices = []
    # Until the bot has taken the whole flood, as the PONG to the PING after it says (a loaded
    # machine may take seconds, and the NOTICEs wait meanwhile), and then falls quiet.
    deadline = time.monotonic() + 60
    while True:
        more = session.notices_within(1.5)
        notices += more
        taken = any(line.startswith("PONG ") and "flood-end" in line for line in session.received)
        if not more and taken or time.monotonic() > deadline:
            break
    sender.join()
    pongs = [line for line in session.received if line.startswith("PONG ") and "token" in line]
    targets = [target for target, _ in notices]
    # Once the channel's limit refuses, the one asker told so may be told, when the queue has
    # room.
    told = [text for _, text in notices if text != HELLO]
    if (len(set(targets)) != len(targets) or len(told) > 1 or
            not all(re.fullmatch(r"#chan asks too often: wait \d+ s\.", text) for text in told)
            or not 20 <= len(notices) < 300 or len(pongs) != 10):
        raise Failure(f"{len(notices)} answers to {len(set(targets))} people, {len(pongs)} "
                      f"PONGs; told {told}")
    session.answer_pings = True
    if session.ask(channel=OTHER) != HELLO:
        raise Failure(f"no answer in {OTHER} after the flood")


def talks_without_welcome(server, bot):
    """A server that keeps sending notices but never welcomes the bot: it gives up on it within
    the connect timeout all the same, and connects again."""
    session = server.accept()
    session.expect(r"^USER ")
    deadline = time.monotonic() + 10
    try:
        while time.monotonic() < deadline:
            session.send(f":{SERVER} NOTICE * :*** still looking up your hostname\r\n")
            time.sleep(0.2)
    except OSError:
        pass
    if time.monotonic() >= deadline:
        raise Failure("the bot waits for a welcome as long as the server talks")
    check_answers(joined(server))


def tls_to_plain(greeting):
    """The bot speaks TLS to a plain port, which says `greeting`, or nothing."""
    def case(server, bot):
        for _ in range(2):
            session = server.accept()
            if greeting:
                session.send(greeting)
            session.expect_closed(10)
    return case


def hangs_up_in_tls(server, bot):
    """A port that takes the bot's TLS connection and hangs up before the handshake ends, each
    time, once it has read the bot's ClientHello (closed unread, it would reach the bot as a
    reset, not a hang-up): the bot connects again, and again."""
    for _ in range(3):
        session = server.accept()
        header = session.read_bytes(5)
        if header[:1] != b"\x16":
            raise Failure(f"the bot opens its TLS with {header!r}, not a handshake record")
        session.read_bytes(int.from_bytes(header[3:5], "big"))
        session.close()


def plain_to(reply):
    """The bot speaks plain IRC to a port that answers `reply` (bytes, "tls" for a real TLS
    handshake, or None for silence)."""
    def case(server, bot):
        for _ in range(2):
            session = server.accept()
            if reply == "tls":
                try:
                    server.tls.wrap_socket(session.sock, server_side=True)
                except (ssl.SSLError, OSError):
                    pass
                session.close()
                continue
            if reply is not None:
                session.send(reply)
            session.expect_closed(10)
    return case


def typed_own_nick(server, bot):
    """A request that names the bot itself sends no NOTICE to the bot, and tells the asker why;
    the next one is answered."""
    session = joined(server)
    session.say("zoe!zoe@a.test", CHANNEL, f"!pickup hello {BOT} ")
    notices = session.notices_after(1, 1)
    if notices != [("zoe", "I send no pickups to myself.")]:
        raise Failure(f"a request for the bot itself gets {notices}")
    check_answers(session)


def tells_why(explained):
    """Requests that get no pickup: the asker is told why, and the usage with the codes, or with
    --no-explain nothing; the next request is answered."""
    def case(server, bot):
        session = joined(server)
        codes = "Codes: greet, fortune, cheer, hello."
        for nick, text, told in (("yan", "!pickup nosuch", f"No pickup nosuch. {codes}"),
                                 ("xia", "!pickup", f"Usage: !pickup CODE [NICK]. {codes}"),
                                 ("wen", "!pickup help ", f"Usage: !pickup CODE [NICK]. {codes}"),
                                 ("uma", "!pickup hello nobody", "nobody is not in #chan.")):
            session.say(f"{nick}!{nick}@{nick}.test", CHANNEL, text)
            notices = session.notices_after(1 if explained else 0, 1)
            if notices != ([(nick, told)] if explained else []):
                raise Failure(f"{text!r} gets {notices}")
        check_answers(session)
    return case


# Several channels: the bot joins them in one JOIN, keeps the members of each apart, and joins
# again only the channel it was kicked from or refused.


def two_channels(server, bot):
    session = server.accept()
    session.register((CHANNEL, OTHER))
    for channel, asker in ((CHANNEL, "zoe"), (OTHER, "yan")):
        text = session.ask(nick=asker, channel=channel)
        if text != HELLO:
            raise Failure(f"the answer in {channel} is {text!r}")
    # alice is in the first channel only, bob in the other only.
    for channel, target, answered in ((CHANNEL, "alice", True), (OTHER, "alice", False),
                                      (OTHER, "bob", True), (CHANNEL, "bob", False)):
        session.say("xia!xia@c.test", channel, f"!pickup hello {target}")
        # The target's pickup, or xia's word of why not.
        notices = [notice for notice in session.notices_after(1, 1) if notice[0] == target]
        if bool(notices) != answered:
            raise Failure(f"{target} as a target in {channel}: {notices}")
    check_answers(session)


def kicked_from_one(server, bot):
    session = server.accept()
    session.register((CHANNEL, OTHER))
    session.send(f":op!o@h KICK {OTHER} {BOT} :not here\r\n")
    # The other channel answers while the bot waits to join the one it was kicked from.
    check_answers(session)
    join = session.expect(r"^JOIN ")
    if join != f"JOIN {OTHER}":
        raise Failure(f"after a kick from {OTHER} the bot sends {join!r}")
    session.joined(OTHER, "bob")
    if session.ask(nick="yan", channel=OTHER) != HELLO:
        raise Failure(f"no answer in {OTHER} after joining it again")


def storms_in_two(server, bot):
    """Kicks and refusals in both channels at once: one JOIN of each, and none more."""
    session = server.accept()
    session.register((CHANNEL, OTHER))
    session.send((f":op!o@h KICK {CHANNEL} {BOT} :out\r\n:op!o@h KICK {OTHER} {BOT} :out\r\n"
                  f":{SERVER} 474 {BOT} {OTHER} :Cannot join channel (+b)\r\n") * 20)
    joins = [line for line in session.lines_after(r"^JOIN ", 2, 3) if line.startswith("JOIN ")]
    if sorted(joins) != [f"JOIN {CHANNEL}", f"JOIN {OTHER}"]:
        raise Failure(f"JOINs after the storms: {joins}")
    session.joined(CHANNEL)
    check_answers(session)


def refused_in_one(server, bot):
    """A channel that refuses the bot is tried again on its own, at growing delays; the other
    answers meanwhile."""
    session = server.accept()
    session.expect(r"^USER ")
    session.send(f":{SERVER} 001 {BOT} :Welcome\r\n")
    session.expect(rf"^JOIN {CHANNEL},{OTHER}$")
    session.joined(CHANNEL)
    session.send(f":{SERVER} 473 {BOT} {OTHER} :Cannot join channel (+i)\r\n")
    check_answers(session)
    if session.expect(r"^JOIN ") != f"JOIN {OTHER}":
        raise Failure("the bot joins another channel than the one that refused it")
    session.send(f":{SERVER} 473 {BOT} {OTHER} :Cannot join channel (+i)\r\n")
    session.expect(rf"^JOIN {OTHER}$")
    check_answers(session)


# The SASL login. The server answers CAP LS with `capabilities`, and then as a server does that
# logs the bot in, or that refuses it where the case says.


def sasl_session(server, capabilities="multi-prefix sasl=PLAIN,EXTERNAL", tls=None):
    """The bot's next connection, which must open with CAP LS 302, before NICK and USER; the
    server lists `capabilities`."""
    session = server.accept(tls=tls)
    first = session.line(10)
    if first != "CAP LS 302":
        raise Failure(f"the bot opens with {first!r}, not CAP LS 302")
    session.send(f":{SERVER} CAP * LS :{capabilities}\r\n")
    return session


def authenticate(session, mechanism):
    """Takes the bot's CAP REQ and AUTHENTICATE: the payload it sends, decoded."""
    session.expect(r"^CAP REQ :sasl$")
    session.send(f":{SERVER} CAP {BOT} ACK :sasl\r\n")
    session.expect(rf"^AUTHENTICATE {mechanism}$")
    session.send("AUTHENTICATE +\r\n")
    pieces = []
    while True:
        piece = session.expect(r"^AUTHENTICATE ").split(" ", 1)[1]
        if piece != "+":
            pieces.append(piece)
        if len(piece) < 400:
            return base64.b64decode("".join(pieces))


def logged_in(session):
    """Tells the bot that it is logged in, and then lets it into the channel."""
    session.send(f":{SERVER} 900 {BOT} {BOT}!bot@127.0.0.1 {BOT} :You are now logged in as "
                 f"{BOT}\r\n:{SERVER} 903 {BOT} :SASL authentication successful\r\n")
    session.expect(r"^CAP END$")
    if not any(line.startswith("USER ") for line in session.received):
        raise Failure("the bot sent no USER")
    session.send(f":{SERVER} 001 {BOT} :Welcome\r\n")
    session.register(welcome=False)
    check_answers(session)


def sasl_plain(password, capabilities="multi-prefix sasl=PLAIN,EXTERNAL"):
    def case(server, bot):
        session = sasl_session(server, capabilities)
        payload = authenticate(session, "PLAIN")
        expected = b"pickbot\x00pickbot\x00" + password.encode()
        if payload != expected:
            raise Failure(f"the bot logs in with {payload!r}")
        logged_in(session)
    return case


def sasl_plain_in_pieces(server, bot):
    """CAP LS in two lines, and a payload in two AUTHENTICATE lines."""
    session = server.accept()
    if session.line(10) != "CAP LS 302":
        raise Failure("the bot does not open with CAP LS 302")
    session.send(f":{SERVER} CAP * LS * :multi-prefix away-notify\r\n"
                 f":{SERVER} CAP * LS :sasl account-tag\r\n")
    payload = authenticate(session, "PLAIN")
    if payload != b"pickbot\x00pickbot\x00" + LONG_PASSWORD.encode():
        raise Failure(f"the bot logs in with {payload[:40]!r}...")
    if sum(line.startswith("AUTHENTICATE ") for line in session.received) != 3:
        raise Failure("the payload does not come in two pieces")
    logged_in(session)


def sasl_external(server, bot):
    """Over TLS, the server asks for the bot's client certificate, and logs it in by that."""
    session = sasl_session(server, "sasl=EXTERNAL", tls=server.client_tls)
    shown = session.sock.getpeercert(binary_form=True)
    with open(os.path.join(os.path.dirname(bot.directory), "client.pem")) as file:
        own = file.read().partition("-----BEGIN PRIVATE KEY-----")[0]
        if shown != ssl.PEM_cert_to_DER_cert(own.strip()):
            raise Failure("the bot shows another certificate than its own")
    if authenticate(session, "EXTERNAL") != b"":
        raise Failure("the bot sends a payload with EXTERNAL")
    logged_in(session)


def refused_login(server_part):
    """The server refuses the login as `server_part(session)` says: the bot says QUIT and
    ends."""
    def case(server, bot):
        session = server.accept()
        server_part(session)
        session.expect(r"^QUIT ")
        bot.wait_for_status(LOGIN_REFUSED)
    return case


def sasl_fails(session):
    if session.line(10) != "CAP LS 302":
        raise Failure("the bot does not open with CAP LS 302")
    session.send(f":{SERVER} CAP * LS :sasl\r\n")
    authenticate(session, "PLAIN")
    session.send(f":{SERVER} 904 {BOT} :SASL authentication failed\r\n")


def lists(capabilities):
    def server_part(session):
        session.expect(r"^CAP LS 302$")
        session.send(f":{SERVER} CAP * LS :{capabilities}\r\n")
    return server_part


def knows_no_cap(session):
    session.expect(r"^CAP LS 302$")
    session.send(f":{SERVER} 421 * CAP :Unknown command\r\n")


def welcomes_without_login(session):
    session.expect(r"^USER ")
    session.send(f":{SERVER} 001 {BOT} :Welcome\r\n")


def wrong_password(session):
    session.expect(rf"^PASS :{PASSWORD}$")
    session.expect(r"^USER ")
    session.send(f":{SERVER} 464 {BOT} :Password incorrect\r\n")


def clean_stop(server, bot):
    """SIGTERM: the bot says QUIT, closes the connection, and ends with status 0, logging
    nothing above info."""
    session = joined(server)
    check_answers(session)
    bot.process.send_signal(signal.SIGTERM)
    session.expect(r"^QUIT :")
    session.expect_closed(10)
    bot.wait_for_status(0)
    if "WARNING" in bot.log() or "ERROR" in bot.log():
        raise Failure("a clean stop logs above info")


def pickup_file_changes(server, bot):
    """The pickup file, replaced and written again in place: the checker's findings are logged
    once for each change, and the bot answers from the new file."""
    session = joined(server)
    path = os.path.join(bot.directory, "pickup.ini")
    with open(path + ".new", "w") as out:
        out.write("[CODE]\nhello=Hello, [nobody].\n")
    os.replace(path + ".new", path)
    bot.wait_for_log(r"pickup file .*\[missing-list\][^\n]*\n.*checked again the pickup file "
                     r"\S+: 1 findings")
    time.sleep(1)
    if bot.log().count("[missing-list]") != 1:
        raise Failure("a change's findings are logged more than once")
    with open(path, "w") as out:
        out.write("[CODE]\nhello=Hello, world.\n")
    bot.wait_for_log(r"(?s)checked again .*: 1 findings.*checked again .*: 0 findings")
    check_answers(session)


class Case(collections.namedtuple("Case", "name script more logged status wrapper",
                                  defaults=((), "", None, ()))):
    """What a case shows, the server's part, the bot's options beyond the common ones ({work}
    the folder of the certificates), what its log must show, the status it must end with (None:
    it keeps running), and the program it runs under."""


# Slows every write of the bot's to its sockets by 20 ms, as a slow link would.
SLOW_WRITES = ("strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=sendto",
               "-e", "inject=sendto:delay_enter=20000")
SASL_PLAIN = ("--sasl", "plain", "--password-file", "{case}/password")
# The flood's channel, and another to answer in after it.
FLOODED = ("--channel", OTHER, "--channel-interval", "60")
SASL_EXTERNAL = ("--sasl", "external", "--tls", "--ca-file", "{work}/cert.pem", "--client-cert",
                 "{work}/client.pem")
REFUSED = r"ERROR: the server refused the login: {}; stopping with status 3\n"

CASES = [Case(f"survives {name}", line_case(data), (), logged)
         for name, data, logged in LINES] + [
    Case("answers a 600-byte PING with a PONG that fits", long_ping, (),
         r"from the server: PING"),
    Case("tries a few nicks of its own, slowly, then reconnects", nick_taken_loop,
         ("--connect-timeout", "30"),
         r"(?s)trying pickbot_ in 2 s.*refused the nicknames pickbot and pickbot_, pickbot__, "
         r"pickbot___.*disconnected: no nickname free.*reconnecting in 1 s"),
    Case("notices a dead link", dead_link, ("--ping-interval", "1"),
         r"disconnected: no answer to a PING within 1 s"),
    Case("keeps a quiet link that answers", quiet_link, ("--ping-interval", "0.5"),
         r"silent for"),
    Case("joins again after a kick", kicked, (),
         r"(?s)kicked from #chan by op \('out you go'\); joining again in 0.5 s"
         r".*joining #chan again"),
    Case("joins once however many kicks and refusals come at once", rejoin_storm, (),
         r"(?s)joining again in 0.5 s.*a join is due already.*trying again in 1 s"
         r".*a join is due already"),
    Case("slows down for a server that welcomes and drops", welcome_and_drop, (),
         r"(?s)reconnecting in 1 s.*reconnecting in 2 s.*reconnecting in 5 s"),
    Case("says that the pickup file is missing", pickup_file_missing, (),
         r"WARNING: zoe: '!pickup hello': refused: the pickup file pickup.ini is missing from "
         r"\S+; told why"),
    Case("checks the pickup file again when it changes", pickup_file_changes,
         ("--check-interval", "0.2", "--checker", "{tool}"),
         r"checked again the pickup file \S+: 0 findings"),
    Case("answers requests as people type them", typed_requests, (),
         r"(?s)zoe: '!pickup hello alice ': answered to alice.*xia: .*answered to alice"),
    Case("never takes itself for a target", typed_own_nick, (),
         r"zoe: '!pickup hello pickbot ': refused: the target is the host itself; told why"),
    Case("tells the asker why a request gets no pickup", tells_why(True), (),
         r"uma: '!pickup hello nobody': refused: nobody is not in #chan; told why"),
    Case("tells nothing with --no-explain", tells_why(False), ("--no-explain",),
         r"uma: '!pickup hello nobody': refused: nobody is not in #chan\n"),
    Case("limits a sender by user@host", one_person_many_nicks, (),
         r"nick3: '!pickup hello': refused: the sender asks too often"),
    Case("answers CTCP VERSION and PING within the limits", ctcp, (),
         r"(?s)alice: CTCP VERSION: answered.*carol: .*refused: the sender asks too often"),
    Case("answers private requests for the sender only", private_requests, (),
         r"alice: '!pickup hello': answered to alice in private"),
    Case("reads lines that arrive a byte at a time", byte_by_byte, (), r"answered to zoe"),
    Case("connects again after a connection cut in the middle of a line", cut_mid_line, (),
         r"disconnected: the server closed the connection"),
    Case("drops the replies of a connection that vanished while they waited",
         vanishes_while_answering, (), r"disconnected: reading failed: Connection reset by peer"),
    Case("answers while the server floods it", flood_both_ways, FLOODED,
         r"refused: too many replies are waiting"),
    Case("answers while the server floods it and its own writes are slow", flood_both_ways,
         FLOODED, r"refused: too many replies are waiting", wrapper=SLOW_WRITES),
    Case("says why when its TLS meets a silent plain port", tls_to_plain(None),
         ("--tls", "--connect-timeout", "1"),
         r"no TLS handshake within 1 s: is port \d+ a plain one\? \(then without --tls\)"),
    Case("says why when its TLS meets a plain port that greets", tls_to_plain(
        f":{SERVER} NOTICE * :*** Looking up your hostname\r\n".encode()), ("--tls",),
         r"the server does not answer in TLS: is port \d+ a plain one\? \(then without --tls\)"),
    Case("says why when a TLS port hangs up in the handshake", hangs_up_in_tls, ("--tls",),
         r"(?s)(cannot connect to 127\.0\.0\.1:\d+: the connection ended in the TLS handshake: "
         r"the server closed the connection\n.*){3}"),
    Case("says why when it speaks plain to a TLS port", plain_to("tls"), (),
         r"disconnected: .*: is port \d+ a TLS one\? \(then --tls\)"),
    Case("says why when a port answers in TLS", plain_to(b"\x15\x03\x03\x00\x02\x02\x46"), (),
         r"disconnected: the server answers in TLS: port \d+ is a TLS one \(use --tls\)"),
    Case("gives up on a server that talks but never welcomes", talks_without_welcome,
         ("--connect-timeout", "1"), r"disconnected: no welcome from the server within 1 s\n"),
    Case("says why when no welcome comes", plain_to(None), ("--connect-timeout", "1"),
         r"disconnected: no welcome from the server within 1 s: is port \d+ a TLS one\? "
         r"\(then --tls\)"),
    Case("stops cleanly on SIGTERM", clean_stop, (), r"INFO: stopping\n", status=0),
    # Several channels.
    Case("answers in two channels, each with its own members", two_channels,
         ("--channel", OTHER), r"(?s)joining #chan, #other\n.*joined #chan as pickbot!bot@"
         r"127.0.0.1\n.*joined #other as.*yan: '!pickup hello': answered to yan in #other"),
    Case("joins again only the channel it was kicked from", kicked_from_one,
         ("--channel", OTHER),
         r"(?s)kicked from #other by op \('not here'\); joining again in 0.5 s"
         r".*joining #other again"),
    Case("joins each channel once after storms in both", storms_in_two, ("--channel", OTHER),
         r"(?s)kicked from #chan.*kicked from #other"),
    Case("tries again a channel that refuses it, on its own", refused_in_one,
         ("--channel", OTHER),
         r"(?s)cannot join #other: 'Cannot join channel \(\+i\)'; trying again in 1 s"
         r".*trying again in 2 s"),
    # The login.
    Case("logs in with SASL PLAIN", sasl_plain(PASSWORD), SASL_PLAIN,
         r"(?s)logging in with SASL PLAIN as pickbot.*logged in with SASL as pickbot"),
    Case("logs in with SASL PLAIN where the server names no mechanisms",
         sasl_plain(PASSWORD, "sasl"), SASL_PLAIN, r"logged in with SASL as pickbot"),
    Case("logs in with SASL PLAIN after CAP LS in two lines, in two pieces",
         sasl_plain_in_pieces, ("--sasl", "plain", "--password-file", "{case}/long-password"),
         r"logged in with SASL as pickbot"),
    Case("logs in with SASL EXTERNAL and its client certificate", sasl_external,
         SASL_EXTERNAL, r"(?s)logging in with SASL EXTERNAL.*logged in with SASL as pickbot"),
    Case("ends when the server refuses the SASL login", refused_login(sasl_fails), SASL_PLAIN,
         REFUSED.format(r"SASL authentication failed \(904\)"), status=LOGIN_REFUSED),
    Case("ends when the server offers no SASL", refused_login(lists("multi-prefix")),
         SASL_PLAIN, REFUSED.format("the server offers no SASL"), status=LOGIN_REFUSED),
    Case("ends when the server offers another mechanism",
         refused_login(lists("sasl=EXTERNAL")), SASL_PLAIN,
         REFUSED.format("the server offers SASL EXTERNAL, not PLAIN"), status=LOGIN_REFUSED),
    Case("ends when the server knows no capabilities", refused_login(knows_no_cap),
         SASL_PLAIN, REFUSED.format("the server knows no capability negotiation, and so no "
                                    "SASL"), status=LOGIN_REFUSED),
    Case("ends when the server welcomes it without the login",
         refused_login(welcomes_without_login), SASL_PLAIN,
         REFUSED.format("the server welcomed the bot without a SASL login"),
         status=LOGIN_REFUSED),
    Case("ends when the server refuses its password", refused_login(wrong_password),
         ("--password-file", "{case}/password"),
         REFUSED.format(r"the server password is not the one it wants \(464\)"),
         status=LOGIN_REFUSED),
]


class BotProcess:
    """The bot for one case, in the folder `work`, with the example pickup file and the password
    files there."""

    def __init__(self, work, library, tool, port, case):
        self.directory = work
        shutil.copy(os.path.join(ROOT, "examples", "pickup.ini"), work)
        for name, password in (("password", PASSWORD), ("long-password", LONG_PASSWORD)):
            with open(os.path.join(work, name), "w") as out:
                out.write(password + "\n")
        self.log_path = os.path.join(work, "bot.log")
        more = [word.format(case=work, work=os.path.dirname(work), tool=tool)
                for word in case.more]
        self.process = start_logged(
            list(case.wrapper) + BOT_COMMAND +
            ["--server", "127.0.0.1", "--port", str(port), "--channel", CHANNEL,
             "--nick", BOT, "--library", library, "--dir", work, "--checker", "none",
             "--log-level", "debug"] + BOT_TIMING + more,
            self.log_path, env=bot_environment(), start_new_session=True)

    def log(self):
        with open(self.log_path, encoding="utf-8", errors="replace") as file:
            return file.read()

    def wait_for_log(self, pattern, seconds=10):
        deadline = time.monotonic() + seconds
        while not re.search(pattern, self.log()):
            if time.monotonic() > deadline:
                raise Failure(f"the log does not show {pattern!r}")
            time.sleep(0.05)

    def wait_for_status(self, status, seconds=10):
        try:
            ended = self.process.wait(seconds)
        except subprocess.TimeoutExpired:
            raise Failure(f"the bot did not end within {seconds} s") from None
        if ended != status:
            raise Failure(f"the bot ended with status {ended}, not {status}")

    def stop(self):
        """Kills the bot, and under a wrapper the bot too, which outlives its tracer."""
        signal_process(self.process, signal.SIGKILL)
        self.process.wait()


# What no log may hold: the passwords, and the start of SASL's base64 of them.
SECRETS = (PASSWORD, LONG_PASSWORD, PLAIN_BASE64[:24],
           base64.b64encode(b"pickbot\x00pickbot\x00" + LONG_PASSWORD.encode()).decode()[:24])


def run_case(case, library, tool, work, server_tls, client_tls):
    server = Server(tls=server_tls)
    server.client_tls = client_tls
    bot = BotProcess(work, library, tool, server.port, case)
    try:
        case.script(server, bot)
        if case.status is None and bot.process.poll() is not None:
            raise Failure(f"the bot ended with status {bot.process.returncode}")
        bot.wait_for_log(case.logged)
        log = bot.log()
        if "Traceback" in log or "fault while handling" in log:
            raise Failure("the bot logged a fault")
        if any(secret in log for secret in SECRETS):
            raise Failure("the bot logged the password")
        return case.name, None, ""
    except (Failure, Closed, OSError) as failure:
        if isinstance(failure, Closed):
            failure = "the bot closed the connection"
        return case.name, str(failure), bot.log()[-3000:]
    finally:
        bot.stop()
        server.close()


def certificate(work, name, common_name, *more):
    """A self-signed certificate and its key, work/NAME.pem (both, for a client) and
    work/NAME-key.pem."""
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                    "-keyout", os.path.join(work, f"{name}-key.pem"), "-out",
                    os.path.join(work, f"{name}.pem"), "-subj", f"/CN={common_name}", *more],
                   check=True, capture_output=True)


def case_test(case):
    def test(self):
        failure, log = self.outcome(case)
        if failure is not None:
            self.fail(f"{case.name}: {failure}\n--- the bot's log:\n{log}")
    test.__doc__ = case.name
    return test


class HostileServer(unittest.TestCase):
    """A test for each case; the cases chosen run side by side from the start."""

    # The names of the test methods chosen (load_tests says which), or None for all.
    chosen = None

    @classmethod
    def setUpClass(cls):
        options = test_options()
        for program in ("openssl", "strace"):
            if shutil.which(program) is None:
                raise Failure(f"{program} is not installed")

        def out_of_time(*_):
            raise Failure(f"the time limit of {TIME_LIMIT} s is reached")
        signal.signal(signal.SIGALRM, out_of_time)
        signal.alarm(TIME_LIMIT)
        cls.work = work = tempfile.mkdtemp(prefix="tombolix-hostile-")
        certificate(work, "cert", "127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1")
        certificate(work, "client", BOT)
        # The client's file holds its key too, as --client-cert takes it alone.
        with open(os.path.join(work, "client.pem"), "a") as out, \
                open(os.path.join(work, "client-key.pem")) as key:
            out.write(key.read())
        server_tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        server_tls.load_cert_chain(os.path.join(work, "cert.pem"),
                                   os.path.join(work, "cert-key.pem"))
        # The server that logs the bot in by its certificate wants one, and takes only the
        # bot's.
        client_tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        client_tls.load_cert_chain(os.path.join(work, "cert.pem"),
                                   os.path.join(work, "cert-key.pem"))
        client_tls.verify_mode = ssl.CERT_REQUIRED
        client_tls.load_verify_locations(os.path.join(work, "client.pem"))
        cls.pool = concurrent.futures.ThreadPoolExecutor(max_workers=8)
        cls.runs = {}
        for number, (method, case) in enumerate(zip(METHODS, CASES)):
            if cls.chosen is not None and method not in cls.chosen:
                continue
            directory = os.path.join(work, f"case-{number}")
            os.makedirs(directory)
            cls.runs[case.name] = cls.pool.submit(run_case, case, options.library, options.tool,
                                                  directory, server_tls, client_tls)

    @classmethod
    def tearDownClass(cls):
        cls.pool.shutdown()
        shutil.rmtree(cls.work, ignore_errors=True)
        signal.alarm(0)

    def outcome(self, case):
        """The case's failure (None when it passed) and the end of the bot's log."""
        _, failure, log = self.runs[case.name].result()
        return failure, log


# A test method for each case, named after it.
METHODS = ["test_" + re.sub(r"[^a-z0-9]+", "_", case.name.lower()).strip("_") for case in CASES]
assert len(set(METHODS)) == len(CASES), "two cases of one name"
for method, case in zip(METHODS, CASES):
    setattr(HostileServer, method, case_test(case))


def load_tests(loader, tests, pattern):
    """Tells the class which of its tests were chosen (with -k), so that only their cases run."""
    def methods(suite):
        for test in suite:
            if isinstance(test, unittest.TestSuite):
                yield from methods(test)
            else:
                yield test._testMethodName
    HostileServer.chosen = set(methods(tests))
    return tests


if __name__ == "__main__":
    unittest.main(verbosity=2)
