#!/usr/bin/env python3
"""End-to-end test of examples/irc/pickup_bot.py: a real ngircd on loopback, the bot with the
built library, and test clients in its channel.

    /usr/bin/python3 bot_test.py --library build/linux/libTombolix.so

Needs Debian's ngircd and python3-irc. Everything it starts listens on 127.0.0.1 only and is
stopped at the end; the whole run is bounded in time.
"""

import argparse
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

import irc.client

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "examples", "irc"))
import pickup_bot  # noqa: E402

CHANNEL = "#tombolix"
BOT = "pickbot"
TIME_LIMIT = 150
QUIET = 2.0

# Every reply that examples/pickup.ini can give for "greet".
GREET = re.compile(
    r"^Good (morning|afternoon|evening), friend! "
    r"Fancy a (cup of tea|glass of water|mug of cocoa|flat white)\?$"
)

# A template that tries to smuggle commands in through line breaks in the pickup file.
INJECTION = (
    "[CODE]\r\ninject=first\rQUIT :injected\nPRIVMSG #tombolix :injected\r\n"
    "[CODE]\r\nnever=x\r\n"
)

SERVER_CONFIG = """[Global]
Name = irc.tombolix.test
Info = Tombolix test server
Listen = 127.0.0.1
Ports = {port}
MotdPhrase = Tombolix test server
PidFile = {directory}/ngircd.pid
[Limits]
MaxNickLength = 30
MaxConnectionsIP = 0
PingTimeout = 300
[Options]
PAM = no
Ident = no
DNS = no
"""


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)
    print(f"ok: {message}", flush=True)


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def wait_for_port(port, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        try:
            socket.create_connection(("127.0.0.1", port), timeout=0.5).close()
            return True
        except OSError:
            time.sleep(0.1)
    return False


class Server:
    def __init__(self, directory, port):
        self.directory = directory
        self.port = port
        self.config = os.path.join(directory, "ngircd.conf")
        with open(self.config, "w") as out:
            out.write(SERVER_CONFIG.format(port=port, directory=directory))
        self.process = None

    def start(self):
        self.process = subprocess.Popen(
            ["ngircd", "--nodaemon", "--passive", "--config", self.config],
            stdin=subprocess.DEVNULL,
            stdout=open(os.path.join(self.directory, "ngircd.log"), "a"),
            stderr=subprocess.STDOUT,
        )
        if not wait_for_port(self.port, 10):
            raise Failure("ngircd did not start listening")

    def stop(self):
        if self.process and self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


class Client:
    """A test user in the channel, recording what reaches it."""

    def __init__(self, port, nick):
        self.nick = nick
        self.reactor = irc.client.IRC()
        self.connection = self.reactor.server()
        self.events = []
        self.connection.add_global_handler("all_events", lambda c, e: self.events.append(e), -20)
        self.connection.connect("127.0.0.1", port, nick)
        self.wait(lambda: self.seen("welcome"), 10, "welcome")
        self.connection.join(CHANNEL)
        self.wait(lambda: self.seen("join", nick), 10, "joining the channel")

    def seen(self, kind, nick=None):
        return any(
            e.type == kind and (nick is None or irc.client.NickMask(e.source).nick == nick)
            for e in self.events
        )

    def wait(self, condition, seconds, what):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if condition():
                return
            self.reactor.process_once(0.1)
        raise Failure(f"{self.nick}: timed out waiting for {what}")

    def pump(self, seconds):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            self.reactor.process_once(0.05)

    def notices_from_bot(self):
        return [
            e.arguments[0]
            for e in self.events
            if e.type in ("privnotice", "pubnotice")
            and irc.client.NickMask(e.source).nick.startswith(BOT)
        ]

    def wait_for_bot_in_channel(self, seconds):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            self.events.clear()
            self.connection.names([CHANNEL])
            self.pump(0.5)
            for e in self.events:
                if e.type == "namreply" and BOT in e.arguments[-1].replace("@", "").split():
                    return
        raise Failure(f"{BOT} did not join {CHANNEL}")

    def say(self, target, text):
        self.events.clear()
        self.connection.privmsg(target, text)

    def close(self):
        try:
            self.connection.disconnect("done")
        except Exception:
            pass


def check_bot_functions():
    check(pickup_bot.parse_command("!pickup hello", "alice") == ("hello", "alice"),
          "a code alone addresses the sender")
    check(pickup_bot.parse_command("!pickup hello carol", "alice") == ("hello", "carol"),
          "a nick after the code is the target")
    for text in ("!pickup", "!pickup a b c", "!pickup hello #chan", "!pickup hello al\rQUIT",
                 "!pickup hello al\nQUIT", "!pickup hello al\x00", "!pickup he\rllo", "hello"):
        check(pickup_bot.parse_command(text, "alice") is None, f"refused: {text!r}")
    check(pickup_bot.notice_text("NOTICE alice a\r\nQUIT :x\x00", "alice") == "aQUIT :x",
          "CR, LF and NUL never reach the server")
    check(pickup_bot.notice_text("NOTICE bob text", "alice") is None,
          "a reply for another target is not sent")
    long_text = pickup_bot.notice_text("NOTICE alice " + "\u00e9" * 4000, "alice")
    check(len(f"NOTICE alice :{long_text}\r\n".encode()) <= 512 and long_text == "\u00e9" * len(long_text),
          "a long reply is cut to one IRC line at a character's boundary")


def run(library, work):
    check_bot_functions()

    bot_directory = os.path.join(work, "bot")
    os.makedirs(bot_directory)
    shutil.copy(os.path.join(ROOT, "examples", "pickup.ini"), bot_directory)
    with open(os.path.join(bot_directory, "inject.ini"), "w", newline="") as out:
        out.write(INJECTION)

    port = free_port()
    server = Server(work, port)
    server.start()
    bot_log = open(os.path.join(work, "bot.log"), "w")
    bots = []
    clients = []

    def start_bot(file_name, nick):
        bot = subprocess.Popen(
            ["/usr/bin/python3", os.path.join(ROOT, "examples", "irc", "pickup_bot.py"),
             "--server", "127.0.0.1", "--port", str(port), "--nick", nick,
             "--channel", CHANNEL, "--library", library, "--dir", bot_directory,
             "--file", file_name],
            stdin=subprocess.DEVNULL, stdout=bot_log, stderr=bot_log)
        bots.append(bot)
        return bot

    try:
        bot = start_bot("pickup.ini", BOT)
        alice = Client(port, "alice")
        carol = Client(port, "carol")
        clients += [alice, carol]
        alice.wait_for_bot_in_channel(20)

        alice.say(CHANNEL, "!pickup hello")
        alice.wait(lambda: alice.notices_from_bot(), 10, "the reply to !pickup hello")
        check(alice.notices_from_bot() == ["Hello, world."], "!pickup hello answers the sender")

        carol.events.clear()
        alice.say(CHANNEL, "!pickup greet carol")
        carol.wait(lambda: carol.notices_from_bot(), 10, "the reply to !pickup greet carol")
        alice.pump(QUIET)
        check(len(carol.notices_from_bot()) == 1 and GREET.match(carol.notices_from_bot()[0]),
              f"!pickup greet carol answers carol: {carol.notices_from_bot()}")
        check(alice.notices_from_bot() == [], "and not the sender")

        for text, what in (("!pickup nosuchcode", "a code without a template"),
                           ("!pickup hello #tombolix", "a channel as the target")):
            alice.say(CHANNEL, text)
            carol.events.clear()
            alice.pump(QUIET)
            carol.pump(0.2)
            check(alice.notices_from_bot() == [] and carol.notices_from_bot() == [],
                  f"no message for {what}")

        alice.say(BOT, "!pickup hello")
        alice.pump(QUIET)
        check(alice.notices_from_bot() == [], "requests outside the channel are ignored")

        # A second bot on the file that tries to inject commands through line breaks.
        start_bot("inject.ini", BOT + "2")
        carol.events.clear()
        deadline = time.monotonic() + 20
        while not carol.seen("join", BOT + "2"):
            if time.monotonic() > deadline:
                raise Failure("the second bot did not join")
            carol.pump(0.2)
        alice.say(CHANNEL, "!pickup inject")
        alice.wait(lambda: len(alice.notices_from_bot()) >= 1, 10, "the reply to !pickup inject")
        alice.pump(QUIET)
        carol.pump(0.2)
        check(alice.notices_from_bot() == ["first"], "a line break in the file ends the template")
        check(not carol.seen("quit", BOT + "2") and not any(
            e.type == "pubmsg" and "injected" in e.arguments[0] for e in carol.events),
              "no command was injected from the file")

        # The server goes away and comes back: the bot reconnects and answers again.
        for client in clients:
            client.close()
        clients.clear()
        server.stop()
        time.sleep(1)
        server.start()
        alice = Client(port, "alice")
        clients.append(alice)
        alice.wait_for_bot_in_channel(40)
        alice.say(CHANNEL, "!pickup hello")
        alice.wait(lambda: alice.notices_from_bot(), 10, "the reply after reconnecting")
        check(alice.notices_from_bot() == ["Hello, world."], "the bot reconnects and answers")

        alice.events.clear()
        bot.send_signal(signal.SIGINT)
        check(bot.wait(10) == 0, "the bot stops cleanly on Ctrl-C")
        alice.wait(lambda: alice.seen("quit", BOT), 10, "the bot's QUIT")
        check(True, "the bot says QUIT before it goes")
    finally:
        for client in clients:
            client.close()
        for process in bots:
            if process.poll() is None:
                process.kill()
                process.wait()
        server.stop()
        bot_log.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--library", required=True)
    options = parser.parse_args()
    if shutil.which("ngircd") is None:
        print("ngircd is not installed (apt-get install ngircd)", file=sys.stderr)
        return 1
    signal.signal(signal.SIGALRM, lambda *_: sys.exit("time limit reached"))
    signal.alarm(TIME_LIMIT)
    work = tempfile.mkdtemp(prefix="tombolix-irc-")
    try:
        run(os.path.abspath(options.library), work)
    except Failure as failure:
        print(f"FAILED: {failure}", file=sys.stderr)
        for log in ("bot.log", "ngircd.log"):
            path = os.path.join(work, log)
            if os.path.exists(path):
                print(f"--- {log}", file=sys.stderr)
                print(open(path).read()[-3000:], file=sys.stderr)
        return 1
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("irc bot test passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
