#!/usr/bin/python3
"""The manual's commands as written: every sh block of README.md and of the pages in doc/,
pasted into bash in a fresh copy of the source tree (its files as a clone would have them), in
the order of the pages, README first. "Try it" builds the example preset there, and its configure
must say that nothing is missing; the bot's recipe starts an IRC server and the bot, and a
client in the channel must get a pickup for "!pickup greet". After them the copy must hold the
files it held, outside build/: the examples write nothing into the clone.

A block that cannot run here is a row of ELSEWHERE, with what runs it instead; a row that names
no block fails, as does a block of two rows. sudo runs its command as it stands, and apt-get
and apt only simulate (apt-get --simulate), so that a block that installs packages checks their
names and changes nothing.

    /usr/bin/python3 doc/tests/examples_test.py
"""

import glob
import hashlib
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "hosts", "tests"))
from doc_blocks import blocks  # noqa: E402
from irc_harness import Closed, RawClient, signal_process, wait_for  # noqa: E402

PAGES = ["README.md"] + sorted(os.path.relpath(page, ROOT)
                               for page in glob.glob(os.path.join(ROOT, "doc", "*.md")))

# (the page, a text that picks its block, what runs the block instead, and why not here)
ELSEWHERE = (
    ("README.md", "cpack --preset linux",
     "scripts/check-packages.sh, on the tree that scripts/test.sh built: the linux preset's "
     "whole build"),
    ("README.md", "apt install ./build/linux/packages/",
     "scripts/check-packages.sh, with apt in simulation, on the packages it made"),
    ("README.md", "scripts/test.sh", "CI (.ci/run): it is the test command"),
    ("doc/testing.md", "scripts/test.sh", "CI (.ci/run): it is the test command"),
    ("doc/hosts.md", "install ./python",
     "python/tests/install_test.sh, offline, in a fresh clone"),
    ("doc/hosts.md", "systemctl start tombolix-bot",
     "nothing: it starts the installed bot as a system service"),
    ("doc/hosts.md", "systemctl edit tombolix-bot",
     "nothing: it writes a password as root and edits a system service"),
    ("doc/packaging.md", "cpack --preset windows-x86",
     "scripts/check-packages.sh, after the builds of scripts/test.sh: every preset's build"),
    ("doc/performance.md", "tombolix_benchmarks",
     "nothing: minutes of benchmarks; scripts/test.sh builds the bench preset, and a timing is "
     "no test"),
    ("doc/hardening.md", "pickup_fuzzer",
     "scripts/test.sh, which builds the fuzz preset and fuzzes the same target for as long"),
    ("doc/playground.md", "cmake --preset web",
     "scripts/test.sh, whose build step of the web preset is this command"),
)

# The recipe that starts the bot: a client then asks it in its channel.
BOT_RECIPE = "tombolix_bot"
IRC_PORT = 6667
CHANNEL = "#tombolix"
GREET = (rb" NOTICE tester :Good (morning|afternoon|evening), friend! "
         rb"Fancy a (cup of tea|glass of water|mug of cocoa|flat white)\?$")

# What bash knows before a block: sudo runs the command as it stands, apt only simulates.
PREAMBLE = """sudo() { "$@"; }
apt-get() { command apt-get --simulate "$@"; }
apt() { command apt-get --simulate "$@"; }
"""


def tree_files(root):
    """The tree's files as a clone holds them: those Git tracks and those it would, or all but
    build/ where the tree is no Git checkout."""
    listed = subprocess.run(["git", "-C", root, "ls-files", "-z", "--cached", "--others",
                             "--exclude-standard"], capture_output=True, check=False)
    if listed.returncode == 0:
        return [name for name in listed.stdout.decode().split("\0")
                if name and os.path.lexists(os.path.join(root, name))]
    return [os.path.relpath(os.path.join(folder, name), root)
            for folder, folders, names in os.walk(root)
            if not os.path.relpath(folder, root).startswith(("build", ".git"))
            for name in names]


def snapshot(root):
    """Every file below `root` outside build/, with a digest of its bytes."""
    seen = {}
    for folder, folders, names in os.walk(root):
        relative = os.path.relpath(folder, root)
        if relative == ".":
            folders[:] = [name for name in folders if name != "build"]
        for name in names:
            path = os.path.join(folder, name)
            with open(path, "rb") as file:
                seen[os.path.relpath(path, root)] = hashlib.sha256(file.read()).hexdigest()
    return seen


def elsewhere(block):
    """The rows of ELSEWHERE that pick `block`."""
    return [row for row in ELSEWHERE if row[0] == block.page and row[1] in block.text]


class Examples(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.mkdtemp(prefix="tombolix-examples-")
        cls.tree = os.path.join(cls.scratch, "tree")
        for name in tree_files(ROOT):
            target = os.path.join(cls.tree, name)
            os.makedirs(os.path.dirname(target), exist_ok=True)
            shutil.copy2(os.path.join(ROOT, name), target, follow_symlinks=False)
        for folder in ("home", "tmp"):
            os.makedirs(os.path.join(cls.scratch, folder))
        # The reader's own home and temporary files, so that nothing outside the scratch
        # directory changes.
        cls.environment = dict(os.environ, HOME=os.path.join(cls.scratch, "home"),
                               TMPDIR=os.path.join(cls.scratch, "tmp"))
        cls.before = snapshot(cls.tree)
        cls.blocks = [block._replace(page=page) for page in PAGES
                      for block in blocks(os.path.join(cls.tree, page)) if block.language == "sh"]

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.scratch, ignore_errors=True)

    def test_1_blocks_run_as_written(self):
        for block in self.blocks:
            where = f"{block.page}:{block.line} ({block.section})"
            with self.subTest(where):
                if elsewhere(block):
                    print(f"elsewhere: {where}: {elsewhere(block)[0][2]}", flush=True)
                elif BOT_RECIPE in block.text:
                    self.run_bot_recipe(block)
                    print(f"ok: {where}: the bot answers in {CHANNEL}", flush=True)
                else:
                    output = self.run_block(block)
                    if "cmake --preset example" in block.text:
                        missing = [line for line in output.splitlines()
                                   if re.search(r"not found|CMake Warning", line)]
                        self.assertEqual(missing, [], "the example preset's configure")
                    print(f"ok: {where}", flush=True)

    def test_2_the_clone_is_left_as_it_was(self):
        after = snapshot(self.tree)
        changed = sorted(name for name in set(after) | set(self.before)
                         if after.get(name) != self.before.get(name))
        self.assertEqual(changed, [], "files the examples wrote or changed outside build/")

    def test_every_row_of_elsewhere_picks_one_block(self):
        for row in ELSEWHERE:
            with self.subTest(row[:2]):
                picked = [block for block in self.blocks if row in elsewhere(block)]
                self.assertEqual(len(picked), 1, f"{row[0]} has {len(picked)} sh blocks "
                                 f"holding {row[1]!r}")
        for block in self.blocks:
            with self.subTest(f"{block.page}:{block.line}"):
                self.assertLessEqual(len(elsewhere(block)), 1)

    def run_block(self, block, seconds=300):
        done = subprocess.run(["bash", "-e", "-o", "pipefail", "-c", PREAMBLE + block.text],
                              cwd=self.tree, env=self.environment, stdin=subprocess.DEVNULL,
                              capture_output=True, text=True, timeout=seconds, check=False)
        output = done.stdout + done.stderr
        self.assertEqual(done.returncode, 0, f"status {done.returncode}:\n{block.text}\n"
                         f"--- its output:\n{output[-4000:]}")
        return output

    def run_bot_recipe(self, block):
        """The recipe in a session of its own, as a user runs it in a terminal; then a client
        in the channel asks the bot, and the session is ended."""
        with socket.socket() as probe:
            taken = probe.connect_ex(("127.0.0.1", IRC_PORT)) == 0
        self.assertFalse(taken, f"port {IRC_PORT}, which the recipe's server takes, is in use")
        log = os.path.join(self.scratch, "bot-recipe.log")
        with open(log, "w") as out:
            recipe = subprocess.Popen(["bash", "-e", "-c", PREAMBLE + block.text], cwd=self.tree,
                                      env=self.environment, stdin=subprocess.DEVNULL, stdout=out,
                                      stderr=subprocess.STDOUT, start_new_session=True)
        client = None
        try:
            def connected():
                nonlocal client
                try:
                    client = RawClient(IRC_PORT, "tester", join=CHANNEL)
                    return True
                except (OSError, Closed):
                    return recipe.poll() is not None
            wait_for(connected, 60, "the recipe's IRC server")
            self.assertIsNone(recipe.poll(), "the recipe ended")
            wait_for(lambda: "pickbot" in client.members(CHANNEL), 30, f"the bot in {CHANNEL}")
            client.say("!pickup greet")
            notices = client.answers()
            self.assertTrue(len(notices) == 1 and re.search(GREET, notices[0]),
                            f"the bot's answer to !pickup greet: {notices}")
        except AssertionError:
            with open(log, errors="replace") as file:
                print(f"--- the recipe's output:\n{file.read()[-4000:]}", file=sys.stderr)
            raise
        finally:
            if client is not None:
                client.close()
            signal_process(recipe, signal.SIGTERM)
            try:
                recipe.wait(10)
            except subprocess.TimeoutExpired:
                signal_process(recipe, signal.SIGKILL)
                recipe.wait()
            # The server the recipe started in the background, in the same session.
            deadline = time.monotonic() + 10
            while time.monotonic() < deadline:
                with socket.socket() as probe:
                    if probe.connect_ex(("127.0.0.1", IRC_PORT)) != 0:
                        break
                time.sleep(0.1)


if __name__ == "__main__":
    unittest.main(verbosity=2)
