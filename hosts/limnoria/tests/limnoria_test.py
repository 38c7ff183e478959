#!/usr/bin/python3
"""The Limnoria plugin in a real Limnoria: Debian's limnoria started from a generated
configuration, connected to ngircd or InspIRCd on loopback, the plugin loaded; raw clients ask in
the channel and in private, with the pickup command and with the trigger, and see the NOTICEs byte
for byte.

    TOMBOLIX_LIBRARY=build/linux/libTombolix.so TOMBOLIX_TOOL=build/linux/tombolix \\
        [TOMBOLIX_IRC_SERVER=inspircd] [TOMBOLIX_SLOW_WRITES=1] /usr/bin/python3 limnoria_test.py

Everything listens on 127.0.0.1 only and is stopped at the end; the run is bounded in time.
"""

import os
import sys
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(
    os.path.abspath(__file__)))))
sys.path.insert(0, os.path.join(ROOT, "hosts", "tests"))
from irc_harness import (CHANNEL, CODES, QUIET, WIDE, IrcTest, check,  # noqa: E402
                         check_explanations, check_hostile_senders, check_requests_as_typed,
                         check_sender_limit, fitted, host_in_channel, slowed, start_logged,
                         wait_for)
TIME_LIMIT = 100
SENDER_BURST = 30
NICK = "limbot"
# A channel the bot does not join, whose own pickup file the start-up check reads too.
ELSEWHERE = "#elsewhere"

CONFIG = """supybot.nick: {nick}
supybot.ident: limbot
supybot.networks: test
supybot.networks.test.servers: 127.0.0.1:{port}
supybot.networks.test.ssl: False
supybot.networks.test.channels: {channel}
supybot.directories.conf: {work}/conf
supybot.directories.data: {work}/data
supybot.directories.data.tmp: {work}/data/tmp
supybot.directories.data.web: {work}/data/web
supybot.directories.backup: {work}/backup
supybot.directories.log: {work}/logs
supybot.directories.plugins: {plugins}
supybot.plugins: Tombolix
supybot.plugins.Tombolix: True
supybot.plugins.Tombolix.directory: {work}/pickups
supybot.plugins.Tombolix.library: {library}
supybot.plugins.Tombolix.checker: {tool}
supybot.plugins.Tombolix.trigger: !pickup
supybot.plugins.Tombolix.file.{elsewhere}: elsewhere.ini
supybot.plugins.Tombolix.limits.senderBurst: {burst}
supybot.plugins.Tombolix.limits.senderInterval: 600
supybot.plugins.Tombolix.limits.channelBurst: 1000
supybot.plugins.Tombolix.limits.channelInterval: 0
supybot.reply.whenAddressedBy.chars: @
supybot.protocols.irc.throttleTime: 0.1
supybot.drivers.poll: 0.1
supybot.log.stdout.level: INFO
supybot.log.level: INFO
"""


def start_limnoria(work, port, options):
    library, tool, slow = options.library, options.tool, options.slow_writes
    config = os.path.join(work, "limnoria.conf")
    with open(os.path.join(work, "pickups", "elsewhere.ini"), "w", encoding="utf-8") as out:
        out.write("[CODE]\nhi=[nolist]\n")
    with open(config, "w") as out:
        out.write(CONFIG.format(nick=NICK, port=port, channel=CHANNEL, work=work,
                                plugins=os.path.join(ROOT, "hosts", "limnoria"),
                                library=library, tool=tool, burst=SENDER_BURST,
                                elsewhere=ELSEWHERE))
    environment = dict(os.environ, PYTHONPATH=os.path.join(ROOT, "python"),
                       PYTHONDONTWRITEBYTECODE="1")
    # Test machines often run as root, which Limnoria refuses unless told.
    arguments = ["supybot", "--allow-root", config] if os.geteuid() == 0 else ["supybot", config]
    return start_logged(slowed(arguments, slow), os.path.join(work, "limnoria.log"),
                        env=environment, cwd=work, start_new_session=True)


def bot_log(work):
    with open(os.path.join(work, "limnoria.log"), encoding="utf-8", errors="replace") as file:
        return file.read()


def run(work, options):
    with host_in_channel(work, lambda port: start_limnoria(work, port, options), NICK, 40,
                         "Limnoria in the channel", options.server) \
            as (bot, port, alice, carol, dave, prefix):
        wait_for(lambda: bot_log(work).count("checked the pickup file") == 2, 10,
                 "the checks at start")
        log = bot_log(work)
        check("[missing-list]" in log and "elsewhere.ini:2:4: error:" in log,
              "the pickup files' findings are logged at start, a channel's own file too")

        alice.say("@pickup hello")
        notices = alice.answers()
        check(notices == [f":{prefix} NOTICE alice :Hello, world.".encode()],
              f"@pickup hello is answered to the sender, byte for byte: {notices}")

        check_requests_as_typed(alice, carol, prefix)
        check_explanations(alice, (carol, dave), prefix)

        for text in ("@pickup wide", "!pickup wide"):
            alice.say(text)
            notices = alice.answers()
            expected = f":{prefix} NOTICE alice :{fitted(prefix, 'alice', WIDE)}".encode()
            check(notices == [expected] and len(expected) + 2 >= 509,
                  f"{text}: a long UTF-8 reply arrives whole, as one line cut at a character "
                  f"({len(notices[0]) + 2 if notices else 0} bytes)")

        # The command tells the asker alone, as the trigger does, and names no path.
        for text, told in (("@pickup nosuch", f"No pickup nosuch. Codes: {CODES}."),
                           ("@pickup", f"Usage: pickup CODE [NICK]. Codes: {CODES}."),
                           ("@pickup hello dave", f"dave is not in {CHANNEL}.")):
            alice.say(text)
            lines = alice.read(alice.is_notice, 15) + alice.lines(QUIET)
            check(lines == [f":{prefix} NOTICE alice :{told}".encode()] and
                  carol.notices(0.2) == [], f"{text!r} tells alice alone {told!r}: {lines}")

        # In private, with the channel given; only a member of it may ask.
        alice.send(f"PRIVMSG {NICK} :pickup {CHANNEL} hello carol\r\n")
        check(carol.answers() == [f":{prefix} NOTICE carol :Hello, world.".encode()],
              "pickup <channel> <code> <nick> in private is answered to the nick")
        dave.send(f"PRIVMSG {NICK} :pickup {CHANNEL} hello carol\r\n")
        check(dave.answers() == [f":{prefix} NOTICE dave :Error: you are not in {CHANNEL}"
                                 .encode()] and carol.notices(QUIET) == [],
              "and refused to somebody outside the channel")

        check_hostile_senders(port)

        dave.join(ELSEWHERE)
        dave.say("!pickup hello", ELSEWHERE)
        check(dave.notices(QUIET) == [], "requests in channels the bot is not in get nothing")

        check_sender_limit(carol, alice, SENDER_BURST, trigger="@pickup")
        check(bot.poll() is None, "Limnoria is still running")


class LimnoriaPlugin(IrcTest):
    time_limit = TIME_LIMIT

    def programs(self):
        return (self.options.server, "supybot")

    def test_plugin_in_limnoria(self):
        self.in_work(lambda work: run(work, self.options))


if __name__ == "__main__":
    unittest.main(verbosity=2)
