#!/usr/bin/python3
"""The tombolix package against the built library and tool: the binding, the request, the reply
fitted to a relayed line, the flood limits, the pickup file's check, and a channel line answered.

    TOMBOLIX_LIBRARY=build/linux/libTombolix.so TOMBOLIX_TOOL=build/linux/tombolix \\
        /usr/bin/python3 python/tests/package_test.py
"""

import os
import sys
import tempfile
import threading
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import tombolix  # noqa: E402

LIBRARY = os.path.abspath(os.environ["TOMBOLIX_LIBRARY"])
TOOL = os.path.abspath(os.environ["TOMBOLIX_TOOL"])

PICKUP = "[CODE]\nhi=caf\u00e9 [l]\nempty=[none]\nlong=" + "\u00e9" * 300 + \
    "\n[l]\nMax=1\n1=\u20ac\n[none]\nMax=0\n"


class Directory:
    """A temporary folder holding the given files (name: bytes or text)."""

    def __init__(self, files):
        self.temporary = tempfile.TemporaryDirectory()
        self.path = self.temporary.name
        for name, contents in files.items():
            mode = "wb" if isinstance(contents, bytes) else "w"
            with open(os.path.join(self.path, name), mode,
                      **({} if isinstance(contents, bytes) else {"encoding": "utf-8"})) as out:
                out.write(contents)

    def __enter__(self):
        return self.path

    def __exit__(self, *_):
        self.temporary.cleanup()


class Binding(unittest.TestCase):
    library = tombolix.Library(LIBRARY)

    def test_replies(self):
        cases = (
            ("bot alice p.ini hi", "NOTICE alice caf\u00e9 \u20ac"),
            ("bot alice p.ini HI=anything more words", "NOTICE alice caf\u00e9 \u20ac"),
            ("bot alice p.ini nosuch", None),
            ("bot alice p.ini empty", "NOTICE alice "),
            ("bot alice", None),
            ("bot alice none.ini hi", None),
            ("bot alice ../p.ini hi", None),
            ("bot alice bad.ini hi", "NOTICE alice \ufffd\ufffd"),
        )
        with Directory({"p.ini": PICKUP, "bad.ini": b"[CODE]\nhi=\xff\xfe\n"}) as directory:
            for request, expected in cases:
                with self.subTest(request=request):
                    self.assertEqual(self.library.pickup(request, directory), expected)

    def test_directory_is_left_as_it_was(self):
        before = os.getcwd()
        with Directory({"p.ini": PICKUP}) as directory:
            self.library.pickup("bot alice p.ini hi", directory)
            self.assertEqual(os.getcwd(), before)
            with self.assertRaises(OSError):
                self.library.pickup("bot alice p.ini hi", os.path.join(directory, "none"))
            self.assertEqual(os.getcwd(), before)

    def test_threads_each_read_their_own_directory(self):
        wrong = []
        with Directory({"p.ini": "[CODE]\nc=one\n"}) as one, \
                Directory({"p.ini": "[CODE]\nc=two\n"}) as two:
            def ask(directory, expected):
                for _ in range(300):
                    reply = self.library.pickup("bot a p.ini c", directory)
                    if reply != expected:
                        wrong.append(reply)
            threads = [threading.Thread(target=ask, args=(one, "NOTICE a one")),
                       threading.Thread(target=ask, args=(two, "NOTICE a two"))]
            for thread in threads:
                thread.start()
            for thread in threads:
                thread.join()
        self.assertEqual(wrong, [])

    def test_refusals(self):
        with self.assertRaises(ValueError):
            self.library.pickup("bot alice p.ini hi\x00 more")
        for path in ("/nonexistent/libTombolix.so.0", "libc.so.6"):
            with self.subTest(path=path), self.assertRaises(OSError):
                tombolix.Library(path)

    def test_default_is_the_soname(self):
        # Found by the dynamic loader, here through LD_LIBRARY_PATH as the test sets it.
        library = tombolix.Library()
        self.assertEqual(library.path, "libTombolix.so.0")
        with Directory({"p.ini": PICKUP}) as directory:
            self.assertEqual(library.pickup("bot alice p.ini hi", directory),
                             "NOTICE alice caf\u00e9 \u20ac")


class Requests(unittest.TestCase):
    def test_table(self):
        refused = tombolix.Refused
        cases = (
            ("!pickup hello", "!pickup", ("hello", "alice")),
            ("!pickup hello carol", "!pickup", ("hello", "carol")),
            ("!pickup hello c[a]rol", "!pickup", ("hello", "c[a]rol")),
            ("!pick hello", "!pick", ("hello", "alice")),
            ("hello !pickup x", "!pickup", None),
            ("!pickuphello", "!pickup", None),
            ("!pick hello", "!pickup", None),
            ("", "!pickup", None),
            ("!pickup", "!pickup", refused),
            ("!pickup ", "!pickup", refused),
            ("!pickup a b c", "!pickup", refused),
            ("!pickup  hello", "!pickup", refused),
            ("!pickup hello #chan", "!pickup", refused),
            ("!pickup hello 9lives", "!pickup", refused),
            ("!pickup hello al\rQUIT", "!pickup", refused),
            ("!pickup hello al\nQUIT", "!pickup", refused),
            ("!pickup hello al\x00", "!pickup", refused),
            ("!pickup he\tllo", "!pickup", refused),
            ("!pickup he\rllo", "!pickup", refused),
        )
        for text, trigger, expected in cases:
            with self.subTest(text=text, trigger=trigger):
                if expected is refused:
                    with self.assertRaises(refused):
                        tombolix.parse_request(text, "alice", trigger)
                else:
                    got = tombolix.parse_request(text, "alice", trigger)
                    self.assertEqual(got, expected and tombolix.Request(*expected))

    def test_targets(self):
        members = {"carol", "d{a}ve"}
        cases = (
            ("alice", None),
            ("ALICE", None),
            ("carol", None),
            ("d[A]ve", None),
            ("erin", "erin is not in #c"),
        )
        for target, expected in cases:
            with self.subTest(target=target):
                self.assertEqual(tombolix.target_refusal(
                    target, "alice", lambda nick: tombolix.irc_lower(nick) in members, "#c"),
                    expected)


class Fitting(unittest.TestCase):
    PREFIX = "pickbot!~pickbot@127.0.0.1"

    def relayed(self, text, target="alice", prefix=PREFIX):
        return f":{prefix} NOTICE {target} :{text}\r\n".encode()

    def test_table(self):
        # Room for the text: 512 - len(":" PREFIX " NOTICE alice :" CR LF) = 512 - 44 = 468.
        room = 468
        cases = (
            ("NOTICE alice hello", "hello"),
            ("NOTICE alice a\r\nQUIT :x\x00", "aQUIT :x"),
            ("NOTICE bob text", None),
            ("NOTICE alice ", None),
            ("NOTICE alice \r\n", None),
            (None, None),
            ("NOTICE alice " + "a" * 1000, "a" * room),
            ("NOTICE alice " + "a" * room, "a" * room),
            # Two-byte characters: 234 of them fill the room exactly; three-byte ones leave 0.
            ("NOTICE alice " + "\u00e9" * 300, "\u00e9" * 234),
            ("NOTICE alice " + "\u20ac" * 300, "\u20ac" * 156),
            ("NOTICE alice b" + "\u20ac" * 300, "b" + "\u20ac" * 155),
            ("NOTICE alice " + "\U0001f600" * 200, "\U0001f600" * 117),
        )
        for reply, expected in cases:
            with self.subTest(reply=reply and reply[:30]):
                self.assertEqual(tombolix.fit_notice(reply, "alice", len(self.PREFIX)), expected)

    def test_every_length_fits_at_a_boundary(self):
        # Each mix of widths and lengths: the relayed line fits, is valid UTF-8, keeps a prefix of
        # the text, and wastes less than one character of room.
        for width, character in ((1, "a"), (2, "\u00e9"), (3, "\u20ac"), (4, "\U0001f600")):
            for lead in range(4):
                for count in (100, 500, 2000):
                    text = "x" * lead + character * count
                    fitted = tombolix.fit_notice("NOTICE alice " + text, "alice",
                                                 len(self.PREFIX))
                    line = self.relayed(fitted)
                    with self.subTest(width=width, lead=lead, count=count):
                        self.assertTrue(text.startswith(fitted))
                        self.assertLessEqual(len(line), 512)
                        if fitted != text:
                            self.assertGreater(len(line), 512 - width)

    def test_prefix_length(self):
        self.assertEqual(tombolix.prefix_length("pickbot", self.PREFIX), 26)
        self.assertEqual(tombolix.prefix_length("pickbot"), 7 + 1 + 11 + 1 + 63)
        self.assertEqual(tombolix.prefix_length("p\u00e9", "p\u00e9!u@h"), 7)

    def test_no_room_gives_nothing(self):
        self.assertIsNone(tombolix.fit_notice("NOTICE alice hello", "alice", 500))


class Limits(unittest.TestCase):
    def test_bucket_table(self):
        # (burst, interval, [(time, expected take)])
        cases = (
            (2, 5, [(0, True), (0, True), (0, False), (4.9, False), (5, True), (5, False)]),
            (1, 0, [(0, True), (0, True), (0, True)]),
            (3, 1, [(0, True), (0, True), (0, True), (0, False), (100, True), (100, True),
                    (100, True), (100, False)]),
            (2, 2, [(0, True), (0, True), (1, False), (2, True), (3, False), (4, True)]),
        )
        for burst, interval, steps in cases:
            clock = [0.0]
            bucket = tombolix.TokenBucket(burst, interval, clock=lambda: clock[0])
            got = []
            for when, _ in steps:
                clock[0] = when
                got.append(bucket.take())
            with self.subTest(burst=burst, interval=interval):
                self.assertEqual(got, [expected for _, expected in steps])

    def test_senders_by_user_and_host(self):
        clock = [0.0]
        limits = tombolix.FloodLimits(sender_burst=2, sender_interval=60, channel_burst=100,
                                      channel_interval=0, clock=lambda: clock[0])
        steps = (
            ("alice", "~a", "host.example", "#c", None),
            ("Alice2", "~a", "HOST.example", "#c", None),
            # The same user and host, whatever the nick: the limit holds.
            ("bob", "~a", "host.example", "#c", "the sender asks too often"),
            ("alice", "~a", "host.example", "#other", "the sender asks too often"),
            ("alice", "~b", "host.example", "#c", None),
            ("alice", "~a", "elsewhere.example", "#c", None),
            # Without user@host, the nick as IRC folds it.
            ("N[1]", None, None, "#c", None),
            ("n{1}", None, "", "#c", None),
            ("N{1}", "", "x", "#c", "the sender asks too often"),
        )
        for nick, user, host, channel, expected in steps:
            with self.subTest(nick=nick, user=user, host=host):
                self.assertEqual(limits.refusal(tombolix.sender_key(nick, user, host), channel),
                                 expected)

    def test_channels_apart(self):
        limits = tombolix.FloodLimits(sender_burst=100, sender_interval=0, channel_burst=1,
                                      channel_interval=60)
        self.assertEqual([limits.refusal(f"u{n}@h", channel) for n, channel in
                          enumerate(("#a", "#A", "#b", "#b"))],
                         [None, "the channel asks too often", None, "the channel asks too often"])

    def test_many_senders_are_forgotten_full_ones_first(self):
        clock = [0.0]
        limits = tombolix.FloodLimits(sender_burst=1, sender_interval=10, channel_burst=1,
                                      channel_interval=0, clock=lambda: clock[0])
        for number in range(5000):
            limits.refusal(f"u{number}@h", "#c")
        self.assertLessEqual(len(limits.senders), 1000)
        # At 12 s the others have their token back, and are forgotten; the late sender waits
        # until 15 s, and is remembered.
        clock[0] = 5.0
        limits.refusal("late@h", "#c")
        clock[0] = 12.0
        for number in range(10):
            limits.refusal(f"v{number}@h", "#c")
        self.assertEqual(limits.refusal("late@h", "#c"), "the sender asks too often")
        self.assertLess(len(limits.senders), 20)

    def test_bad_settings(self):
        for settings in ({"sender_burst": 0}, {"channel_burst": 0}, {"sender_interval": -1},
                         {"channel_interval": -0.5}):
            with self.subTest(settings=settings), self.assertRaises(ValueError):
                tombolix.FloodLimits(**settings)


class Check(unittest.TestCase):
    def test_findings(self):
        with Directory({"faulty.ini": "[CODE]\nhello=[nosuchlist]\n",
                        "good.ini": "[CODE]\nhi=x\n"}) \
                as directory:
            findings = tombolix.check_pickup_file(os.path.join(directory, "faulty.ini"), TOOL)
            self.assertEqual([(f.line, f.column, f.severity, f.kind) for f in findings],
                             [(2, 7, "error", "missing-list")])
            self.assertTrue(str(findings[0]).startswith(
                os.path.join(directory, "faulty.ini") + ":2:7: error: "))
            self.assertTrue(str(findings[0]).endswith(" [missing-list]"))
            self.assertEqual(tombolix.check_pickup_file(os.path.join(directory, "good.ini"),
                                                        TOOL), [])
            for path, checker in ((directory, TOOL), (os.path.join(directory, "none.ini"), TOOL),
                                  (os.path.join(directory, "good.ini"), "/nonexistent/tool")):
                with self.subTest(path=path, checker=checker), self.assertRaises(OSError):
                    tombolix.check_pickup_file(path, checker)

    def test_parse_skips_what_is_no_finding(self):
        output = (b'{"file": "f", "line": 1, "column": 2, "severity": "warning", "kind": "k", '
                  b'"message": "m"}\nnot json\n{"file": "f"}\n[1]\n')
        self.assertEqual(tombolix.parse_findings(output),
                         [tombolix.Finding("f", 1, 2, "warning", "k", "m")])

    def test_pickup_file_path(self):
        with Directory({"p.ini": PICKUP}) as directory:
            os.mkdir(os.path.join(directory, "sub"))
            self.assertEqual(tombolix.pickup_file_path(directory, "p.ini"),
                             os.path.join(directory, "p.ini"))
            cases = (
                (os.path.join(directory, "none"), "p.ini", "does not exist"),
                (directory, "none.ini", "the pickup file none.ini is missing from "),
                (directory, "sub", "the pickup file sub in .* is not a regular file"),
                (directory, "two words.ini", "not one word"),
                (directory, "../p.ini", "not one word"),
                (directory, "sub\\..\\..\\p.ini", "not one word"),
                (directory, "/etc/passwd", "not one word"),
                (directory, "c:p.ini", "not one word"),
            )
            for where, name, why in cases:
                with self.subTest(name=name), self.assertRaisesRegex(ValueError, why):
                    tombolix.pickup_file_path(where, name)


class Answer(unittest.TestCase):
    def test_table(self):
        library = tombolix.Library(LIBRARY)
        members = {"carol"}
        prefix = "bot!~bot@127.0.0.1"
        cases = (
            ("!pickup hi", ("alice", "caf\u00e9 \u20ac", None, False)),
            ("!pickup hi carol", ("carol", "caf\u00e9 \u20ac", None, False)),
            ("!pickup hi dave", ("dave", None, "dave is not in #c", False)),
            ("!pickup nosuch", ("alice", None, "no template for the code", False)),
            ("!pickup empty", ("alice", None, "the reply is empty", False)),
            ("!pickup hi #c", (None, None, "the target is not a nickname", False)),
            ("!pickup long", ("alice", "\u00e9" * 238, None, False)),
            ("hi there", None),
            # The sender's burst of 5 is spent by now.
            ("!pickup hi", ("alice", None, "the sender asks too often", False)),
        )
        files = (
            ("p.ini other.ini", "the pickup file's name 'p.ini other.ini' is not one word"),
            ("none.ini", "the pickup file none.ini is missing from "),
        )
        limits = tombolix.FloodLimits(sender_burst=5, sender_interval=600)
        with Directory({"p.ini": PICKUP}) as directory:
            for text, expected in cases:
                line = tombolix.Line("bot", prefix, "alice", "~alice", "127.0.0.1", "#c", text)
                with self.subTest(text=text):
                    outcome = tombolix.answer(
                        library, line, directory=directory, file="p.ini", limits=limits,
                        is_member=lambda nick: nick in members)
                    self.assertEqual(outcome, expected and tombolix.Outcome(*expected))
            line = tombolix.Line("bot", prefix, "erin", "~erin", "127.0.0.1", "#c", "!pickup hi")
            for file, why in files:
                with self.subTest(file=file):
                    outcome = tombolix.answer(library, line, directory=directory, file=file,
                                              limits=tombolix.FloodLimits(),
                                              is_member=lambda nick: False)
                    self.assertIn(why, outcome.refusal)
                    self.assertTrue(outcome.fault)


class Version(unittest.TestCase):
    def test_version_is_the_project_version(self):
        self.assertEqual(tombolix.__version__, os.environ["TOMBOLIX_VERSION"])


if __name__ == "__main__":
    unittest.main(verbosity=2)
