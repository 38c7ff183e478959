#!/usr/bin/python3
"""The WeeChat script in a real WeeChat: Debian's weechat-headless with weechat-python, a
temporary home, connected to ngircd or InspIRCd on loopback, the script loaded; raw clients ask in
the channel and see the NOTICEs byte for byte, and the test gives WeeChat commands through its
FIFO pipe, as a user's own scripts do.

    TOMBOLIX_LIBRARY=build/linux/libTombolix.so TOMBOLIX_TOOL=build/linux/tombolix \\
        [TOMBOLIX_IRC_SERVER=inspircd] [TOMBOLIX_SLOW_WRITES=1] /usr/bin/python3 weechat_test.py

Everything listens on 127.0.0.1 only and is stopped at the end; the run is bounded in time.
"""

import glob
import os
import re
import signal
import subprocess
import sys
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(
    os.path.abspath(__file__)))))
sys.path.insert(0, os.path.join(ROOT, "hosts", "tests"))
from irc_harness import (CHANNEL, NICKLEN, QUIET, WIDE, IrcTest, check,  # noqa: E402
                         check_explanations, check_hostile_senders, check_requests_as_typed,
                         check_sender_limit, fitted, host_in_channel, signal_process, slowed,
                         start_logged, wait_for)
SCRIPT = os.path.join(ROOT, "hosts", "weechat", "tombolix_pickup.py")
OPTION = "plugins.var.python.tombolix_pickup"
TIME_LIMIT = 100
# The limits a sender has: room for every request of the test, then a burst for the flood.
SENDER_BURST = 30
FLOOD_BURST = 4
NICK = "wee"
LOGS = os.path.join("home", "logs")
CORE_LOG = os.path.join(LOGS, "core.weechat.weechatlog")
SERVER_LOG = os.path.join(LOGS, "irc.server.test.weechatlog")
CHANNEL_LOG = os.path.join(LOGS, f"irc.test.{CHANNEL}.weechatlog")
CHANNEL_BUFFER = f"irc.test.{CHANNEL}"
# The longest host name that WeeChat reckons with: the server's HOSTLEN, which ngircd does not
# announce (WeeChat then takes 63).
HOSTLEN = {"ngircd": 63, "inspircd": 64}
# WeeChat's colours in a log of coloured lines.
ANSI = re.compile(r"\x1b\[[0-9;]*m")


def start_weechat(work, port, options):
    library, tool, slow = options.library, options.tool, options.slow_writes
    home = os.path.join(work, "home")
    # Options are set before the script is loaded, as a user's saved ones would be, all but the
    # directory, which the script makes on load. The NOTICEs leave WeeChat's queue without its
    # pause between messages, so that the test is quick. Logs keep WeeChat's colours.
    settings = {
        "channels": f"test.{CHANNEL}", "library": library, "checker": tool,
        "sender_burst": str(SENDER_BURST), "sender_interval": "600", "channel_burst": "1000",
        "channel_interval": "0", "verbose": "on",
    }
    commands = ["/set logger.file.flush_delay 0", "/set logger.file.color_lines on"]
    commands += [f"/set {OPTION}.{name} {value}" for name, value in settings.items()]
    commands += [
        f"/python load {SCRIPT}",
        f"/server add test 127.0.0.1/{port}",
        f"/set irc.server.test.nicks {NICK}",
        f"/set irc.server.test.autojoin {CHANNEL}",
        "/set irc.server.test.anti_flood_prio_high 0",
        "/connect test",
    ]
    environment = dict(os.environ, PYTHONPATH=os.path.join(ROOT, "python"),
                       PYTHONDONTWRITEBYTECODE="1")
    return start_logged(
        slowed(["weechat-headless", "--dir", home, "--run-command", ";".join(commands)], slow),
        os.path.join(work, "weechat.out"), env=environment, start_new_session=True)


def log(work, name, coloured=False):
    """A buffer's log as text, without WeeChat's colours unless `coloured`."""
    try:
        with open(os.path.join(work, name), encoding="utf-8", errors="replace") as file:
            text = file.read()
    except FileNotFoundError:
        return ""
    return text if coloured else ANSI.sub("", text)


class WeeChat:
    """Commands to WeeChat through its FIFO pipe, each in a buffer (the core buffer unless
    given), as the user would type them there."""

    def __init__(self, work):
        self.work = work
        wait_for(lambda: glob.glob(os.path.join(work, "home", "weechat_fifo_*")), 10,
                 "WeeChat's FIFO pipe")
        self.pipe = glob.glob(os.path.join(work, "home", "weechat_fifo_*"))[0]

    def command(self, text, buffer="core.weechat"):
        with open(self.pipe, "w", encoding="utf-8") as pipe:
            pipe.write(f"{buffer} *{text}\n")

    def until(self, name, pattern, what, seconds=10, count=1):
        """Waits until the log `name` matches `pattern` `count` times; returns the log."""
        wait_for(lambda: len(re.findall(pattern, log(self.work, name))) >= count, seconds, what)
        return log(self.work, name)


def run(work, options):
    with host_in_channel(work, lambda port: start_weechat(work, port, options), NICK, 20,
                         "WeeChat in the channel", options.server) \
            as (weechat, port, alice, carol, dave, prefix):
        wee = WeeChat(work)
        made = os.path.join(work, "home", "tombolix")
        core = wee.until(CORE_LOG, "tombolix_pickup: the pickup file pickup.ini is missing from",
                         "the first check")
        check(os.path.isdir(made) and f"is missing from {made}" in core,
              "the directory is made on load, and the check says the pickup file is missing")
        wee.command(f"/set {OPTION}.directory {os.path.join(work, 'pickups')}")
        wee.command("/tombolix check")
        core = wee.until(CORE_LOG, r"checked the pickup file: \d+ findings", "the checks", count=2)
        check(core.count("[missing-list]") == 2 and "pickup.ini:5:8: error:" in core,
              "the pickup file's findings are in the core buffer, for a new directory and for "
              "/tombolix check")

        for arguments in ("", " foo", " try", " check more", " try a b c"):
            wee.command(f"/tombolix{arguments}", CHANNEL_BUFFER)
        usage = "tombolix_pickup: usage: /tombolix check | try <code> [<nick>]"
        wee.until(CHANNEL_LOG, re.escape(usage), "the usage", count=5)
        check(True, "/tombolix with no or wrong arguments prints its usage, in its buffer")

        check_requests_as_typed(alice, carol, prefix)
        check_explanations(alice, (carol, dave), prefix)
        server = wee.until(SERVER_LOG, "Notice -> alice: No pickup nosuch", "the notice shown")
        check("Notice -> alice: Hello, world." in server and "Notice -> carol: Hello, world."
              in server, "what is sent shows in the buffer as WeeChat shows a notice")
        check("/quote" not in log(work, CORE_LOG), "and not as a raw command")

        # WeeChat keeps room for the longest prefix that the server's NICKLEN, USERLEN and
        # HOSTLEN allow (USERLEN not announced by ngircd: 10), and splits what is longer into
        # NOTICEs of their own: the script sends the first piece alone; try shows it so.
        alice.say("!pickup wide")
        notices = alice.answers()
        head = f":{prefix} NOTICE alice :".encode()
        room = 510 - (1 + NICKLEN + 1 + 10 + 1 + HOSTLEN[options.server]) - \
            len(b"NOTICE alice :")
        expected = fitted(prefix, "alice", WIDE).encode()[:room].decode(errors="ignore")
        check(notices == [head + expected.encode()],
              f"a long UTF-8 reply arrives in one line, whole, cut at a character "
              f"({len(notices[0]) + 2 if notices else 0} bytes): {[n[:60] for n in notices]}")
        wee.command("/tombolix try wide alice", CHANNEL_BUFFER)
        tries = re.findall(r"tombolix_pickup: seed \d+: Notice -> alice: (.*)",
                           wee.until(CHANNEL_LOG, "Notice -> alice: ", "the tries", count=5))
        check(tries == [expected] * 5, "/tombolix try shows five NOTICEs cut as they are sent")
        wee.command("/tombolix try coloured bob", CHANNEL_BUFFER)
        coloured = re.findall(r"Notice -> .*bob.*", wee.until(
            CHANNEL_LOG, "Notice -> bob: ", "the coloured tries", count=5) and
            log(work, CHANNEL_LOG, coloured=True))
        check(len(coloured) == 5 and all(
            re.search(r"\x1b\[1mbold\x1b\[\d+m \x1b\[9?1mred\x1b\[\d+m.* end$", line) and
            "\x02" not in line and "\x03" not in line for line in coloured),
            f"and with IRC's colours as WeeChat renders them: {coloured[:1]}")
        wee.command("/tombolix try nosuch", CHANNEL_BUFFER)
        channel_log = wee.until(CHANNEL_LOG, "no template for 'nosuch'", "the try of no code")
        check("tombolix_pickup: pickup.ini has no template for 'nosuch'; its codes: hello, wide"
              in channel_log and "tombolix: tombolix" not in channel_log,
              "and says what is wrong with one prefix")

        wee.command("/input insert /tombolix try he", CHANNEL_BUFFER)
        wee.command("/input complete_next", CHANNEL_BUFFER)
        wee.command("/eval /print completed: ${buffer.input_buffer}|", CHANNEL_BUFFER)
        check("completed: /tombolix try hello |" in wee.until(CHANNEL_LOG, "completed: ",
                                                              "the completion"),
              "codes are completed after /tombolix try")
        wee.command("/input delete_line", CHANNEL_BUFFER)

        # A reset option takes its default again, and a wrong value leaves the default in force,
        # said once; answering goes on.
        wee.command(f"/unset {OPTION}.sender_burst")
        core = wee.until(CORE_LOG, "sender_burst is reset to '3', its default", "the reset")
        alice.say("!pickup hello")
        check(len(alice.answers()) == 1, "after /unset of an option, requests are answered")
        for _ in range(2):
            wee.command(f"/set {OPTION}.sender_interval 5s")
        # Infinite, the wait that the asker is told could not be reckoned.
        wee.command(f"/set {OPTION}.channel_interval inf")
        wee.command(f"/set {OPTION}.sender_burst {SENDER_BURST}")
        core = wee.until(CORE_LOG, f"Option changed: {OPTION}.sender_burst = \"{SENDER_BURST}\"",
                         "the burst")
        check(core.count("sender_interval takes a number of seconds, 0 or more, not '5s': "
                         "'5', its default, holds") == 1, "a wrong value is said once")
        check("channel_interval takes a number of seconds, 0 or more, not 'inf': '2', its "
              "default, holds" in core, "an infinite interval is refused")
        carol.say("!pickup hello")
        check(len(carol.answers()) == 1, "and requests are answered")
        wee.command(f"/set {OPTION}.sender_interval 600")

        check_hostile_senders(port)

        dave.join("#elsewhere")
        dave.say("!pickup hello", "#elsewhere")
        check(dave.notices(QUIET) == [], "requests in other channels are not answered")

        # New limits start afresh, with a burst that a flood goes beyond.
        wee.command(f"/set {OPTION}.sender_burst {FLOOD_BURST}")
        wee.until(CORE_LOG, f"Option changed: {OPTION}.sender_burst = \"{FLOOD_BURST}\"",
                  "the flood's burst")
        check_sender_limit(carol, alice, FLOOD_BURST)
        wee.command(f"/set {OPTION}.explain off")
        wee.until(CORE_LOG, f"Option changed: {OPTION}.explain = \"off\"", "explanations off")
        alice.say("!pickup nosuch")
        check(alice.notices(QUIET) == [], "with explanations off, a refusal gets nothing")
        check(weechat.poll() is None, "WeeChat is still running")
        # WeeChat saves its options as it quits on SIGTERM, the descriptions among them.
        signal_process(weechat, signal.SIGTERM)
        # Under strace each write of the saved files is held back.
        weechat.wait(30)
        with open(os.path.join(work, "home", "plugins.conf"), encoding="utf-8") as file:
            saved = file.read()
        described = saved[saved.index("[desc]"):]
        names = ("channels", "directory", "file", "trigger", "sender_burst", "sender_interval",
                 "channel_burst", "channel_interval", "explain", "library", "checker", "verbose")
        undescribed = [name for name in names
                       if f'\npython.tombolix_pickup.{name} = "' not in described]
        check(undescribed == [], f"every option has a description: {undescribed}")

    # Outside WeeChat, the script says where it runs and does nothing else.
    done = subprocess.run([sys.executable, SCRIPT], capture_output=True, text=True, check=False)
    check(done.returncode == 0 and "runs in WeeChat" in done.stdout and not done.stderr,
          f"outside WeeChat the script says where it runs: {done}")


class WeeChatScript(IrcTest):
    time_limit = TIME_LIMIT

    def programs(self):
        return (self.options.server, "weechat-headless")

    def logs(self):
        return ("weechat.out", f"{self.options.server}.log", CORE_LOG, CHANNEL_LOG, SERVER_LOG)

    def test_script_in_weechat(self):
        self.in_work(lambda work: run(work, self.options))


if __name__ == "__main__":
    unittest.main(verbosity=2)
