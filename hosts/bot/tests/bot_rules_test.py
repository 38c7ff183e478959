#!/usr/bin/env python3
"""The bot's own rules as tables, each against expectations written by hand: CTCP answers, line
parsing, decoding and buffering, reconnection delays, nick retries, the SASL negotiation and its
AUTHENTICATE pieces, JOIN lines, the members and joins of several channels, the send queue's
pace, and the pickup file's watch. (The rules it shares with the other hosts are the tombolix
package's, and are tested there.) Then the settings: each bad one ends the program with one line
and status 2, the shipped configuration and unit among them, and every line the server may send
reaches the part of the bot that acts on it only with the parameters that part needs.

    TOMBOLIX_LIBRARY=build/linux/libTombolix.so TOMBOLIX_TOOL=build/linux/tombolix \\
        TOMBOLIX_VERSION=0.1.0 /usr/bin/python3 bot_rules_test.py

Starts no server.
"""

import logging
import operator
import os
import pathlib
import re
import subprocess
import sys
import tempfile
import time
import unittest

from bot_command import BOT_COMMAND, BOT_PATH, ROOT, bot_environment

SHIPPED_CONFIG = os.path.join(ROOT, "hosts", "bot", "bot.conf")
SHIPPED_UNIT = os.path.join(ROOT, "hosts", "bot", "tombolix-bot.service")
MANUAL = os.path.join(ROOT, "doc", "tombolix-bot.1.scd")
sys.path[0:0] = BOT_PATH
from tombolix_bot import answer, bot, capabilities, connection, lines  # noqa: E402
from tombolix_bot import membership, pickup_watch, send_queue, settings  # noqa: E402


class Records(logging.Handler):
    """The bot's log lines, as (level, text)."""

    def __init__(self):
        super().__init__(logging.DEBUG)
        self.records = []

    def emit(self, record):
        self.records.append((record.levelname, record.getMessage()))

    def texts(self):
        return [text for _, text in self.records]


records = Records()
logging.getLogger("tombolix-bot").addHandler(records)
logging.getLogger("tombolix-bot").setLevel(logging.DEBUG)

PREFIX = "pickbot!~pickbot@127.0.0.1"

# (the CTCP query, what the NOTICE that answers says, or None for no answer); {version} is the
# project's version as CMake gives it.
CTCP = (
    ("\x01VERSION\x01", "\x01VERSION tombolix-bot {version}\x01"),
    ("\x01PING 1234\x01", "\x01PING 1234\x01"),
    ("\x01PING a\rb\x00c\x01", "\x01PING abc\x01"),
    ("\x01PING\x01", "\x01PING\x01"),
    ("\x01ACTION waves\x01", None),
    ("\x01CLIENTINFO\x01", None),
    ("\x01", None),
    ("hello", None),
)

# (a line from the server, (nick, user, host, command, parameters) or None)
LINES = (
    (":nick!user@host PRIVMSG #chan :hello there",
     ("nick", "user", "host", "PRIVMSG", ("#chan", "hello there"))),
    ("PING :token", (None, None, None, "PING", ("token",))),
    ("PING", (None, None, None, "PING", ())),
    (":irc.test 001 me :Welcome", ("irc.test", None, None, "001", ("me", "Welcome"))),
    (":nick JOIN #chan", ("nick", None, None, "JOIN", ("#chan",))),
    (":nick@host QUIT", ("nick", None, "host", "QUIT", ())),
    ("@time=2024-01-01T00:00:00Z :n!u@h PRIVMSG #c :x", ("n", "u", "h", "PRIVMSG", ("#c", "x"))),
    (":n!u@h PRIVMSG #c ::-)", ("n", "u", "h", "PRIVMSG", ("#c", ":-)"))),
    (":n!u@h privmsg #c :", ("n", "u", "h", "PRIVMSG", ("#c", ""))),
    ("CMD  a   b", (None, None, None, "CMD", ("a", "b"))),
    (":irc.test 353 me = #chan :@op +voice plain",
     ("irc.test", None, None, "353", ("me", "=", "#chan", "@op +voice plain"))),
    (":irc.test CAP * LS * :multi-prefix sasl",
     ("irc.test", None, None, "CAP", ("*", "LS", "*", "multi-prefix sasl"))),
    ("AUTHENTICATE +", (None, None, None, "AUTHENTICATE", ("+",))),
    ("", None),
    ("   ", None),
    (":onlyaprefix", None),
)

# (received bytes, the text and whether it was UTF-8)
DECODED = (
    (b"caf\xc3\xa9", ("caf\u00e9", True)),
    (b"caf\xe9", ("caf\ufffd", False)),
    (b"\xff\xfe!pickup", ("\ufffd\ufffd!pickup", False)),
    (b"\xe2\x82", ("\ufffd", False)),
)

# (chunks fed to a buffer of lines of at most 10 bytes, the lines they give, how many lines were
# too long)
BUFFERED = (
    ([b"a\r\nb\n"], [b"a", b"b"], 0),
    ([b"ab", b"c\r", b"\n"], [b"abc"], 0),
    ([b"x" * 10 + b"\r\n"], [b"x" * 10], 0),
    ([b"x" * 10 + b"\r", b"\n"], [b"x" * 10], 0),
    ([b"x" * 11 + b"\n", b"ok\n"], [b"ok"], 1),
    ([b"x" * 6, b"x" * 6, b"x" * 100, b"\nok\n"], [b"ok"], 1),
    ([b"x" * 12], [], 1),
    ([b"x" * 12, b"y" * 12, b"\n", b"z\n"], [b"z"], 1),
    ([b"\n\r\n"], [b"", b""], 0),
    ([b"a\rb\n"], [b"a\rb"], 0),
)

# (the first bytes from a server, whether they open a TLS record)
TLS_STARTS = (
    (b"\x15\x03\x03\x00\x02\x02\x46", True),
    (b"\x16\x03\x01\x00\xa5", True),
    (b":irc.test NOTICE * :*** Looking up your hostname", False),
    (b"\x15", False),
    (b"\x03\x15", False),
)

# ([events: "drop" and the delay it must give, "welcome", or a number of seconds that pass])
BACKOFFS = (
    [("drop", 1), ("drop", 2), ("drop", 5), ("drop", 10), ("drop", 30), ("drop", 30)],
    # A server that welcomes and drops does not reset the steps.
    [("drop", 1), "welcome", 1, ("drop", 2), "welcome", 59, ("drop", 5)],
    # A connection that stayed up for a minute does.
    [("drop", 1), ("drop", 2), "welcome", 60, ("drop", 1), ("drop", 2)],
    # Time without a welcome does not count.
    [("drop", 1), 3600, ("drop", 2)],
)

# (nick, alt_nick, the nicks tried after nick is refused)
NICK_CANDIDATES = (
    ("bot", "other", ["other", "bot_", "bot__"]),
    ("bot", None, ["bot_", "bot__", "bot___"]),
    ("bot", "BOT", ["bot_", "bot__", "bot___"]),
)

# (a SASL payload, the AUTHENTICATE lines that carry it); the base64 as coreutils' base64 gives
# it ("aaa" is "YWFh").
AUTHENTICATE = (
    (b"", ["AUTHENTICATE +"]),
    (b"acct\x00acct\x00pw", ["AUTHENTICATE YWNjdABhY2N0AHB3"]),
    (b"a" * 300, ["AUTHENTICATE " + "YWFh" * 100, "AUTHENTICATE +"]),
    (b"a" * 301, ["AUTHENTICATE " + "YWFh" * 100, "AUTHENTICATE YQ=="]),
    (b"a" * 600, ["AUTHENTICATE " + "YWFh" * 100, "AUTHENTICATE " + "YWFh" * 100,
                  "AUTHENTICATE +"]),
)

# Negotiations, as (mechanism, [(a line from the server, the lines the bot answers, or the
# start of why the login is refused)], whether the bot is logged in at the end). The account is
# "acct", the password "pw".
LOGIN = "YWNjdABhY2N0AHB3"
NEGOTIATIONS = (
    ("PLAIN", [(":s CAP * LS :multi-prefix sasl=PLAIN,EXTERNAL", ["CAP REQ :sasl"]),
               (":s CAP acct ACK :sasl", ["AUTHENTICATE PLAIN"]),
               ("AUTHENTICATE +", [f"AUTHENTICATE {LOGIN}"]),
               (":s 900 acct acct!u@h acct :You are now logged in as acct", []),
               (":s 903 acct :SASL authentication successful", ["CAP END"])], True),
    # The capabilities in two lines, the first ending in "*".
    ("PLAIN", [(":s CAP * LS * :multi-prefix", []), (":s CAP * LS :sasl", ["CAP REQ :sasl"]),
               (":s CAP * ACK :sasl", ["AUTHENTICATE PLAIN"]),
               ("AUTHENTICATE +", [f"AUTHENTICATE {LOGIN}"]),
               (":s 903 * :SASL authentication successful", ["CAP END"])], True),
    ("EXTERNAL", [(":s CAP * LS :sasl=EXTERNAL", ["CAP REQ :sasl"]),
                  (":s CAP * ACK :sasl", ["AUTHENTICATE EXTERNAL"]),
                  ("AUTHENTICATE +", ["AUTHENTICATE +"]),
                  (":s 903 * :SASL authentication successful", ["CAP END"])], True),
    # Already logged in, by a certificate the server knows.
    ("EXTERNAL", [(":s CAP * LS :sasl", ["CAP REQ :sasl"]),
                  (":s CAP * ACK :sasl", ["AUTHENTICATE EXTERNAL"]),
                  (":s 907 * :You have already authenticated", ["CAP END"])], True),
    # A "+" before the bot asked is no prompt; a second ACK asks nothing twice.
    ("PLAIN", [("AUTHENTICATE +", []), (":s CAP * LS :sasl", ["CAP REQ :sasl"]),
               (":s CAP * ACK :sasl", ["AUTHENTICATE PLAIN"]), (":s CAP * ACK :sasl", []),
               ("AUTHENTICATE +", [f"AUTHENTICATE {LOGIN}"]), ("AUTHENTICATE +", [])], False),
    ("PLAIN", [(":s CAP * LS :multi-prefix", "the server offers no SASL")], False),
    ("PLAIN", [(":s CAP * LS :sasl=EXTERNAL", "the server offers SASL EXTERNAL, not PLAIN")],
     False),
    ("PLAIN", [(":s CAP * LS :sasl", ["CAP REQ :sasl"]),
               (":s CAP * NAK :sasl", "the server refused the capability sasl")], False),
    ("PLAIN", [(":s CAP * LS :sasl", ["CAP REQ :sasl"]),
               (":s CAP * ACK :sasl", ["AUTHENTICATE PLAIN"]),
               (":s 908 acct PLAIN,EXTERNAL :are available SASL mechanisms", []),
               (":s 904 acct :SASL authentication failed",
                "SASL authentication failed; it takes PLAIN,EXTERNAL (904)")], False),
    ("PLAIN", [(":s 902 acct :You must use a nick assigned to you",
                "You must use a nick assigned to you (902)")], False),
    ("PLAIN", [(":s 421 * CAP :Unknown command",
                "the server knows no capability negotiation")], False),
)

# (channels, the JOIN lines for them)
JOINS = (
    (["#a"], ["JOIN #a"]),
    (["#a", "#b", "&c"], ["JOIN #a,#b,&c"]),
    (["#" + "a" * 199, "#" + "b" * 199, "#" + "c" * 199],
     ["JOIN #" + "a" * 199 + ",#" + "b" * 199, "JOIN #" + "c" * 199]),
)

# Membership of #a and #b for the bot "me": (lines from the server, each channel's members
# after them, the lines the bot sends at once, and those it sends when its timers have run).
MEMBERS = (
    ([":s 353 me = #a :@alice +Bob carol", ":s 353 me #b :dave"],
     {"#a": {"alice", "bob", "carol"}, "#b": {"dave"}}, [], []),
    ([":s 353 me = #a :alice", ":Erin!e@h JOIN #A", ":alice!a@h PART #a", ":x!y@z JOIN #c"],
     {"#a": {"erin"}, "#b": set()}, [], []),
    ([":s 353 me = #a :alice bob", ":s 353 me = #b :alice", ":alice!a@h NICK Alicia",
      ":bob!b@h QUIT :gone"], {"#a": {"alicia"}, "#b": {"alicia"}}, [], []),
    ([":s 353 me = #a :alice bob", ":op!o@h KICK #a bob :out"], {"#a": {"alice"}, "#b": set()},
     [], []),
    # Kicked from one channel, many times: one JOIN of it, after the delay.
    ([":s 353 me = #a :me alice", ":s 353 me = #b :me bob"] + [":op!o@h KICK #a me :out"] * 5,
     {"#a": set(), "#b": {"me", "bob"}}, [], ["JOIN #a"]),
    # Kicked from both, refused in one: one JOIN of each.
    ([":op!o@h KICK #a me", ":op!o@h KICK #b me", ":s 474 me #b :banned",
      ":s 474 me #b :banned"], {"#a": set(), "#b": set()}, [], ["JOIN #a", "JOIN #b"]),
    # Joined again before the timer ran: no JOIN.
    ([":op!o@h KICK #a me", ":me!u@h JOIN #a"], {"#a": {"me"}, "#b": set()}, [], []),
    # Parted by the server: no members, and no JOIN.
    ([":s 353 me = #a :me alice", ":me!u@h PART #a"], {"#a": set(), "#b": set()}, [], []),
)

# (requests pushed at times, [(a time, the line due then, or None)]) for a queue of 2 lines,
# one a second.
QUEUES = (
    ([("alice", "one")], [(0, "NOTICE alice :one"), (0, None)]),
    ([("alice", "one"), ("bob", "two")],
     [(0, "NOTICE alice :one"), (0.5, None), (1, "NOTICE bob :two"), (5, None)]),
    ([("a", "1"), ("b", "2"), ("c", "3")],
     [(0, "NOTICE a :1"), (1, "NOTICE b :2"), (2, None)]),
)


def check_rules(test, library, version):
    for query, expected in CTCP:
        expected = expected and expected.format(version=version)
        got = answer.ctcp_answer(query, "alice", len(PREFIX))
        test.report(got == expected, f"CTCP {query!r} is answered {expected!r}", got)
    ping = answer.ctcp_answer("\x01PING " + "9" * 600 + "\x01", "alice", len(PREFIX))
    relayed = f":{PREFIX} NOTICE alice :{ping}\r\n".encode()
    test.report(ping.startswith("\x01PING 999") and ping.endswith("\x01") and len(relayed) <= 512,
           "a long CTCP PING is echoed cut to fit, still a CTCP reply", len(relayed))
    for line, expected in LINES:
        got = lines.parse_line(line)
        got = got and (got.nick, got.user, got.host, got.command, got.params)
        test.report(got == expected, f"the line {line!r} reads as {expected}", got)
    for raw, expected in DECODED:
        got = lines.decode_line(raw)
        test.report(got == expected, f"{raw!r} decodes as {expected}", got)
    for chunks, expected_lines, overlong in BUFFERED:
        buffer = lines.LineBuffer(limit=10)
        got_lines, got_overlong = [], 0
        for chunk in chunks:
            more, too_long = buffer.feed(chunk)
            got_lines += more
            got_overlong += too_long
        test.report((got_lines, got_overlong) == (expected_lines, overlong),
               f"{chunks!r} gives the lines {expected_lines} and {overlong} too long",
               (got_lines, got_overlong))
    buffer = lines.LineBuffer()
    held = overlong = 0
    for _ in range(512):
        overlong += buffer.feed(b"x" * 16384)[1]
        held = max(held, len(buffer.pending))
    got_lines, too_long = buffer.feed(b"\r\n:n!u@h PRIVMSG #c :after\r\n")
    overlong += too_long
    test.report(got_lines == [b":n!u@h PRIVMSG #c :after"] and overlong == 1 and
           held <= lines.RECEIVED_LINE_LIMIT + 1,
           "8 MB without a line break is skipped, never held, and the next line is read",
           (got_lines, overlong, held))
    for data, expected in TLS_STARTS:
        test.report(lines.looks_like_tls(data) == expected,
               f"{data!r} opens a TLS record: {expected}")
    for events in BACKOFFS:
        now = [0.0]
        backoff = connection.Backoff(clock=lambda: now[0])
        got = []
        for event in events:
            if event == "welcome":
                backoff.welcomed()
            elif isinstance(event, tuple):
                got.append(backoff.next_delay())
            else:
                now[0] += event
        test.report(got == [event[1] for event in events if isinstance(event, tuple)],
               f"reconnection delays for {events}", got)
    for nick, alt_nick, expected in NICK_CANDIDATES:
        got = bot.nick_candidates(nick, alt_nick)
        test.report(got == expected, f"after {nick} (alt {alt_nick}) the bot tries {expected}", got)


def check_login(test):
    for payload, expected in AUTHENTICATE:
        got = capabilities.authenticate_lines(payload)
        test.report(got == expected and all(len(line.encode()) + 2 <= 512 for line in got),
               f"a SASL payload of {len(payload)} bytes is sent in {len(expected)} lines", got)
    for mechanism, exchange, logged_in in NEGOTIATIONS:
        negotiation = capabilities.Negotiation(capabilities.Mechanism(mechanism), "acct", "pw")
        got = negotiation.start()
        ok = got == ["CAP LS 302"]
        for line, expected in exchange:
            try:
                got = negotiation.answer(lines.parse_line(line))
            except capabilities.LoginRefused as why:
                got = str(why)
                ok = ok and isinstance(expected, str) and got.startswith(expected)
                break
            ok = ok and got == expected
        test.report(ok and negotiation.done == logged_in,
               f"SASL {mechanism}: {[line for line, _ in exchange]} "
               f"{'logs in' if logged_in else 'does not log in'}", got)
    negotiation = capabilities.Negotiation(capabilities.Mechanism.PLAIN, "acct", "pw")
    try:
        negotiation.welcomed()
        got = None
    except capabilities.LoginRefused as why:
        got = str(why)
    test.report(got == "the server welcomed the bot without a SASL login",
           "a welcome before the login refuses it", got)


def check_channels(test):
    for names, expected in JOINS:
        got = membership.join_lines(names)
        test.report(got == expected and all(len(line.encode()) + 2 <= 512 for line in got),
               f"joining {len(names)} channels takes {len(expected)} JOIN lines", got)
    for said, members, sent_now, sent_later in MEMBERS:
        sent, timers = [], []
        channels = membership.Membership(
            ["#a", "#b"], 10, sent.append, lambda delay, function: timers.append(function),
            lambda nick: nick.lower() == "me", lambda: "me")
        for line in said:
            message = lines.parse_line(line)
            handler = {"353": channels.on_names, "JOIN": channels.on_join,
                       "PART": channels.on_part, "KICK": channels.on_kick,
                       "QUIT": channels.on_quit, "NICK": channels.on_nick,
                       "474": channels.on_join_refused}[message.command]
            handler(message)
        now = list(sent)
        for timer in timers:
            timer()
        got = ({name: channels.channel(name).members for name in ("#a", "#b")}, now,
               sent[len(now):])
        test.report(got == (members, sent_now, sent_later),
               f"{said}: members {members}, then {sent_later or 'no JOIN'}", got)
    for pushed, due in QUEUES:
        now = [0.0]
        queue = send_queue.SendQueue(1.0, limit=2, clock=lambda: now[0])
        accepted = [queue.push(target, text) for target, text in pushed]
        got = []
        for at, _ in due:
            now[0] = at
            got.append(queue.next_line())
        test.report(accepted == [True] * min(len(pushed), 2) + [False] * (len(pushed) - 2) and
               got == [line for _, line in due],
               f"a queue of two, one a second, sends {due} for {pushed}", (accepted, got))


def check_watch(test, tool, work):
    """The pickup file's watch: a change is checked once it stayed as it is for one look, once;
    a file that went away is said once."""
    path = os.path.join(work, "watched.ini")
    with open(path, "w") as out:
        out.write("[CODE]\nhello=Hello.\n")
    watch = pickup_watch.PickupWatch(path, tool)

    def write(text):
        def action():
            with open(path, "w") as out:
                out.write(text)
        return action

    # (what happens to the file before a look, whether that look is due for a check)
    steps = (
        (None, False),
        (write("[CODE]\nhello=[nosuchlist]\n"), False),
        (None, True),
        (None, False),
        (write("[CODE]\nhello=Hello, again.\n"), False),
        (write("[CODE]\nhello=Hello, and again.\n"), False),
        (None, True),
        (lambda: os.remove(path), False),
        (None, False),
        (write("[CODE]\nhello=[back]\n"), False),
        (None, True),
    )
    watch.check()
    records.records.clear()
    got = []
    for action, _ in steps:
        if action is not None:
            action()
            # A new version of the file, however quickly it follows the last.
            time.sleep(0.01)
        due = watch.look()
        got.append(due)
        if due:
            watch.check()
    texts = records.texts()
    test.report(got == [due for _, due in steps], "the watch checks each change once it settled",
           got)
    test.report(sum("[missing-list]" in text for text in texts) == 2 and
           sum("is gone" in text for text in texts) == 1 and
           sum(text.startswith("checked again") for text in texts) == 3,
           "each version's findings are logged once, and a file gone is said once", texts)


def run_bot(arguments, **more):
    return subprocess.run(BOT_COMMAND + arguments, capture_output=True, text=True, timeout=30,
                          stdin=subprocess.DEVNULL,
                          env=bot_environment(), **more)


def check_settings(test, library, tool, version, work):
    """Bad settings end in one line naming the problem and exit status 2."""
    bot_directory = os.path.join(work, "bot")
    os.makedirs(bot_directory)
    open(os.path.join(bot_directory, "pickup.ini"), "w").close()
    good = ["--server", "127.0.0.1", "--channel", "#tombolix", "--library", library,
            "--dir", bot_directory, "--checker", tool]
    unknown = os.path.join(work, "unknown.conf")
    with open(unknown, "w") as out:
        out.write("[bot]\nserver = x\ncolour = red\n")
    long_password = os.path.join(work, "long.password")
    with open(long_password, "w") as out:
        out.write("p" * 401 + "\n")
    password = os.path.join(work, "sasl.password")
    with open(password, "w") as out:
        out.write("sesame\n")
    certificate = os.path.join(work, "client.pem")
    with open(certificate, "w") as out:
        out.write("not a certificate\n")
    # (arguments, what the one line says)
    cases = (
        (["--channel", "#tombolix"], "no server given"),
        (["--server", "x"], "no channel given (--channel, or channel in the configuration"),
        (["--config", SHIPPED_CONFIG],
         f"no server given (--server, or server in {SHIPPED_CONFIG})"),
        (good + ["--library", os.path.join(work, "none.so")], "cannot load the library"),
        (good + ["--dir", os.path.join(work, "none")], "directory"),
        (good + ["--file", "none.ini"], "none.ini is missing"),
        (good + ["--file", "\\p.ini"], "the library reads no pickup file named '\\\\p.ini'"),
        (good + ["--port", "many"], "--port takes a number"),
        (good + ["--config", unknown], "unknown setting 'colour'"),
        (good + ["--config", os.path.join(work, "none.conf")], "cannot read"),
        (good + ["--tls", "--ca-file", os.path.join(work, "none.pem")], "ca_file"),
        (good + ["--tls", "--ca-file", unknown], "cannot read the CA file"),
        (good + ["--nick", "n" * 65], "longer than 64 characters"),
        (good + ["--channel", "#" + "c" * 200], "is not a channel name"),
        (good + ["--channel", "#a,tombolix"], "'tombolix' is not a channel name"),
        (good + ["--channel", "#a,,#b"], "'' is not a channel name"),
        (good + ["--channel", "#a,#TOMBOLIX"], "the channel #TOMBOLIX is named twice"),
        (good + ["--password-file", long_password], "is no IRC password"),
        (good + ["--ping-interval", "0"], "ping_interval must be more than 0"),
        (good + ["--connect-timeout", "-1"], "connect_timeout must be more than 0"),
        (good + ["--check-interval", "0"], "check_interval must be more than 0"),
        (good + ["--rejoin-delay", "-1"], "rejoin_delay must not be negative"),
        (good + ["--send-interval", "-1"], "send_interval must not be negative"),
        (good + ["--send-interval", "inf"], "send_interval must be a finite number of seconds"),
        (good + ["--rejoin-delay", "nan"], "rejoin_delay must be a finite number of seconds"),
        (good + ["--ping-interval", "inf"], "ping_interval must be a finite number of seconds"),
        (good + ["--connect-timeout", "inf"],
         "connect_timeout must be a finite number of seconds"),
        (good + ["--check-interval", "nan"], "check_interval must be a finite number of seconds"),
        (good + ["--sender-burst", "0"], "sender_burst must be at least 1"),
        (good + ["--channel-burst", "0"], "channel_burst must be at least 1"),
        (good + ["--sender-interval", "-0.5"],
         "sender_interval must be a number of seconds, 0 or more"),
        (good + ["--sender-interval", "inf"],
         "sender_interval must be a number of seconds, 0 or more"),
        (good + ["--channel-interval", "-1"],
         "channel_interval must be a number of seconds, 0 or more"),
        (good + ["--channel-interval", "nan"],
         "channel_interval must be a number of seconds, 0 or more"),
        (good + ["--sasl", "scram"], "sasl takes plain or external, not 'scram'"),
        (good + ["--sasl", "plain"], "sasl = plain needs the account's password"),
        (good + ["--sasl", "external", "--tls"], "sasl = external logs in with a client"),
        (good + ["--sasl", "plain", "--password-file", password, "--sasl-account", "a b"],
         "'a b' is not an account name"),
        (good + ["--client-cert", certificate], "a client certificate needs --tls"),
        (good + ["--client-key", certificate], "client_key names the key of a client_cert"),
        (good + ["--tls", "--client-cert", certificate],
         f"cannot load the client certificate {certificate}"),
    )
    for arguments, problem in cases:
        done = run_bot(arguments)
        found = done.stderr.strip().splitlines()
        test.report(done.returncode == 2 and len(found) == 1 and problem in found[0]
               and "Traceback" not in done.stderr,
               f"a bad setting is one line and status 2: {problem}", (done.returncode, found))

    # Channels: a comma list, repeated, in the configuration file with spaces; the command
    # line overrides the file.
    config = os.path.join(work, "channels.conf")
    with open(config, "w") as out:
        out.write("[bot]\nserver = x\nchannel = #a, #b\n")
    for arguments, expected in ((["--channel", "#a,#b", "--channel", "&c"], ("#a", "#b", "&c")),
                                (["--config", config], ("#a", "#b")),
                                (["--config", config, "--channel", "#c"], ("#c",))):
        got = settings.read_settings(arguments).channel
        test.report(got == expected, f"{arguments} gives the channels {expected}", got)
    # A setting that is on by default: off in the file, or with --no- on the command line.
    with open(config, "a") as out:
        out.write("explain = no\n")
    for arguments, expected in (([], True), (["--no-explain"], False),
                                (["--config", config], False)):
        got = settings.read_settings(arguments).explain
        test.report(got == expected, f"{arguments} explains: {expected}", got)

    unit = pathlib.Path(SHIPPED_UNIT).read_text()
    test.report(re.search(r"(?m)^RestartPreventExitStatus=2 3$", unit) is not None and
           re.search(r"(?m)^ExecStart=/usr/bin/tombolix-bot --config /etc/tombolix/bot.conf$",
                     unit) is not None,
           "the unit runs the shipped configuration and does not restart on status 2 or 3")
    shipped = pathlib.Path(SHIPPED_CONFIG).read_text()
    missing = [each.name for each in settings.SETTINGS
               if not re.search(rf"(?m)^#{each.name} = ", shipped)]
    test.report(not missing, "the shipped configuration shows every setting", missing)

    done = run_bot(["--help"])
    test.report(done.returncode == 0 and "--sender-burst" in done.stdout,
                "--help runs as a program")
    manual = pathlib.Path(MANUAL).read_text()
    missing = [option for option in sorted(set(re.findall(r"--[a-z][a-z-]+", done.stdout)))
               if f"*{option}*" not in manual]
    test.report(not missing, "the manual page names every option of --help", missing)
    # An option that turns a setting off is that setting's "no" in the file, which the manual
    # must say, since its name with "_" for "-" is no setting.
    missing = [option for option in sorted(set(re.findall(r"--no-[a-z-]+", done.stdout)))
               if f"*{option[len('--no-'):].replace('-', '_')} = no*" not in manual]
    test.report(not missing, "the manual page gives the file's form of every --no- option",
                missing)
    done = run_bot(["--version"])
    test.report(done.returncode == 0 and done.stdout == f"tombolix-bot {version}\n",
           f"--version prints the project's version {version}", done.stdout)

    # The password: a file named in the settings, else the systemd credential "password".
    credentials = os.path.join(work, "credentials")
    os.makedirs(credentials)
    with open(os.path.join(credentials, "password"), "w") as out:
        out.write("from-systemd\n")
    named = os.path.join(work, "named.password")
    with open(named, "w") as out:
        out.write("from-file\r\nsecond line\n")
    for more, environment, expected in (
            ([], {}, None),
            ([], {"CREDENTIALS_DIRECTORY": credentials}, "from-systemd"),
            (["--password-file", named], {"CREDENTIALS_DIRECTORY": credentials}, "from-file"),
            ([], {"CREDENTIALS_DIRECTORY": work}, None)):
        given = settings.read_settings(good + more)
        settings.check_settings(given, environment)
        test.report(given.password == expected and "from-" not in repr(given),
               f"the password with {more} and {environment}: {expected}, and not shown",
               given.password)
    check_reading(test, settings.read_settings(good), library)


class Link:
    """A connection that takes what the bot writes."""

    def __init__(self):
        self.sent = []

    def send(self, line):
        self.sent.append(line)

    def backlog(self):
        return 0

    def abort(self):
        pass


def check_reading(test, given, library):
    """A bot on a connection of its own, fed lines as the server would send them: each command
    it acts on reaches its method with the parameters it needs, and not without; a fault in one
    event is one line in the log, and the next line is read."""
    import tombolix
    settings.check_settings(given, {})
    reading = bot.Bot(given, tombolix.Library(library), tls=None)
    reading.link = Link()
    called = []
    for command, (least, needs_source, method) in bot.Bot.HANDLED.items():
        # A method of the bot, or of one of its parts ("membership.on_kick").
        part, _, name = method.rpartition(".")
        setattr(operator.attrgetter(part)(reading) if part else reading, name,
                lambda message: called.append(message.command))
        source = ":nick!user@host " if needs_source else ":irc.test "
        words = [f"p{number}" for number in range(least)]
        whole = source + " ".join([command] + words)
        short = (source if least else "") + " ".join([command] + words[:-1])
        shapes = [(whole, True)] + ([(short, False)] if least or needs_source else [])
        for line, reaches in shapes:
            called.clear()
            records.records.clear()
            reading.on_received(line.encode() + b"\r\n")
            ignored = any("ignored a malformed" in text for text in records.texts())
            test.report(called == ([command] if reaches else []) and ignored != reaches,
                   f"{line!r} {'reaches' if reaches else 'does not reach'} {method}",
                   (called, records.records[-1:]))

    def fails(message):
        raise RuntimeError("boom")

    reading.answers.on_privmsg = fails
    reading.on_ping = lambda message: called.append("PING")
    called.clear()
    records.records.clear()
    reading.on_received(b":a!b@c PRIVMSG #tombolix :x\r\nPING :after\r\n")
    errors = [text for level, text in records.records if level == "ERROR"]
    test.report(len(errors) == 1 and "fault while handling a line from the server: RuntimeError: "
           "boom (bot_rules_test.py:" in errors[0] and called == ["PING"],
           "a fault in one event is one line in the log, and the next line is read",
           (errors, called))


class BotRules(unittest.TestCase):
    """Each table a test; each row is checked, whatever the rows before it gave."""

    @classmethod
    def setUpClass(cls):
        cls.library = os.path.abspath(os.environ["TOMBOLIX_LIBRARY"])
        cls.tool = os.path.abspath(os.environ["TOMBOLIX_TOOL"])
        cls.version = os.environ["TOMBOLIX_VERSION"]

    def report(self, ok, what, got=None):
        with self.subTest(what):
            self.assertTrue(ok, f"got {got!r}")

    def test_rules(self):
        check_rules(self, self.library, self.version)

    def test_login(self):
        check_login(self)

    def test_channels(self):
        check_channels(self)

    def test_watch(self):
        with tempfile.TemporaryDirectory(prefix="tombolix-bot-rules-") as work:
            check_watch(self, self.tool, work)

    def test_settings(self):
        with tempfile.TemporaryDirectory(prefix="tombolix-bot-rules-") as work:
            check_settings(self, self.library, self.tool, self.version, work)


if __name__ == "__main__":
    unittest.main(verbosity=2)
