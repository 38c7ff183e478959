# Copyright (c) 2026 Tombolix developers <developers@tombolix.invalid>
# Licensed under the MIT licence; see the file LICENSE of Tombolix.

"""Limnoria's own tests of the plugin, run by supybot-test. The library and the tool are the
installed ones, or those that TOMBOLIX_LIBRARY and TOMBOLIX_TOOL name. Expected texts are
written out by hand."""

import os
import shutil
import tempfile
import time

from supybot import conf, drivers, ircmsgs, registry
from supybot.test import ChannelPluginTestCase

PICKUP_FILE = ("[CODE]\nhello=Hello, [who].\nempty=[nothing]\nbroken=[nosuchlist]\n"
               "[who]\nMax=1\n1=world\n[nothing]\nMax=0\n")
OTHER_FILE = "[CODE]\nhello=Hello from the other file.\n"
# Eight codes, each with a list that is not there: eight findings.
FAULTY_FILE = "[CODE]\n" + "".join(f"c{n}=[none{n}]\n" for n in range(8))
USAGE = "Usage: pickup CODE [NICK]. Codes: hello, empty, broken."


class TombolixTestCase(ChannelPluginTestCase):
    plugins = ("Tombolix", "Config", "User")
    config = {
        "supybot.plugins.Tombolix.library": os.environ.get("TOMBOLIX_LIBRARY", ""),
        "supybot.plugins.Tombolix.checker": os.environ.get("TOMBOLIX_TOOL", "tombolix"),
        "supybot.plugins.Tombolix.limits.senderBurst": 100,
        "supybot.plugins.Tombolix.limits.channelBurst": 100,
    }

    def setUp(self):
        super().setUp()
        self.directory = tempfile.mkdtemp(prefix="tombolix-limnoria-")
        for name, text in (("pickup.ini", PICKUP_FILE), ("other.ini", OTHER_FILE),
                           ("faulty.ini", FAULTY_FILE)):
            with open(os.path.join(self.directory, name), "w", encoding="utf-8") as out:
                out.write(text)
        conf.supybot.plugins.Tombolix.directory.setValue(self.directory)
        self.irc.feedMsg(ircmsgs.join(self.channel, prefix="carol!~carol@example.org"))

    def tearDown(self):
        plugin = conf.supybot.plugins.Tombolix
        for value, default in ((plugin.trigger, ""), (plugin.file, "pickup.ini"),
                               (plugin.explain, True)):
            value.setValue(default)
            value.get(self.channel).setValue(default)
        plugin.limits.senderBurst.setValue(100)
        shutil.rmtree(self.directory)
        super().tearDown()

    def assertNotice(self, query, target, text, **kwargs):
        message = self.getMsg(query, **kwargs)
        self.assertIsNotNone(message, f"no answer to {query!r}")
        self.assertEqual((message.command, *message.args), ("NOTICE", target, text))

    def assertNothingMore(self, seconds=1.0):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            drivers.run()
            message = self.irc.takeMsg()
            self.assertIsNone(message, f"one answer more: {message!r}")
            time.sleep(0.1)

    def testPickup(self):
        self.assertNotice("pickup hello", self.nick, "Hello, world.")
        self.assertNotice("pickup hello carol", "carol", "Hello, world.")
        self.assertNotice("pickup HELLO CAROL", "CAROL", "Hello, world.")
        self.assertNotice("pickup #test hello carol", "carol", "Hello, world.")

    def testRefusalsTellTheAsker(self):
        # A NOTICE to whoever asked, never with a path, and nothing in the channel.
        cases = (
            ("pickup nosuch", "No pickup nosuch. Codes: hello, empty, broken."),
            ("pickup empty", "The pickup empty came out empty."),
            ("pickup hello dave", "dave is not in #test."),
            ("pickup hello #test", "Pickups go to a nickname. Usage: pickup CODE [NICK]."),
            ("pickup", USAGE),
            ("pickup help", USAGE),
            ("pickup #test", USAGE),
        )
        for query, told in cases:
            with self.subTest(query=query):
                self.assertNotice(query, self.nick, told)
        conf.supybot.plugins.Tombolix.explain.get(self.channel).setValue(False)
        self.assertNoResponse("pickup nosuch")

    def testInPrivate(self):
        # In private the channel is given, the usage says so, and the asker must be in it.
        self.assertNotice("pickup #test hello carol", "carol", "Hello, world.", private=True)
        self.assertNotice("pickup #test", self.nick, "Usage: pickup #test CODE [NICK]. Codes: "
                                                     "hello, empty, broken.", private=True)
        self.assertError("pickup hello", private=True)
        self.assertRegexp("pickup #elsewhere hello", "not in #elsewhere", private=True)
        stranger = "erin!~erin@elsewhere.example"
        self.assertNotice("pickup #test hello carol", "erin", "Error: you are not in #test",
                          private=True, frm=stranger)

    def testFileOfTheChannel(self):
        conf.supybot.plugins.Tombolix.file.get(self.channel).setValue("other.ini")
        self.assertNotice("pickup hello", self.nick, "Hello from the other file.")
        conf.supybot.plugins.Tombolix.file.get(self.channel).setValue("none.ini")
        self.assertNotice("pickup hello", self.nick,
                          "Pickups are out of order here for now; the operator can see why.")

    def testImpossibleSettingsAreRefused(self):
        cases = (
            ("config channel #test supybot.plugins.Tombolix.file x.ini other.ini",
             "file name that the library reads"),
            ("config channel #test supybot.plugins.Tombolix.file ../pickup.ini",
             "file name that the library reads"),
            ("config supybot.plugins.Tombolix.library /nonexistent/libTombolix.so",
             "a Tombolix library that loads"),
            ("config supybot.plugins.Tombolix.library libc.so.6", "a Tombolix library that loads"),
            ("config channel #test supybot.plugins.Tombolix.trigger !pick up",
             "one word, or empty"),
            ("config supybot.plugins.Tombolix.limits.senderInterval -1",
             "number of seconds, zero or more"),
            # Infinite: the wait that the asker is told could not be reckoned.
            ("config supybot.plugins.Tombolix.limits.channelInterval inf",
             "number of seconds, zero or more"),
        )
        for query, why in cases:
            with self.subTest(query=query):
                self.assertRegexp(query, why)
        plugin = conf.supybot.plugins.Tombolix
        self.assertEqual((plugin.file.get(self.channel)(), plugin.library(),
                          plugin.trigger.get(self.channel)()),
                         ("pickup.ini", os.environ.get("TOMBOLIX_LIBRARY", ""), ""))
        for value, bad in ((plugin.file, "a b"), (plugin.trigger, "a b")):
            with self.subTest(value=value._name), \
                    self.assertRaises(registry.InvalidRegistryValue):
                value.setValue(bad)
        for good in ("other.ini", "pickup.ini"):
            self.assertNotError(f"config channel #test supybot.plugins.Tombolix.file {good}")

    def testTrigger(self):
        # Off by default: the channel's messages are left alone.
        self.assertNoResponse("!pickup hello", usePrefixChar=False)
        conf.supybot.plugins.Tombolix.trigger.get(self.channel).setValue("!pickup")
        self.assertNotice("!pickup hello carol", "carol", "Hello, world.", usePrefixChar=False)
        # As people type them: irssi's nick completion leaves a space, as InspIRCd relays it.
        for typed in ("!pickup hello carol ", "  !pickup  hello   carol"):
            self.assertNotice(typed, "carol", "Hello, world.", usePrefixChar=False)
        self.assertNotice("!pickup nosuch", self.nick,
                          "No pickup nosuch. Codes: hello, empty, broken.", usePrefixChar=False)
        self.assertNotice("!pickup", self.nick,
                          "Usage: !pickup CODE [NICK]. Codes: hello, empty, broken.",
                          usePrefixChar=False)
        self.assertNotice("!pickup hello dave", self.nick, "dave is not in #test.",
                          usePrefixChar=False)

    def testTriggerThatIsAlsoTheCommand(self):
        # With "!" as the bot's prefix, "!pickup" is the command as well as the trigger: one
        # answer, not two.
        chars = conf.supybot.reply.whenAddressedBy.chars
        saved = chars()
        chars.setValue("!")
        try:
            conf.supybot.plugins.Tombolix.trigger.get(self.channel).setValue("!pickup")
            self.assertNotice("!pickup hello", self.nick, "Hello, world.")
            self.assertNothingMore()
        finally:
            chars.setValue(saved)

    def testLimits(self):
        conf.supybot.plugins.Tombolix.limits.senderBurst.setValue(2)
        conf.supybot.plugins.Tombolix.limits.senderInterval.setValue(600)
        self.assertNotice("pickup hello", self.nick, "Hello, world.")
        self.assertNotice("pickup hello carol", "carol", "Hello, world.")
        # The first request over the limit hears how long to wait, the next ones nothing.
        self.assertNotice("pickup hello", self.nick, "You ask too often: wait 600 s.")
        self.assertNoResponse("pickup hello")
        # A new nick keeps the limit of its user@host; another user@host has its own.
        self.assertNoResponse("pickup hello", frm="other!" + self.prefix.split("!", 1)[1])
        self.assertNotice("pickup hello", "carol", "Hello, world.", frm="carol!~carol@example.org")

    def replies(self, query, count):
        """The texts of the first `count` messages that answer `query`, without the nick they
        are addressed to."""
        self.feedMsg(query)
        texts: list[str] = []
        deadline = time.monotonic() + 10
        while len(texts) < count and time.monotonic() < deadline:
            drivers.run()
            message = self.irc.takeMsg()
            if message is not None:
                texts.append(message.args[1].split(": ", 1)[1])
            time.sleep(0.05)
        return texts

    def testCheck(self):
        # A finding a line, then the count.
        lines = self.replies("@tombolix check", 3)
        self.assertRegex(lines[0], r"^pickup\.ini:4:8: error: .*\[missing-list\]$")
        self.assertRegex(lines[1], r"^pickup\.ini:\d+:\d+: error: .*\[unusable-max\]$")
        self.assertEqual(lines[2], "pickup.ini: 2 findings")
        self.assertNothingMore()

    def testCheckSaysFiveFindingsAndCountsTheRest(self):
        conf.supybot.plugins.Tombolix.file.get(self.channel).setValue("faulty.ini")
        lines = self.replies("@tombolix check", 7)
        self.assertEqual([line.split(": ")[0] for line in lines[:5]],
                         [f"faulty.ini:{n}:{len('c0=') + 1}" for n in range(2, 7)])
        self.assertEqual(lines[5:], ["and 3 more", "faulty.ini: 8 findings"])
        self.assertNothingMore()

    def testCheckErrorsNameNoPath(self):
        conf.supybot.plugins.Tombolix.file.get(self.channel).setValue("none.ini")
        message = self.assertRegexp("tombolix check", "none.ini is missing from the pickup "
                                                      "directory")
        self.assertNotIn(self.directory, message.args[1])

    def testOnlyTrustedUsersChangeSettings(self):
        # The tester is the owner: an unknown user may neither change the plugin's global
        # settings nor a channel's, nor check its file. (Under test, Limnoria grants every
        # capability to all but hosts that say __no_testcap__.)
        stranger = "stranger!~s@elsewhere.__no_testcap__"
        for query in ("config supybot.plugins.Tombolix.directory /etc",
                      "config supybot.plugins.Tombolix.library /tmp/evil.so",
                      "config supybot.plugins.Tombolix.limits.senderBurst 1000",
                      "config channel #test supybot.plugins.Tombolix.file passwd",
                      "tombolix check"):
            with self.subTest(query=query):
                self.assertRegexp(query, "capability", frm=stranger)
        self.assertEqual(conf.supybot.plugins.Tombolix.directory(), self.directory)
        self.assertNotError("config supybot.plugins.Tombolix.limits.senderBurst 7")
        self.assertEqual(conf.supybot.plugins.Tombolix.limits.senderBurst(), 7)
