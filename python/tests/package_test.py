#!/usr/bin/python3
"""The tombolix package against the built library and tool: the binding, the request, the reply
fitted to a relayed line, the flood limits, the pickup file's check, a channel line answered, and
the manual's records built as it writes them. Expectations are written by hand.

    TOMBOLIX_LIBRARY=build/linux/libTombolix.so TOMBOLIX_TOOL=build/linux/tombolix \\
        /usr/bin/python3 python/tests/package_test.py
"""

import dataclasses
import math
import os
import pathlib
import re
import subprocess
import sys
import tempfile
import threading
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, ".."))
import tombolix  # noqa: E402
from tombolix import PickupOutcome, Refusal  # noqa: E402

LIBRARY = os.path.abspath(os.environ["TOMBOLIX_LIBRARY"])
TOOL = os.path.abspath(os.environ["TOMBOLIX_TOOL"])
MANUAL = os.path.join(HERE, "..", "..", "doc", "tombolix-python.7.scd")

PICKUP = "[CODE]\nhi=caf\u00e9 [l]\nempty=[none]\nlong=" + "\u00e9" * 300 + \
    "\n=the empty code\n[l]\nMax=1\n1=\u20ac\n[none]\nMax=0\n"


class Directory:
    """A temporary folder holding the given files (name: bytes or text)."""

    def __init__(self, files):
        self.temporary = tempfile.TemporaryDirectory()
        self.path = self.temporary.name
        for name, contents in files.items():
            path = os.path.join(self.path, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            mode = "wb" if isinstance(contents, bytes) else "w"
            with open(path, mode,
                      **({} if isinstance(contents, bytes) else {"encoding": "utf-8"})) as out:
                out.write(contents)

    def __enter__(self):
        return self.path

    def __exit__(self, *_):
        self.temporary.cleanup()


def answer(outcome, line=None, text=None):
    return tombolix.Answer(outcome=outcome, line=line, text=text)


class Binding(unittest.TestCase):
    library = tombolix.Library(LIBRARY)

    def test_answers(self):
        cases = (
            ("bot alice p.ini hi", answer(PickupOutcome.ANSWERED, "NOTICE alice caf\u00e9 \u20ac",
                                          "caf\u00e9 \u20ac")),
            ("  bot  alice p.ini HI=anything more words ",
             answer(PickupOutcome.ANSWERED, "NOTICE alice caf\u00e9 \u20ac", "caf\u00e9 \u20ac")),
            ("bot alice p.ini =x", answer(PickupOutcome.ANSWERED, "NOTICE alice the empty code",
                                          "the empty code")),
            ("bot alice lists/p.ini hi", answer(PickupOutcome.ANSWERED,
                                                "NOTICE alice caf\u00e9 \u20ac",
                                                "caf\u00e9 \u20ac")),
            ("bot alice p.ini empty", answer(PickupOutcome.EMPTY_REPLY, "NOTICE alice ", "")),
            ("bot alice p.ini nosuch", answer(PickupOutcome.NO_TEMPLATE)),
            ("bot alice", answer(PickupOutcome.TOO_FEW_WORDS)),
            ("bot alice none.ini hi", answer(PickupOutcome.NO_FILE)),
            ("bot alice sub hi", answer(PickupOutcome.NO_FILE)),
            ("bot alice ../p.ini hi", answer(PickupOutcome.NAME_REFUSED)),
            ("bot alice \\p.ini hi", answer(PickupOutcome.NAME_REFUSED)),
            ("bot alice bad.ini hi", answer(PickupOutcome.ANSWERED, "NOTICE alice \ufffd\ufffd",
                                            "\ufffd\ufffd")),
        )
        with Directory({"p.ini": PICKUP, "lists/p.ini": PICKUP,
                        "bad.ini": b"[CODE]\nhi=\xff\xfe\n"}) as directory:
            os.mkdir(os.path.join(directory, "sub"))
            descriptor = os.open(directory, os.O_RDONLY | os.O_DIRECTORY)
            try:
                for given in (directory, pathlib.Path(directory), descriptor):
                    for request, expected in cases:
                        with self.subTest(request=request, directory=type(given).__name__):
                            self.assertEqual(self.library.ask(request, given), expected)
                            self.assertEqual(self.library.pickup(request, given), expected.line)
                            if expected.line is not None:
                                self.assertEqual(self.library.reply_text(expected.line),
                                                 expected.text)
            finally:
                os.close(descriptor)

    def test_the_current_directory(self):
        # A program of its own, so that this one never changes its directory.
        with Directory({"p.ini": "[CODE]\nk=from here\n"}) as directory:
            done = subprocess.run(
                [sys.executable, "-c", "import sys, tombolix; print(tombolix.Library(sys.argv[1])"
                 ".ask('bot a p.ini k'))", LIBRARY], cwd=directory, capture_output=True,
                text=True, check=False, env={**os.environ, "PYTHONPATH": os.path.join(HERE, "..")})
        self.assertEqual(done.stdout.strip(), repr(answer(
            PickupOutcome.ANSWERED, "NOTICE a from here", "from here")), done.stderr)

    def test_faults_and_bad_arguments(self):
        with Directory({"p.ini": PICKUP}) as directory:
            for request, given, error in (
                    ("bot alice p.ini hi\x00 more", directory, ValueError),
                    ("bot alice p.ini \ud800", directory, ValueError),
                    ("bot alice p.ini hi", os.path.join(directory, "none"), FileNotFoundError),
                    ("bot alice p.ini hi", os.path.join(directory, "p.ini"), NotADirectoryError)):
                with self.subTest(request=request, given=given), self.assertRaises(error):
                    self.library.ask(request, given)
        for path in ("/nonexistent/libTombolix.so.0", "libc.so.6"):
            with self.subTest(path=path), self.assertRaises(OSError):
                tombolix.Library(path)

    def test_default_is_the_soname(self):
        # Found by the dynamic loader, here through LD_LIBRARY_PATH as the test sets it.
        library = tombolix.Library()
        self.assertEqual(library.path, "libTombolix.so.0")
        self.assertEqual(library.reply_capacity, 4096)
        with Directory({"p.ini": PICKUP}) as directory:
            self.assertEqual(library.pickup("bot alice p.ini hi", directory),
                             "NOTICE alice caf\u00e9 \u20ac")

    def test_codes(self):
        cases = (
            ("p.ini", tombolix.Codes(outcome=PickupOutcome.ANSWERED,
                                     codes=("hi", "empty", "long", ""))),
            ("many.ini", tombolix.Codes(outcome=PickupOutcome.ANSWERED,
                                        codes=tuple(f"code{n}" for n in range(2000)))),
            ("latin.ini", tombolix.Codes(outcome=PickupOutcome.ANSWERED, codes=("caf\udce9",))),
            ("nocode.ini", tombolix.Codes(outcome=PickupOutcome.NO_TEMPLATE)),
            ("none.ini", tombolix.Codes(outcome=PickupOutcome.NO_FILE)),
            ("../p.ini", tombolix.Codes(outcome=PickupOutcome.NAME_REFUSED)),
        )
        many = "[CODE]\n" + "".join(f"code{n}=t\n" for n in range(2000))
        with Directory({"p.ini": PICKUP, "many.ini": many, "latin.ini": b"[CODE]\ncaf\xe9=v\n",
                        "nocode.ini": "[list]\nMax=1\n"}) as directory:
            for file, expected in cases:
                with self.subTest(file=file):
                    self.assertEqual(self.library.list_codes(file, directory), expected)
            # A code read as it is listed asks for its template, bytes that are no UTF-8 too.
            self.assertEqual(self.library.pickup("bot a latin.ini caf\udce9", directory),
                             "NOTICE a v")
        with self.assertRaises(ValueError):
            self.library.list_codes("p\x00.ini")

    def test_names(self):
        cases = (
            ("p.ini", PickupOutcome.ANSWERED),
            ("lists/p.ini", PickupOutcome.ANSWERED),
            ("lists\\p.ini", PickupOutcome.ANSWERED),
            ("\\p.ini", PickupOutcome.NAME_REFUSED),
            ("/etc/passwd", PickupOutcome.NAME_REFUSED),
            ("../p.ini", PickupOutcome.NAME_REFUSED),
            ("c:p.ini", PickupOutcome.NAME_REFUSED),
            ("two words.ini", PickupOutcome.NAME_REFUSED),
            ("", PickupOutcome.NAME_REFUSED),
            ("p\x00.ini", PickupOutcome.NAME_REFUSED),
            ("f" * 254, PickupOutcome.ANSWERED),
            ("f" * 255, PickupOutcome.NAME_REFUSED),
        )
        for file, expected in cases:
            with self.subTest(file=file[:20]):
                self.assertEqual(self.library.name_outcome(file), expected)

    def test_words(self):
        cases = (
            ("!pickup greet human", ["!pickup", "greet", "human"]),
            ("!pickup greet human ", ["!pickup", "greet", "human"]),
            ("  !pickup   greet  ", ["!pickup", "greet"]),
            ("!pickup greet\r", ["!pickup", "greet\r"]),
            ("caf\u00e9 \u20ac\tx", ["caf\u00e9", "\u20ac\tx"]),
            ("", []),
            ("   ", []),
        )
        for text, expected in cases:
            with self.subTest(text=text):
                self.assertEqual(self.library.words(text), expected)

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

    def test_other_threads_open_their_own_files(self):
        # While two threads ask for pickups below directories of their own, another opens a file
        # by a relative name, which must always be its own, never the pickup directory's: some
        # 50,000 opens.
        opens = 50000
        with Directory({"own.txt": "own"}) as here, \
                Directory({"own.txt": "pickup directory", "p.ini": "[CODE]\nc=v\n"}) as below:
            done = threading.Event()
            replies = []

            def ask():
                count = 0
                while not done.is_set():
                    count += self.library.pickup("bot a p.ini c", below) == "NOTICE a v"
                replies.append(count)

            askers = [threading.Thread(target=ask) for _ in range(2)]
            redirected = 0
            for asker in askers:
                asker.start()
            try:
                relative = os.path.relpath(os.path.join(here, "own.txt"))
                for _ in range(opens):
                    with open(relative, encoding="utf-8") as file:
                        redirected += file.read() != "own"
            finally:
                done.set()
                for asker in askers:
                    asker.join()
        print(f"\n{opens} relative opens beside {sum(replies)} pickups: {redirected} redirected",
              file=sys.stderr)
        self.assertEqual(redirected, 0)
        self.assertGreater(min(replies), 0)


class Requests(unittest.TestCase):
    library = tombolix.Library(LIBRARY)

    def test_table(self):
        refused = tombolix.Refused
        cases = (
            ("!pickup hello", "!pickup", ("hello", "alice")),
            ("!pickup hello carol", "!pickup", ("hello", "carol")),
            ("!pickup hello c[a]rol", "!pickup", ("hello", "c[a]rol")),
            ("!pick hello", "!pick", ("hello", "alice")),
            # As people type them: irssi's completion leaves a space, some clients a CR.
            ("!pickup greet human ", "!pickup", ("greet", "human")),
            ("  !pickup   greet   human  ", "!pickup", ("greet", "human")),
            ("!pickup greet human\r", "!pickup", ("greet", "human")),
            ("!pickup greet\r\n", "!pickup", ("greet", "alice")),
            ("!pickup  hello", "!pickup", ("hello", "alice")),
            # Only the space separates a request's words.
            ("!pickup he\tllo", "!pickup", ("he\tllo", "alice")),
            ("!pickup he\rllo", "!pickup", ("he\rllo", "alice")),
            ("hello !pickup x", "!pickup", None),
            ("!pickuphello", "!pickup", None),
            ("!pick hello", "!pickup", None),
            ("", "!pickup", None),
            ("   ", "!pickup", None),
            ("!pickup", "!pickup", Refusal.NOT_A_REQUEST),
            ("!pickup ", "!pickup", Refusal.NOT_A_REQUEST),
            ("!pickup a b c", "!pickup", Refusal.NOT_A_REQUEST),
            ("!pickup hello #chan", "!pickup", Refusal.TARGET_NOT_A_NICKNAME),
            ("!pickup hello 9lives", "!pickup", Refusal.TARGET_NOT_A_NICKNAME),
            ("!pickup hello al\rQUIT", "!pickup", Refusal.TARGET_NOT_A_NICKNAME),
            ("!pickup hello al\nQUIT", "!pickup", Refusal.TARGET_NOT_A_NICKNAME),
            ("!pickup hello al\x00", "!pickup", Refusal.TARGET_NOT_A_NICKNAME),
        )
        for text, trigger, expected in cases:
            with self.subTest(text=text, trigger=trigger):
                if isinstance(expected, Refusal):
                    with self.assertRaises(refused) as raised:
                        tombolix.parse_request(self.library, text, "alice", trigger)
                    self.assertEqual(raised.exception.kind, expected)
                else:
                    got = tombolix.parse_request(self.library, text, "alice", trigger)
                    self.assertEqual(got, expected and tombolix.Request(code=expected[0],
                                                                        target=expected[1]))

    def test_requests_of_a_command(self):
        cases = (
            ("hello", "carol", None),
            ("he llo", "carol", Refusal.CODE_NOT_ONE_WORD),
            ("", "carol", Refusal.CODE_NOT_ONE_WORD),
            ("he\x00", "carol", Refusal.CODE_NOT_ONE_WORD),
            ("hello", "#c", Refusal.TARGET_NOT_A_NICKNAME),
        )
        for code, target, expected in cases:
            with self.subTest(code=code, target=target):
                try:
                    got = tombolix.make_request(self.library, code, target)
                    self.assertEqual(got, tombolix.Request(code=code, target=target))
                    self.assertIsNone(expected)
                except tombolix.Refused as why:
                    self.assertEqual(why.kind, expected)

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
                got = tombolix.target_refusal(
                    target, "alice", lambda nick: tombolix.irc_lower(nick) in members, "#c")
                self.assertEqual(got and (got.kind, got.reason),
                                 expected and (Refusal.TARGET_NOT_IN_CHANNEL, expected))


class Fitting(unittest.TestCase):
    PREFIX = "pickbot!~pickbot@127.0.0.1"

    def relayed(self, text, target="alice", prefix=PREFIX):
        return f":{prefix} NOTICE {target} :{text}\r\n".encode()

    def test_table(self):
        # Room for the text: 512 - len(":" PREFIX " NOTICE alice :" CR LF) = 512 - 44 = 468.
        room = 468
        cases = (
            ("hello", "hello"),
            ("a\r\nQUIT :x\x00", "aQUIT :x"),
            ("", None),
            ("\r\n", None),
            (None, None),
            ("a" * 1000, "a" * room),
            ("a" * room, "a" * room),
            # Two-byte characters: 234 of them fill the room exactly; three-byte ones leave 0.
            ("\u00e9" * 300, "\u00e9" * 234),
            ("\u20ac" * 300, "\u20ac" * 156),
            ("b" + "\u20ac" * 300, "b" + "\u20ac" * 155),
            ("\U0001f600" * 200, "\U0001f600" * 117),
        )
        for text, expected in cases:
            with self.subTest(text=text and text[:30]):
                self.assertEqual(tombolix.fit_notice(text, "alice", len(self.PREFIX)), expected)

    def test_every_length_fits_at_a_boundary(self):
        # Each mix of widths and lengths: the relayed line fits, is valid UTF-8, keeps a prefix of
        # the text, and wastes less than one character of room.
        for width, character in ((1, "a"), (2, "\u00e9"), (3, "\u20ac"), (4, "\U0001f600")):
            for lead in range(4):
                for count in (100, 500, 2000):
                    text = "x" * lead + character * count
                    fitted = tombolix.fit_notice(text, "alice", len(self.PREFIX))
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
        self.assertIsNone(tombolix.fit_notice("hello", "alice", 500))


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

    def refusal(self, limits, sender, channel):
        refused = limits.refusal(sender, channel)
        return refused and refused.kind

    def test_senders_by_user_and_host(self):
        clock = [0.0]
        limits = tombolix.FloodLimits(sender_burst=2, sender_interval=60, channel_burst=100,
                                      channel_interval=0, clock=lambda: clock[0])
        steps = (
            ("alice", "~a", "host.example", "#c", None),
            ("Alice2", "~a", "HOST.example", "#c", None),
            # The same user and host, whatever the nick: the limit holds.
            ("bob", "~a", "host.example", "#c", Refusal.SENDER_LIMITED),
            ("alice", "~a", "host.example", "#other", Refusal.SENDER_LIMITED),
            ("alice", "~b", "host.example", "#c", None),
            ("alice", "~a", "elsewhere.example", "#c", None),
            # Without user@host, the nick as IRC folds it.
            ("N[1]", None, None, "#c", None),
            ("n{1}", None, "", "#c", None),
            ("N{1}", "", "x", "#c", Refusal.SENDER_LIMITED),
        )
        for nick, user, host, channel, expected in steps:
            with self.subTest(nick=nick, user=user, host=host):
                self.assertEqual(self.refusal(limits, tombolix.sender_key(nick, user, host),
                                              channel), expected)

    def test_channels_apart(self):
        limits = tombolix.FloodLimits(sender_burst=100, sender_interval=0, channel_burst=1,
                                      channel_interval=60)
        self.assertEqual([self.refusal(limits, f"u{n}@h", channel) for n, channel in
                          enumerate(("#a", "#A", "#b", "#b"))],
                         [None, Refusal.CHANNEL_LIMITED, None, Refusal.CHANNEL_LIMITED])
        self.assertTrue(all(kind.limited == (kind in tombolix.LIMITED) for kind in Refusal))
        self.assertEqual(tombolix.LIMITED, {Refusal.SENDER_LIMITED, Refusal.CHANNEL_LIMITED})

    def test_refusals_say_when_and_whether_again(self):
        clock = [0.0]
        limits = tombolix.FloodLimits(sender_burst=1, sender_interval=10, channel_burst=100,
                                      channel_interval=0, clock=lambda: clock[0])
        # (seconds, (kind, wait, again) or None when the request passes)
        steps = (
            (0, None),
            (0, (Refusal.SENDER_LIMITED, 10, False)),
            (4, (Refusal.SENDER_LIMITED, 6, True)),
            (9.75, (Refusal.SENDER_LIMITED, 0.25, True)),
            (10, None),
            (10, (Refusal.SENDER_LIMITED, 10, False)),
        )
        for when, expected in steps:
            clock[0] = when
            got = limits.refusal("a@h", "#c")
            with self.subTest(when=when):
                self.assertEqual(got and (got.kind, round(got.wait, 6), got.again), expected)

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
        self.assertEqual(self.refusal(limits, "late@h", "#c"), Refusal.SENDER_LIMITED)
        self.assertLess(len(limits.senders), 20)

    def test_bad_settings(self):
        # An infinite interval would make a wait that cannot be told, NaN one that never holds.
        for settings in ({"sender_burst": 0}, {"channel_burst": 0}, {"sender_interval": -1},
                         {"channel_interval": -0.5}, {"sender_interval": math.inf},
                         {"channel_interval": math.nan}):
            with self.subTest(settings=settings), self.assertRaises(ValueError):
                tombolix.FloodLimits(**settings)

    def test_settings_that_hosts_take(self):
        for burst, taken in ((1, True), (30, True), (0, False), (-3, False)):
            with self.subTest(burst=burst):
                self.assertEqual(tombolix.is_burst(burst), taken)
        for seconds, taken in ((0.0, True), (0.5, True), (600.0, True), (-0.5, False),
                               (-math.inf, False), (math.inf, False), (math.nan, False)):
            with self.subTest(seconds=seconds):
                self.assertEqual(tombolix.is_interval(seconds), taken)


class Check(unittest.TestCase):
    library = tombolix.Library(LIBRARY)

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
                         [tombolix.Finding(file="f", line=1, column=2, severity="warning",
                                           kind="k", message="m")])

    def test_pickup_file_path(self):
        with Directory({"p.ini": PICKUP, "lists/p.ini": PICKUP}) as directory:
            os.mkdir(os.path.join(directory, "sub"))
            for name in ("p.ini", "lists/p.ini"):
                self.assertEqual(tombolix.pickup_file_path(self.library, directory, name),
                                 os.path.join(directory, name))
            cases = (
                (os.path.join(directory, "none"), "p.ini", "does not exist"),
                (directory, "none.ini", "the pickup file none.ini is missing from "),
                (directory, "sub", "the pickup file sub in .* is not a regular file"),
                (directory, "two words.ini", "reads no pickup file named 'two words.ini'"),
                (directory, "../p.ini", "reads no pickup file named"),
                (directory, "sub\\..\\..\\p.ini", "reads no pickup file named"),
                (directory, "/etc/passwd", "reads no pickup file named"),
                (directory, "\\p.ini", "reads no pickup file named"),
                (directory, "c:p.ini", "reads no pickup file named"),
            )
            for where, name, why in cases:
                with self.subTest(name=name), self.assertRaisesRegex(ValueError, why):
                    tombolix.pickup_file_path(self.library, where, name)
            # Named for people who may not see the host's paths, the directory is not shown.
            for where, name, _ in cases:
                with self.subTest(name=name, shown="elsewhere"), \
                        self.assertRaises(ValueError) as raised:
                    tombolix.pickup_file_path(self.library, where, name, "the pickup directory")
                self.assertNotIn(directory, str(raised.exception))


def outcome(target, text=None, refusal=None, reason=None):
    """An Outcome as the table writes it: the reason, unless given, is the kind's own."""
    return tombolix.Outcome(target=target, text=text, refusal=refusal,
                            reason=reason or (refusal and refusal.value))


def line(text, sender="alice", prefix="bot!~bot@127.0.0.1", user=None, channel="#c"):
    return tombolix.Line(nick="bot", prefix=prefix, sender=sender, user=user or f"~{sender}",
                         host="127.0.0.1", channel=channel, text=text)


class Answer(unittest.TestCase):
    """The one answer policy of the hosts: a pickup when there is one; otherwise the asker alone is
    told why, in short, within the same limits, never with a path or a setting."""

    library = tombolix.Library(LIBRARY)

    def ask(self, text, directory, limits=None, explain=True, file="p.ini", members=("carol",),
            **given):
        return tombolix.answer(self.library, line(text, **given), directory=directory,
                               file=file, limits=limits or tombolix.FloodLimits(),
                               is_member=lambda nick: nick in members, explain=explain)

    def test_table(self):
        usage = "Usage: !pickup CODE [NICK]. Codes: hi, empty, long."
        form = "not of the form !pickup CODE [NICK]"
        # (channel text, the Outcome when the host explains); with explanations off, the same
        # refusal comes with no text and no target.
        cases = (
            ("!pickup hi", outcome("alice", "caf\u00e9 \u20ac")),
            ("!pickup hi carol ", outcome("carol", "caf\u00e9 \u20ac")),
            ("!pickup  hi  carol ", outcome("carol", "caf\u00e9 \u20ac")),
            ("!pickup long", outcome("alice", "\u00e9" * 238)),
            ("hi there", None),
            ("!pickuphi", None),
            # Help: the trigger alone, "help" (which the file does not answer), another form.
            ("!pickup", outcome("alice", usage, Refusal.NOT_A_REQUEST, form)),
            ("!pickup ", outcome("alice", usage, Refusal.NOT_A_REQUEST, form)),
            ("!pickup help", outcome("alice", usage, Refusal.NO_TEMPLATE)),
            ("!pickup HELP carol ", outcome("alice", usage, Refusal.NO_TEMPLATE)),
            ("!pickup hi carol dave", outcome("alice", usage, Refusal.NOT_A_REQUEST, form)),
            # The code is said back as it was typed, but without colours or control bytes, and
            # cut; the codes listed are those people can type (not the empty one).
            ("!pickup nosuch", outcome("alice", "No pickup nosuch. Codes: hi, empty, long.",
                                       Refusal.NO_TEMPLATE)),
            ("!pickup nosuch=x carol", outcome("alice", "No pickup nosuch=x. Codes: hi, empty, "
                                                        "long.", Refusal.NO_TEMPLATE)),
            ("!pickup \x02no\x0304such\x01", outcome(
                "alice", "No pickup no04such. Codes: hi, empty, long.", Refusal.NO_TEMPLATE)),
            ("!pickup " + "x" * 100, outcome(
                "alice", "No pickup " + "x" * 39 + "\u2026. Codes: hi, empty, long.",
                Refusal.NO_TEMPLATE)),
            ("!pickup hi dave", outcome("alice", "dave is not in #c.",
                                        Refusal.TARGET_NOT_IN_CHANNEL, "dave is not in #c")),
            ("!pickup empty", outcome("alice", "The pickup empty came out empty.",
                                      Refusal.EMPTY_REPLY)),
            ("!pickup hi #c", outcome("alice", "Pickups go to a nickname. Usage: !pickup CODE "
                                               "[NICK].", Refusal.TARGET_NOT_A_NICKNAME)),
            # The host is in the channel, but never a target.
            ("!pickup hi BOT ", outcome("alice", "I send no pickups to myself.",
                                        Refusal.TARGET_IS_HOST)),
        )
        with Directory({"p.ini": PICKUP}) as directory:
            for text, expected in cases:
                for explain in (True, False):
                    with self.subTest(text=text, explain=explain):
                        got = self.ask(text, directory, explain=explain)
                        if not explain and expected is not None and expected.refusal:
                            expected = outcome(None, None, expected.refusal, expected.reason)
                        self.assertEqual(got, expected)
                        self.assertFalse(got and got.fault)

    def test_a_help_code_of_the_file_is_its_own(self):
        with Directory({"p.ini": "[CODE]\nhelp=Ask the barkeeper.\n"}) as directory:
            self.assertEqual(self.ask("!pickup help", directory),
                             outcome("alice", "Ask the barkeeper."))
            self.assertEqual(self.ask("!pickup", directory), outcome(
                "alice", "Usage: !pickup CODE [NICK]. Codes: help.", Refusal.NOT_A_REQUEST,
                "not of the form !pickup CODE [NICK]"))

    def test_the_codes_that_are_listed(self):
        # Codes that cannot be typed as shown are left out: the empty code, one of bytes that
        # are no UTF-8, one holding a colour code or a tab.
        cases = (
            ("[CODE]\nzero=[none]\n", "No pickup x. Codes: zero.", ("zero",)),
            ("[CODE]\n=e\nab\xe9=v\nc\x03d=v\nt\tab=v\nok=v\n", "No pickup x. Codes: ok.",
             ("ok",)),
            ("[list]\nMax=1\n", "No pickup x. Codes: none yet.", ()),
        )
        for contents, expected, listed in cases:
            with self.subTest(contents=contents), \
                    Directory({"p.ini": contents.encode("latin-1")}) as directory:
                self.assertEqual(self.ask("!pickup x", directory).text, expected)
                self.assertEqual(tombolix.sayable_codes(self.library, "p.ini", directory), listed)
        # A file that cannot be read, or a name that cannot be asked, lists none.
        with Directory({}) as directory:
            for file in ("none.ini", "../p.ini", "p\x00.ini"):
                with self.subTest(file=file):
                    self.assertEqual(tombolix.sayable_codes(self.library, file, directory), ())
        self.assertEqual(tombolix.sayable_codes(self.library, "p.ini", "/nonexistent"), ())

    def test_many_codes_fill_one_line_and_count_the_rest(self):
        # A second route to the count: the codes shown, read back, are the first of the file's,
        # and with the number of the rest they make all 2000; the relayed line fits.
        codes = [f"code{n}" for n in range(2000)]
        prefix = "bot!~bot@127.0.0.1"
        with Directory({"p.ini": "[CODE]\n" + "".join(f"{c}=t\n" for c in codes)}) \
                as directory:
            text = self.ask("!pickup x", directory, prefix=prefix).text
        match = re.fullmatch(r"No pickup x\. Codes: (.*) and (\d+) more\.", text)
        self.assertIsNotNone(match, text)
        shown = match.group(1).split(", ")
        self.assertEqual(shown, codes[:len(shown)])
        self.assertEqual(len(shown) + int(match.group(2)), len(codes))
        relayed = f":{prefix} NOTICE alice :{text}\r\n".encode()
        self.assertLessEqual(len(relayed), 512)
        # ... and it is nearly full: one code more would not have fitted.
        self.assertGreater(len(relayed) + len(f", {codes[len(shown)]}"), 512 - 4)

    def test_floods_are_told_once(self):
        clock = [0.0]
        limits = tombolix.FloodLimits(sender_burst=2, sender_interval=10, channel_burst=3,
                                      channel_interval=60, clock=lambda: clock[0])
        too_often = outcome("alice", "You ask too often: wait 10 s.", Refusal.SENDER_LIMITED)
        quiet = outcome(None, None, Refusal.SENDER_LIMITED)
        # (seconds, sender, text, Outcome): explanations count as pickups do.
        steps = (
            (0, "alice", "!pickup hi", outcome("alice", "caf\u00e9 \u20ac")),
            (0, "alice", "!pickup nosuch", outcome("alice", "No pickup nosuch. Codes: hi, empty, "
                                                            "long.", Refusal.NO_TEMPLATE)),
            (0, "alice", "!pickup hi", too_often),
            (1, "alice", "!pickup hi", quiet),
            (2, "alice", "!pickup", quiet),
            (5, "alice", "!pickup hi", quiet),
            # A token back: the request passes, and the next refusal is told again.
            (10, "alice", "!pickup hi", outcome("alice", "caf\u00e9 \u20ac")),
            (10, "alice", "!pickup hi", too_often),
            # The channel's limit: its first refusal is told to whoever asked, then silence.
            (60, "carol", "!pickup hi", outcome("carol", "caf\u00e9 \u20ac")),
            (60, "dave", "!pickup hi", outcome("dave", "#c asks too often: wait 60 s.",
                                               Refusal.CHANNEL_LIMITED)),
            (60, "erin", "!pickup hi", outcome(None, None, Refusal.CHANNEL_LIMITED)),
            (60, "alice", "!pickup hi", outcome(None, None, Refusal.CHANNEL_LIMITED)),
        )
        with Directory({"p.ini": PICKUP}) as directory:
            for when, sender, text, expected in steps:
                clock[0] = when
                with self.subTest(when=when, sender=sender, text=text):
                    self.assertEqual(self.ask(text, directory, limits, sender=sender,
                                              members=("carol", "dave", "erin")), expected)

    def test_what_cannot_be_addressed_is_not_told(self):
        # A sender that is no nickname (a server may show anything) gets no NOTICE.
        with Directory({"p.ini": PICKUP}) as directory:
            self.assertEqual(self.ask("!pickup nosuch carol", directory, sender="#c"),
                             outcome(None, None, Refusal.NO_TEMPLATE))

    def test_faults_of_the_set_up(self):
        # The asker hears that something is wrong, never where: the log has the full reason.
        out_of_order = "Pickups are out of order here for now; the operator can see why."
        cases = (
            ("p.ini other.ini", None, Refusal.FILE_NAME_REFUSED, "reads no pickup file named"),
            ("\\p.ini", None, Refusal.FILE_NAME_REFUSED, "reads no pickup file named"),
            ("none.ini", None, Refusal.NO_FILE, "the pickup file none.ini is missing from "),
            ("p.ini", "none", Refusal.NO_DIRECTORY, "cannot open the directory .*none"),
        )
        with Directory({"p.ini": PICKUP}) as directory:
            for file, below, kind, why in cases:
                with self.subTest(file=file):
                    got = self.ask("!pickup hi", os.path.join(directory, below or ""),
                                   file=file, sender="erin", members=())
                    self.assertEqual((got.target, got.text, got.refusal),
                                     ("erin", out_of_order, kind))
                    self.assertRegex(got.reason, why)
                    self.assertTrue(got.fault)
        no_library = tombolix.refuse(
            line("!pickup hi"), tombolix.Refused(Refusal.NO_LIBRARY, "cannot load /x/lib.so"),
            limits=tombolix.FloodLimits())
        self.assertEqual(no_library, outcome("alice", out_of_order, Refusal.NO_LIBRARY,
                                             "cannot load /x/lib.so"))

    def test_no_explanation_names_a_path_or_a_setting(self):
        # Every kind has its explanation, and none, with every field filled, says more than the
        # request and the channel did.
        from tombolix import explanation
        self.assertEqual([kind for kind in Refusal if kind not in explanation.EXPLANATIONS], [])
        for kind, told in explanation.EXPLANATIONS.items():
            text = explanation.explanation(told, room=400, codes=lambda: ("hi",), word="!pickup",
                                           code="nosuch", target="dave", channel="#c", wait=3)
            with self.subTest(kind=kind):
                self.assertNotRegex(text, r"/|\.ini|directory|library|setting|plugins\.|"
                                          r"supybot|config")
                self.assertLessEqual(len(text), 120)

    def test_commands(self):
        # A host's own command: the same policy, with the command's usage.
        cases = (
            ("hi", None, outcome("alice", "caf\u00e9 \u20ac")),
            ("hi", "carol", outcome("carol", "caf\u00e9 \u20ac")),
            (None, None, outcome("alice", "Usage: pickup CODE [NICK]. Codes: hi, empty, long.",
                                 Refusal.NOT_A_REQUEST)),
            ("help", None, outcome("alice", "Usage: pickup CODE [NICK]. Codes: hi, empty, "
                                            "long.", Refusal.NO_TEMPLATE)),
            ("h i", None, outcome("alice", "A code is one word. Codes: hi, empty, long.",
                                  Refusal.CODE_NOT_ONE_WORD)),
            ("hi", "#c", outcome("alice", "Pickups go to a nickname. Usage: pickup CODE [NICK].",
                                 Refusal.TARGET_NOT_A_NICKNAME)),
            ("hi", "dave", outcome("alice", "dave is not in #c.", Refusal.TARGET_NOT_IN_CHANNEL,
                                   "dave is not in #c")),
        )
        with Directory({"p.ini": PICKUP}) as directory:
            for code, target, expected in cases:
                with self.subTest(code=code, target=target):
                    self.assertEqual(tombolix.answer_command(
                        self.library, line("pickup ..."), code, target, command="pickup",
                        directory=directory, file="p.ini", limits=tombolix.FloodLimits(),
                        is_member=lambda nick: nick == "carol"), expected)


class Manual(unittest.TestCase):
    def test_records_build_as_the_manual_writes_them(self):
        # Each record of the package, built as the manual's RECORDS section writes it.
        manual = pathlib.Path(MANUAL).read_text(encoding="utf-8")
        section = manual.split("# RECORDS", 1)[1].split("\n# ", 1)[0]
        built = {}
        for call in re.findall(r"(?ms)^tombolix\.\w+\(.*?\)$", section):
            record = eval(call, {"tombolix": tombolix})  # noqa: S307 (the manual's own text)
            built[type(record).__name__] = record
        records = {name for name in tombolix.__all__
                   if dataclasses.is_dataclass(getattr(tombolix, name))}
        self.assertEqual(set(built), records)
        for name, record in built.items():
            with self.subTest(record=name):
                # Every field, by keyword, as the manual writes it.
                self.assertTrue(all(f"{field.name}=" in section
                                    for field in dataclasses.fields(record)))

    def test_refusals_are_in_the_manual(self):
        manual = pathlib.Path(MANUAL).read_text(encoding="utf-8")
        self.assertEqual([kind.name for kind in Refusal if f"*{kind.name}*" not in manual], [])


class Version(unittest.TestCase):
    def test_version_is_the_project_version(self):
        self.assertEqual(tombolix.__version__, os.environ["TOMBOLIX_VERSION"])


if __name__ == "__main__":
    unittest.main(verbosity=2)
