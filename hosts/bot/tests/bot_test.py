#!/usr/bin/env python3
"""End-to-end test of the bot on a real IRC server on loopback, ngircd or InspIRCd (which
relays what people type as they type it, trailing spaces included), plain and with TLS, with
the built library, and raw clients in its two channels that see the lines as the server relays
them. The first bot goes through a table of exchanges (what is said, which NOTICEs arrive, what
is logged) and stops cleanly; more bots show long replies, a pickup file that tries to inject
commands, a taken nick, the start-up check, TLS, reconnection and the server password. The bot's
own rules and settings are tested on their own in bot_rules_test.py, and its dealings with a
faulty server and with SASL in hostile_server_test.py. With TOMBOLIX_SLOW_WRITES=1 (CTest sets
it on InspIRCd) every bot runs under strace, each of its writes held back.

    TOMBOLIX_LIBRARY=build/linux/libTombolix.so TOMBOLIX_TOOL=build/linux/tombolix \
        [TOMBOLIX_IRC_SERVER=inspircd] [TOMBOLIX_SLOW_WRITES=1] /usr/bin/python3 bot_test.py

Needs Debian's ngircd, inspircd and openssl, and strace for slowed writes. Everything it starts
listens on 127.0.0.1 only and is stopped at the end; the whole run is bounded in time.
"""

import os
import re
import shutil
import signal
import subprocess
import sys
import time
import unittest

from bot_command import BOT_COMMAND, ROOT, bot_environment
sys.path.insert(0, os.path.join(ROOT, "hosts", "tests"))
from irc_harness import (CHANNEL, SERVERS, IrcTest, RawClient, check,  # noqa: E402
                         eventually, fitted, free_port, signal_process, slowed, start_logged,
                         stop, wait_for)


BOT = "pickbot"
SECOND = "#second"
TIME_LIMIT = 280
QUIET = 2.0
# The flood limits the bot is started with: small, so that the test is quick.
SENDER_BURST = 16
FLOOD_SETTINGS = ["--sender-burst", str(SENDER_BURST), "--sender-interval", "60",
                  "--channel-burst", "20", "--channel-interval", "0.5", "--send-interval", "0.3"]

# Templates whose replies are longer than one IRC line leaves room for.
LONG_FILE = ("[CODE]\nascii=" + "a" * 600 + "\nwide=" + "\u00e9" * 240 + "\u20ac" * 100 +
             "\nhello=Hello, world.\n")

# Every reply that examples/pickup.ini can give for "greet".
GREET = (r"^Good (morning|afternoon|evening), friend! "
         r"Fancy a (cup of tea|glass of water|mug of cocoa|flat white)\?$")
HELLO = r"^Hello, world\.$"

# A template that tries to smuggle commands in through line breaks in the pickup file.
INJECTION = (
    "[CODE]\r\ninject=first\rQUIT :injected\nPRIVMSG #tombolix :injected\r\n"
    "[CODE]\r\nnever=x\r\n"
)

# The raw clients of the exchanges, and the channels each joins: dave joins none.
CLIENTS = (("alice", (CHANNEL,)), ("carol", (CHANNEL,)), ("tester", (CHANNEL, SECOND)),
           ("erin", (SECOND,)), ("dave", ()))


def privmsg(channel, text):
    return f"PRIVMSG {channel} :{text}"


# What the example pickup file's codes are told as.
CODES = "Codes: greet, fortune, cheer, hello."
USAGE = f"^Usage: !pickup CODE \\[NICK\\]\\. {re.escape(CODES)}$"

# The exchanges with the first bot, in order: what is said, as (who, the line they send); the
# NOTICEs from the bot that then reach each client (patterns, in order; a client left out gets
# none); and what the bot's log shows (a pattern, or None). Requests are typed as people type
# them: ngircd strips the spaces after the last word, InspIRCd relays them. What the asker is told
# names no path: the patterns match the whole text.
EXCHANGES = (
    ([("alice", privmsg(CHANNEL, "!pickup hello"))], {"alice": [HELLO]},
     r"alice: '!pickup hello': answered to alice in #tombolix\n"),
    ([("alice", privmsg(CHANNEL, "!pickup greet "))], {"alice": [GREET]},
     r"alice: '!pickup greet ?': answered to alice in #tombolix\n"),
    ([("alice", privmsg(CHANNEL, "!pickup  greet  tester "))], {"tester": [GREET]},
     r"alice: '!pickup  greet  tester ?': answered to tester in #tombolix\n"),
    ([("alice", privmsg(CHANNEL, "!pickup greet carol"))], {"carol": [GREET]},
     r"alice: '!pickup greet carol': answered to carol in #tombolix\n"),
    # Both channels, each with its own members.
    ([("erin", privmsg(SECOND, "!pickup hello"))], {"erin": [HELLO]},
     r"erin: '!pickup hello': answered to erin in #second\n"),
    ([("erin", privmsg(SECOND, "!pickup hello tester"))], {"tester": [HELLO]},
     r"erin: '!pickup hello tester': answered to tester in #second\n"),
    ([("erin", privmsg(SECOND, "!pickup hello alice"))], {"erin": [r"^alice is not in #second\.$"]},
     r"erin: '!pickup hello alice': refused: alice is not in #second; told why"),
    # What gets no pickup is told to the asker alone, in short.
    ([("alice", privmsg(CHANNEL, "!pickup nosuchcode"))],
     {"alice": [f"^No pickup nosuchcode\\. {re.escape(CODES)}$"]},
     r"alice: '!pickup nosuchcode': refused: no template for the code; told why"),
    ([("alice", privmsg(CHANNEL, "!pickup"))], {"alice": [USAGE]},
     r"alice: '!pickup': refused: not of the form !pickup CODE \[NICK\]; told why"),
    ([("alice", privmsg(CHANNEL, "!pickup help "))], {"alice": [USAGE]},
     r"alice: '!pickup help ?': refused: no template for the code; told why"),
    ([("alice", privmsg(CHANNEL, "!pickup hello #tombolix"))],
     {"alice": [r"^Pickups go to a nickname\. Usage: !pickup CODE \[NICK\]\.$"]},
     r"refused: the target is not a nickname; told why"),
    ([("alice", privmsg(CHANNEL, "!pickup hello dave"))],
     {"alice": [r"^dave is not in #tombolix\.$"]}, r"refused: dave is not in #tombolix"),
    ([("alice", privmsg(CHANNEL, f"!pickup greet {BOT} "))],
     {"alice": [r"^I send no pickups to myself\.$"]},
     r"alice: '!pickup greet pickbot ?': refused: the target is the host itself; told why"),
    # A member who joins later qualifies as a target, and one who leaves no longer does.
    ([("dave", f"JOIN {CHANNEL}")], {}, None),
    ([("alice", privmsg(CHANNEL, "!pickup hello dave"))], {"dave": [HELLO]},
     r"alice: '!pickup hello dave': answered to dave in #tombolix\n"),
    ([("dave", f"PART {CHANNEL}")], {}, None),
    ([("alice", privmsg(CHANNEL, "!pickup hello dave"))],
     {"alice": [r"^dave is not in #tombolix\.$"]},
     r"(?s)answered to dave in #tombolix\n.*refused: dave is not in #tombolix"),
    # In private, a request is answered to the sender, in a channel or not, and refused for
    # anybody else, which only a channel may see asked.
    ([("dave", f"PRIVMSG {BOT} :!pickup hello")], {"dave": [HELLO]},
     r"dave: '!pickup hello': answered to dave in private"),
    ([("dave", f"PRIVMSG {BOT} :!pickup nosuchcode ")],
     {"dave": [f"^No pickup nosuchcode\\. {re.escape(CODES)}$"]},
     r"dave: '!pickup nosuchcode ?': refused: no template for the code; told why"),
    ([("dave", f"PRIVMSG {BOT} :!pickup hello carol")], {},
     r"dave: '!pickup hello carol': refused: in private, the only target is the sender"),
    ([("dave", f"PRIVMSG {BOT} :\x01VERSION\x01")], {"dave": [r"^\x01VERSION tombolix-bot "]},
     r"dave: CTCP VERSION: answered"),
    # A flood from one sender: the bot answers its burst, says once that it asks too often, and
    # answers another sender meanwhile.
    ([("carol", privmsg(CHANNEL, "!pickup hello"))] * 30 +
     [("erin", privmsg(SECOND, "!pickup greet"))],
     {"carol": [HELLO] * SENDER_BURST + [r"^You ask too often: wait 60 s\.$"], "erin": [GREET]},
     r"carol: '!pickup hello': refused: the sender asks too often"),
)


def bot_notices(lines, nick):
    """The texts of the NOTICEs from the bot to `nick` among raw `lines`."""
    marker = f" NOTICE {nick} :".encode()
    return [line.split(marker, 1)[1].decode("utf-8", "replace") for line in lines
            if line.startswith(f":{BOT}!".encode()) and marker in line]


def check_exchanges(server_name, clients, bot, bot_log):
    for said, expected, logged in EXCHANGES:
        for nick, line in said:
            clients[nick].send(line + "\r\n")
        wanted = sum(len(patterns) for patterns in expected.values())
        got = {nick: [] for nick in clients}
        # The server relays a JOIN or PART to the bot as it takes it, and its echo to the sender
        # at once: once the sender has it, what is said next reaches the bot after it.
        for nick, line in said:
            command = line.split(" ", 1)[0]
            if command in ("JOIN", "PART"):
                echo = clients[nick].lines_until(
                    lambda l: l.startswith(f":{nick}!".encode()) and f" {command} ".encode() in l,
                    10)
                got[nick] += bot_notices(echo, nick)
        # The flood's NOTICEs alone take six seconds at the bot's pace.
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline and sum(map(len, got.values())) < wanted:
            for nick, client in clients.items():
                got[nick] += bot_notices(client.lines(0.02), nick)
        # Then long enough for a NOTICE that should not come to arrive.
        for nick, client in clients.items():
            got[nick] += bot_notices(client.lines(QUIET / len(clients)), nick)
        arrived = all(
            len(got[nick]) == len(expected.get(nick, ())) and all(
                re.search(pattern, notice) for pattern, notice in zip(expected.get(nick, ()),
                                                                      got[nick]))
            for nick in clients)
        # The bot logs a request as it takes it; one that gets no NOTICE shows in nothing else.
        shown = logged is None or eventually(lambda: re.search(logged, bot_log()) is not None, 10)
        what = said[0][1] + (f" (and {len(said) - 1} more)" if len(said) > 1 else "")
        notices = ", ".join(f"{len(patterns)} to {nick}" for nick, patterns in expected.items())
        check(arrived and shown and bot.poll() is None,
              f"{server_name}: {said[0][0]}: {what!r}: {notices or 'no NOTICE'}" +
              ("" if arrived else f"; got {got}") + ("" if shown else f"; no log {logged!r}"))


class Bots:
    """The bots a test starts, each logging to a file of its own in `work`, under strace when
    their writes are `slow`."""

    def __init__(self, work, library, tool, directory, slow):
        self.work = work
        self.library = library
        self.tool = tool
        self.directory = directory
        self.slow = slow
        self.processes = []
        self.logs = []

    def start(self, port, file_name, nick, *more, config=None, environment=None):
        log_path = os.path.join(self.work, f"bot-{len(self.processes)}.log")
        self.logs.append(log_path)
        arguments = ["--nick", nick, "--library", self.library, "--dir", self.directory,
                     "--file", file_name, "--checker", self.tool, "--log-level", "debug"]
        if config is None:
            arguments += ["--server", "127.0.0.1", "--port", str(port), "--channel", CHANNEL]
        else:
            arguments += ["--config", config]
        process = start_logged(slowed(BOT_COMMAND + arguments + FLOOD_SETTINGS + list(more),
                                      self.slow), log_path,
                               env=bot_environment(**(environment or {})), start_new_session=True)
        self.processes.append(process)
        return process

    def log(self, process):
        with open(self.logs[self.processes.index(process)], encoding="utf-8",
                  errors="replace") as file:
            return file.read()

    def stop_all(self):
        for process in self.processes:
            if process.poll() is None:
                signal_process(process, signal.SIGKILL)
                process.wait()


def in_channels(port, nick, seconds=20):
    """Waits until `nick` is in both channels, as a raw client of its own sees them."""
    watcher = RawClient(port, "lookout", join=None)
    try:
        for channel in (CHANNEL, SECOND):
            wait_for(lambda: nick in watcher.members(channel), seconds, f"{nick} in {channel}")
    finally:
        watcher.close()


def exchanges_on(server_name, port, bots):
    """The first bot on a server: two channels from its configuration file, the table of
    exchanges, and a clean stop."""
    config = os.path.join(bots.work, f"bot-on-{server_name}.conf")
    with open(config, "w") as out:
        out.write(f"[bot]\nserver = 127.0.0.1\nport = {port}\n"
                  f"channel = {CHANNEL}, {SECOND}\nnick = ignored\n")
    bot = bots.start(port, "pickup.ini", BOT, config=config)
    clients = {}
    try:
        for nick, channels in CLIENTS:
            clients[nick] = RawClient(port, nick, join=None)
            for channel in channels:
                clients[nick].join(channel)
        in_channels(port, BOT)
        # The server shows the bot in a channel before the bot has read its own JOIN back.
        wait_for(lambda: re.search(r"(?s)joined #tombolix as pickbot!.*joined #second as "
                                   r"pickbot!", bots.log(bot)) is not None, 10,
                 f"{server_name}: the configuration file gives the server and both channels, "
                 "the command line the nick, and each join is logged")
        check_exchanges(server_name, clients, bot, lambda: bots.log(bot))
        if server_name == "inspircd":
            check("alice: '!pickup  greet  tester ': answered" in bots.log(bot),
                  f"{server_name} relayed the spaces as typed, and the bot answered")
        signal_process(bot, signal.SIGTERM)
        quit_seen = clients["alice"].lines_until(
            lambda line: line.startswith(f":{BOT}!".encode()) and b" QUIT " in line, 10)
        check(bot.wait(10) == 0 and quit_seen, f"{server_name}: SIGTERM: the bot says QUIT and "
              "ends with status 0")
        logged = bots.log(bot)
        check("INFO: stopping" in logged and "WARNING" not in logged.split("INFO: stopping")[1],
              f"{server_name}: and logs the stop at info level, without warnings")
    finally:
        for client in clients.values():
            client.close()


def more_bots(work, bots, port, tls_port):
    """Long replies, injection, a taken nick, the start-up check, TLS."""
    raw = RawClient(port, "rawclient")
    try:
        # Long replies arrive whole: the longest start of the text the library gave that fits
        # one relayed line, as valid UTF-8.
        start_and_wait = [bots.start(port, "long.ini", BOT + "3")]
        wait_for(lambda: BOT + "3" in raw.members(), 20, "the bot of long.ini")
        prefix = raw.prefix_of(BOT + "3")
        for code, text in (("ascii", "a" * 600), ("wide", "\u00e9" * 240 + "\u20ac" * 100)):
            raw.say(f"!pickup {code}")
            line = raw.lines_until(lambda l: b" NOTICE rawclient :" in l, 10)[-1]
            received = line.split(b" NOTICE rawclient :", 1)[1].decode("utf-8")
            check(received == fitted(prefix, "rawclient", text),
                  f"a long {code} reply arrives as the longest start that fits the relayed "
                  f"line ({len(line) + 2} bytes), as valid UTF-8")
        stop(start_and_wait[0])

        # A bot on the file that tries to inject commands through line breaks.
        injecting = bots.start(port, "inject.ini", BOT + "2")
        wait_for(lambda: BOT + "2" in raw.members(), 20, "the bot of inject.ini")
        watcher = RawClient(port, "watcher")
        raw.say("!pickup inject")
        notices = raw.answers(then=QUIET)
        seen = watcher.lines(0.5)
        watcher.close()
        check(len(notices) == 1 and notices[0].endswith(b" :first"),
              "a line break in the file ends the template")
        check(not any(b"injected" in line or b" QUIT " in line for line in seen),
              "no command was injected from the file")

        # A taken nick: the bot takes its second one.
        second = bots.start(port, "pickup.ini", BOT + "2", "--alt-nick", BOT + "4")
        wait_for(lambda: BOT + "4" in raw.members(), 20, "the bot with its second nick")
        check(True, "with its nick taken the bot joins with its second nick")
        stop(injecting)
        stop(second)

        # The pickup file is checked at start, with the tool's findings logged as warnings.
        checked = bots.start(port, "faulty.ini", BOT + "5")
        wait_for(lambda: BOT + "5" in raw.members(), 20, "the bot of faulty.ini")
        check("WARNING: pickup file" in bots.log(checked) and
              "[missing-list]" in bots.log(checked),
              "the pickup file's findings are logged at start")

        # TLS: verified against the test's own certificate, refused without it, and let through
        # without verification only when asked, with a warning.
        cert = os.path.join(work, "cert.pem")
        verified = bots.start(port, "pickup.ini", BOT + "6", "--tls", "--port", str(tls_port),
                              "--ca-file", cert)
        wait_for(lambda: BOT + "6" in raw.members(), 20, "the TLS bot")
        raw.say("!pickup hello")
        # The bot of faulty.ini answers too.
        from_verified = f":{BOT}6!".encode()
        answered = [line for line in raw.lines_until(
            lambda line: line.startswith(from_verified) and raw.is_notice(line), 15) +
            raw.lines(QUIET) if line.startswith(from_verified) and raw.is_notice(line)]
        check(len(answered) == 1, "over TLS with the certificate verified, the bot answers")
        unverified = bots.start(port, "pickup.ini", BOT + "7", "--tls", "--port", str(tls_port))
        insecure = bots.start(port, "pickup.ini", BOT + "8", "--tls", "--port", str(tls_port),
                              "--insecure")
        wait_for(lambda: BOT + "8" in raw.members(), 20, "the insecure bot")
        check("WARNING: TLS without verifying" in bots.log(insecure), "and warned of")
        wait_for(lambda: "certificate verify failed" in bots.log(unverified), 10,
                 "the refusal of an unverified certificate")
        check("joined" not in bots.log(unverified), "an unverified certificate is refused")
        for process in (unverified, insecure, verified, checked):
            stop(process)
    finally:
        raw.close()


def reconnection(work, bots, server):
    """The server goes away and comes back: the bot connects again and answers."""
    bot = bots.start(server.port, "pickup.ini", BOT)
    wait_for(lambda: "joined #tombolix" in bots.log(bot), 20, "the bot's join")
    server.stop()
    wait_for(lambda: "disconnected" in bots.log(bot), 20, "the bot's word of the lost server")
    server.start()
    frank = RawClient(server.port, "frank")
    try:
        # Past the bot's delays between attempts while the server was away (up to 30 s).
        wait_for(lambda: BOT in frank.members(), 60, "the bot back in the channel")
        frank.say("!pickup hello")
        notices = bot_notices(frank.lines_until(
            lambda line: bot_notices([line], "frank"), 10), "frank")
        check(notices == ["Hello, world."], "the bot reconnects and answers")
        signal_process(bot, signal.SIGINT)
        check(bot.wait(10) == 0, "and stops cleanly on Ctrl-C")
    finally:
        frank.close()


def check_password(work, server_kind, library, tool, directory, slow):
    """A server with a password: the bot sends it from its password file, or from the systemd
    credential, and never logs it, nor a wrong one."""
    folder = os.path.join(work, "password")
    credentials = os.path.join(folder, "credentials")
    os.makedirs(credentials)
    server = server_kind(folder, password="open sesame").start()
    bots = Bots(folder, library, tool, directory, slow)
    password_file = os.path.join(folder, "password")
    wrong_file = os.path.join(folder, "wrong")
    for path, password in ((password_file, "open sesame"),
                           (os.path.join(credentials, "password"), "open sesame"),
                           (wrong_file, "closed sesame")):
        with open(path, "w") as out:
            out.write(password + "\n")
    # (how the password is given, more arguments, more environment)
    ways = (("a password file", ["--password-file", password_file], {}),
            ("the systemd credential", [], {"CREDENTIALS_DIRECTORY": credentials}))
    try:
        for number, (way, more, environment) in enumerate(ways):
            bot = bots.start(server.port, "pickup.ini", f"{BOT}{number}", *more,
                             environment=environment)
            wait_for(lambda: "joined" in bots.log(bot), 20, f"the bot's join with {way}")
            check("sesame" not in bots.log(bot),
                  f"the bot gets in with the server password from {way}, and never logs it")
            stop(bot)
        # ngircd and InspIRCd say no with an ERROR alone, without the numeric that would end the
        # bot.
        bot = bots.start(server.port, "pickup.ini", BOT, "--password-file", wrong_file)
        wait_for(lambda: "reconnecting" in bots.log(bot), 20, "the refusal of a wrong password")
        check(re.search(r"the server ends the connection: '.*Access denied", bots.log(bot))
              and "sesame" not in bots.log(bot),
              "a wrong server password: the log says what the server said, and not the password")
    finally:
        bots.stop_all()
        server.stop()


def run(options, work):
    server_kind = SERVERS[options.server]
    directory = os.path.join(work, "bot")
    os.makedirs(directory)
    shutil.copy(os.path.join(ROOT, "examples", "pickup.ini"), directory)
    for name, text in (("inject.ini", INJECTION), ("long.ini", LONG_FILE),
                       ("faulty.ini", "[CODE]\nhello=[nosuchlist]\n")):
        with open(os.path.join(directory, name), "w", encoding="utf-8", newline="") as out:
            out.write(text)
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                    "-keyout", os.path.join(work, "key.pem"), "-out",
                    os.path.join(work, "cert.pem"), "-subj", "/CN=127.0.0.1",
                    "-addext", "subjectAltName=IP:127.0.0.1"],
                   check=True, capture_output=True)
    tls_port = free_port()
    server = server_kind(work, tls_port=tls_port).start()
    bots = Bots(work, options.library, options.tool, directory, options.slow_writes)
    try:
        exchanges_on(options.server, server.port, bots)
        more_bots(work, bots, server.port, tls_port)
        reconnection(work, bots, server)
    finally:
        bots.stop_all()
        server.stop()
    check_password(work, server_kind, options.library, options.tool, directory,
                   options.slow_writes)


class BotOnServer(IrcTest):
    time_limit = TIME_LIMIT

    def programs(self):
        return (self.options.server, "openssl", *(("strace",) if self.options.slow_writes else ()))

    def test_bot_on_server(self):
        self.in_work(lambda work: run(self.options, work))


if __name__ == "__main__":
    unittest.main(verbosity=2)
