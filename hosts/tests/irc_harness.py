"""What the tests of the IRC bot and hosts share: a server on a free loopback port, ngircd or
InspIRCd, each started with a configuration of the test's own; the raw IRC line reader; raw
clients that see the lines as the server relays them, byte for byte; the pickup file they ask
from and what the hosts tell the asker; and a unittest case that runs a test in a scratch
directory within a time limit, showing the logs when it fails.

The two servers differ where hosts must not: ngircd strips the spaces at the end of a message,
InspIRCd relays them, as people type them (irssi's nick completion leaves one). A host test runs
on either, as the environment says:

    TOMBOLIX_LIBRARY   the built library                       (required)
    TOMBOLIX_TOOL      the built tombolix tool                 (required)
    TOMBOLIX_IRC_SERVER  ngircd (the default) or inspircd
    TOMBOLIX_SLOW_WRITES  1: every write of the host slowed by strace

Needs only the standard library and Debian's ngircd and inspircd.
"""

import contextlib
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import types
import unittest

CHANNEL = "#tombolix"
# Seconds a test waits to be sure that nothing more arrives.
QUIET = 2.5

# A template for each case a host must get right; "wide" gives a reply longer than one relayed
# line, of two- and three-byte characters, "coloured" one with IRC's bold and colour codes.
WIDE = "\u00e9" * 240 + "\u20ac" * 100
COLOURED = "\x02bold\x02 \x0304red\x03 end"
PICKUP_FILE = (
    "[CODE]\n"
    "hello=Hello, [who].\n"
    f"wide={WIDE}\n"
    "empty=[nothing]\n"
    "broken=[nosuchlist]\n"
    f"coloured={COLOURED}\n"
    "[who]\nMax=1\n1=world\n"
    "[nothing]\nMax=0\n"
)
# What a host tells whoever asked when a request gets no pickup, written out by hand: the usage
# and the codes of PICKUP_FILE, and no path or setting.
CODES = "hello, wide, empty, broken, coloured"
EXPLANATIONS = (
    ("{trigger} nosuch", "No pickup nosuch. Codes: " + CODES + "."),
    ("{trigger}", "Usage: {trigger} CODE [NICK]. Codes: " + CODES + "."),
    ("{trigger} help", "Usage: {trigger} CODE [NICK]. Codes: " + CODES + "."),
    ("{trigger} hello carol dave", "Usage: {trigger} CODE [NICK]. Codes: " + CODES + "."),
    ("{trigger} hello dave", "dave is not in " + CHANNEL + "."),
    ("{trigger} hello nobody", "nobody is not in " + CHANNEL + "."),
    ("{trigger} empty", "The pickup empty came out empty."),
    ("{trigger} hello " + CHANNEL, "Pickups go to a nickname. Usage: {trigger} CODE [NICK]."),
)

# The longest nick the server allows, as its ISUPPORT NICKLEN says.
NICKLEN = 30
SERVER_CONFIG = """[Global]
Name = irc.tombolix.test
Info = Tombolix test server
Listen = 127.0.0.1
Ports = {port}
MotdPhrase = Tombolix test server
PidFile = {directory}/ngircd.pid
{password}
[Limits]
MaxNickLength = {nicklen}
MaxConnectionsIP = 0
MaxPenaltyTime = 0
PingTimeout = 300
[Options]
PAM = no
Ident = no
DNS = no
{tls}
"""

TLS_CONFIG = """[SSL]
CertFile = {directory}/cert.pem
KeyFile = {directory}/key.pem
Ports = {tls_port}
"""

# InspIRCd as a network runs it, with the IRCv3 capabilities that clients ask for, but without the
# limits on connections from one address and on the pace of commands, which a test's many clients
# on loopback would hit; no DNS or ident lookups.
INSPIRCD_CONFIG = """<server name="irc.tombolix.test" description="Tombolix test server"
        network="TombolixTest">
<admin name="Tombolix tests" nick="tests" email="tests@tombolix.invalid">
<bind address="127.0.0.1" port="{port}" type="clients">
{tls}
<connect name="main" allow="*" timeout="20" pingfreq="300" hardsendq="1M" softsendq="1M"
         recvq="64K" threshold="1000" commandrate="1000000" fakelag="no" localmax="1000"
         globalmax="1000" maxconnwarn="no" resolvehostnames="no" useident="no" limit="5000"
         maxchans="50" {password}>
<limits maxnick="{nicklen}">
<module name="cap">
<module name="ircv3">
<module name="ircv3_capnotify">
<module name="ircv3_msgid">
<module name="ircv3_servertime">
<module name="ircv3_ctctags">
<pid file="{directory}/inspircd.pid">
<files motd="{directory}/inspircd.motd">
<log method="file" type="* -USERINPUT -USEROUTPUT" level="default" target="{log}">
"""

INSPIRCD_TLS = """<module name="ssl_gnutls">
<sslprofile name="tests" provider="gnutls" certfile="{directory}/cert.pem"
            keyfile="{directory}/key.pem" dhfile="" requestclientcert="no">
<bind address="127.0.0.1" port="{tls_port}" type="clients" sslprofile="tests">
"""


class Failure(AssertionError):
    """A check that failed, which unittest reports as the test's failure."""


class Closed(Exception):
    """The peer closed the connection."""


def check(condition, message):
    if not condition:
        raise Failure(message)
    print(f"ok: {message}", flush=True)


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def eventually(condition, seconds):
    """Whether `condition()` holds within `seconds`: for what a program does after an event
    that the test saw elsewhere (a line in its log after the server showed it in a channel)."""
    deadline = time.monotonic() + seconds
    while not condition():
        if time.monotonic() >= deadline:
            return False
        time.sleep(0.1)
    return True


def wait_for(condition, seconds, what):
    if not eventually(condition, seconds):
        raise Failure(f"timed out waiting for {what}")


def fitted(prefix, target, text):
    """The longest start of `text` whose NOTICE, as the server relays it with `prefix`, fits one
    line of 512 bytes: worked out character by character, apart from the package's arithmetic."""
    kept = ""
    for character in text:
        if len(f":{prefix} NOTICE {target} :{kept}{character}\r\n".encode()) > 512:
            break
        kept += character
    return kept


def check_requests_as_typed(asker, other, prefix, trigger="!pickup"):
    """Requests as people type them, with a space at the end (irssi's nick completion leaves one,
    and InspIRCd relays it) and runs of spaces, are answered."""
    for text, to in ((f"{trigger} hello ", asker), (f"  {trigger}  hello  {other.nick} ", other),
                     (f"{trigger}  hello ", asker)):
        asker.say(text)
        notices = to.answers()
        check(notices == [f":{prefix} NOTICE {to.nick} :Hello, world.".encode()],
              f"{text!r} is answered to {to.nick}: {notices}")


def check_explanations(asker, others, prefix, trigger="!pickup"):
    """A request that gets no pickup brings the asker, and nobody else, a short NOTICE that says
    why: the code and the codes there are, the usage, who is not in the channel."""
    for text, told in EXPLANATIONS:
        text, told = text.format(trigger=trigger), told.format(trigger=trigger)
        asker.say(text)
        notices = asker.answers()
        check(notices == [f":{prefix} NOTICE {asker.nick} :{told}".encode()],
              f"{text!r} tells {asker.nick} {told!r}: {notices}")
    heard = [notice for other in others for notice in other.notices(0.2)]
    check(heard == [], f"and nobody else: {heard}")


def check_sender_limit(flooder, other, burst, trigger="!pickup"):
    """A flood from one sender gets that sender's burst, and one NOTICE that says how long to
    wait, then nothing; a new nick keeps its user@host's limit, and another sender is answered
    meanwhile."""
    flood = burst + 10
    for _ in range(flood):
        flooder.say("!pickup hello")
    notices = flooder.answers(burst + 1, then=QUIET)
    check(len(notices) == burst + 1 and
          re.search(rb" NOTICE \S+ :You ask too often: wait \d+ s\.$", notices[-1]) is not None,
          f"a flood of {flood} requests gets the sender's burst of {burst}, and one word of "
          f"waiting: {len(notices)}, the last {notices[-1:]}")
    flooder.send(f"NICK {flooder.nick}2\r\n")
    flooder.nick += "2"
    flooder.say(f"{trigger} hello")
    check(flooder.notices(QUIET) == [], "a new nick keeps its user@host's limit")
    other.say("!pickup hello")
    check(len(other.answers()) == 1, "and another sender is answered meanwhile")


def test_options():
    """What the environment gives a host test (see above): the library and tool as absolute
    paths, the server to run on, and whether the host's writes are slowed."""
    server = os.environ.get("TOMBOLIX_IRC_SERVER", "ngircd")
    if server not in SERVERS:
        raise Failure(f"TOMBOLIX_IRC_SERVER is {server!r}, not one of {sorted(SERVERS)}")
    paths = {}
    for name in ("library", "tool"):
        variable = f"TOMBOLIX_{name.upper()}"
        if not os.environ.get(variable):
            raise Failure(f"{variable} names no {name}: set it to the build's")
        paths[name] = os.path.abspath(os.environ[variable])
    return types.SimpleNamespace(server=server, slow_writes=os.environ.get(
        "TOMBOLIX_SLOW_WRITES") == "1", **paths)


def slowed(command, slow=True):
    """`command`, when `slow`, under strace, which holds each write of it and of its children
    back for 2 ms, as a loaded machine or a slow network would: replies must still leave whole
    and in order, and the host keep reading while it writes. Start it in a session of its own,
    so that stop and signal_process reach the host."""
    if not slow:
        return command
    return ["strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=write,sendto,sendmsg",
            "-e", "inject=write,sendto,sendmsg:delay_enter=2000", *command]


@contextlib.contextmanager
def host_in_channel(work, start, nick, seconds, what, server="ngircd"):
    """The `server` (a name of SERVERS) with PICKUP_FILE in work/pickups and the host that
    `start(port)` starts as `nick`; raw clients alice and carol in the channel with it, dave on
    the server outside. Yields the host's process, the server's port, alice, carol, dave and the
    host's prefix; stops them all after."""
    os.makedirs(os.path.join(work, "pickups"))
    with open(os.path.join(work, "pickups", "pickup.ini"), "w", encoding="utf-8") as out:
        out.write(PICKUP_FILE)
    server = SERVERS[server](work).start()
    host = None
    clients = []
    try:
        host = start(server.port)
        for name, join in (("alice", CHANNEL), ("carol", CHANNEL), ("dave", None)):
            clients.append(RawClient(server.port, name, join=join))
        alice = clients[0]
        wait_for(lambda: nick in alice.members(), seconds, what)
        yield (host, server.port, *clients, alice.prefix_of(nick))
    finally:
        for client in clients:
            client.close()
        stop(host)
        server.stop()


class IrcTest(unittest.TestCase):
    """A test that runs programs, with `self.options` from the environment (test_options): each
    test method gets a new directory, `self.work`, and must end within `time_limit` seconds.
    `in_work(body)` runs `body(work)` there; when it fails, the end of each log is shown."""

    time_limit = 100

    def programs(self):
        """The programs the test needs on PATH."""
        return (self.options.server,)

    def logs(self):
        """The logs in the work directory to show when the test fails; by default every *.log."""
        return sorted(name for name in os.listdir(self.work) if name.endswith(".log"))

    def setUp(self):
        self.options = test_options()
        for program in self.programs():
            if shutil.which(program) is None:
                self.fail(f"{program} is not installed")

        def out_of_time(*_):
            raise Failure(f"the time limit of {self.time_limit} s is reached")
        signal.signal(signal.SIGALRM, out_of_time)
        signal.alarm(self.time_limit)
        self.addCleanup(signal.alarm, 0)
        self.work = tempfile.mkdtemp(prefix="tombolix-test-")
        self.addCleanup(shutil.rmtree, self.work, ignore_errors=True)

    def in_work(self, body):
        try:
            body(self.work)
        except Failure:
            for log in self.logs():
                path = os.path.join(self.work, log)
                if os.path.exists(path):
                    print(f"--- {log}", file=sys.stderr)
                    with open(path, errors="replace") as file:
                        print(file.read()[-6000:], file=sys.stderr)
            raise


def check_hostile_senders(port, trigger="!pickup"):
    """Malformed requests, requests sent faster than they are answered, and a sender who vanishes
    leave the host answering: what the host cannot take apart gets at most a word of why, to the
    sender alone, in one clean line (no control bytes), each request of a burst written at once
    its answer, in order, and the next sender is answered, but not to the one who vanished. (A
    NUL is not among them: ngircd reads nothing more from a client after one.)"""
    mallory = RawClient(port, "mallory")
    try:
        for data, what, told in (
                (b"!pickup h\xff\xfello", "a code that is not UTF-8",
                 rb"No pickup h.*llo\. Codes: hello, "),
                (b"!pickup hello al\x01ice", "a target with a control byte",
                 rb"Pickups go to a nickname\. "),
                (b"!pickup hello al ice", "too many words", rb"Usage: !pickup CODE \[NICK\]\. "),
                # Said back cut short, so that the codes still fit.
                (b"!pickup " + b"x" * 300, "a code as long as a line",
                 rb"No pickup x{39}\xe2\x80\xa6\. Codes: hello, "),
                (b"\x01ACTION !pickup hello\x01", "an action", None)):
            mallory.send_bytes(b"PRIVMSG " + CHANNEL.encode() + b" :" + data + b"\r\n")
            if told is None:
                check(mallory.notices(QUIET) == [], f"nothing for {what}")
                continue
            notices = mallory.answers(then=QUIET)
            check(len(notices) == 1 and re.match(rb":\S+ NOTICE mallory :" + told, notices[0])
                  and not re.search(rb"[\x00-\x1f\x7f]", notices[0]),
                  f"for {what}, one clean word of why: {notices}")
        # Two requests in one write, and two more as the first answer arrives.
        burst = b"".join(b"PRIVMSG " + CHANNEL.encode() + f" :{trigger} {code}\r\n".encode()
                         for code in ("hello", "nosuch"))
        mallory.send_bytes(burst)
        notices = mallory.answers(1, then=0)
        mallory.send_bytes(burst)
        notices += mallory.answers(4 - len(notices))
        told = [notice.split(b" :", 1)[1].split(b".", 1)[0] for notice in notices]
        check(told == [b"Hello, world", b"No pickup nosuch"] * 2,
              f"requests written faster than they are answered each get theirs, in order: "
              f"{told}")
        vanishing = RawClient(port, "vanishing")
        vanishing.say(f"{trigger} hello")
        vanishing.close()
        mallory.say(f"{trigger} hello")
        notices = mallory.answers()
        check(len(notices) == 1 and notices[0].endswith(b" NOTICE mallory :Hello, world."),
              "after a sender who asked and vanished, the next one is answered")
        # The server tells the host of the QUIT before it relays what comes after it.
        wait_for(lambda: "vanishing" not in mallory.members(), 10, "the vanished sender's QUIT")
        mallory.say(f"{trigger} hello vanishing")
        notices = mallory.answers()
        check(len(notices) == 1 and
              notices[0].endswith(f" NOTICE mallory :vanishing is not in {CHANNEL}.".encode()),
              f"and one who vanished is no target: {notices}")
    finally:
        mallory.close()


def start_logged(command, log, mode="w", **popen):
    """Starts `command` with no input and its output, standard error too, in the file `log`.
    Started in a session of its own, it heads a process group that signal_process reaches whole,
    also once the process itself has ended and been waited for."""
    with open(log, mode) as out:
        process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=out,
                                   stderr=subprocess.STDOUT, **popen)
    process.group = process.pid if popen.get("start_new_session") else None
    return process


def signal_process(process, number):
    """Sends signal `number` to `process`, and to all of its process group when it heads one of
    its own (a host started in a session of its own, as under strace, which holds such signals
    back from itself but not from the host, and may end before the host, leaving it running)."""
    group = getattr(process, "group", None)
    try:
        if group is None and process.poll() is None and os.getpgid(process.pid) == process.pid:
            group = process.pid
        if group is not None:
            os.killpg(group, number)
        elif process.poll() is None:
            process.send_signal(number)
    except ProcessLookupError:
        pass


def stop(process, seconds=10):
    """Stops `process` if it still runs: politely, then for sure."""
    if process is not None and process.poll() is None:
        signal_process(process, signal.SIGTERM)
        try:
            process.wait(seconds)
        except subprocess.TimeoutExpired:
            signal_process(process, signal.SIGKILL)
            process.wait()


class ServerProcess:
    """An IRC server on loopback, started with a configuration of its own in `directory`; its
    output goes to NAME.log there. A TLS port needs cert.pem and key.pem in `directory`, and a
    password makes the server ask every client for it."""

    name = ""

    def __init__(self, directory, port=None, tls_port=None, password=None):
        self.directory = directory
        self.port = port or free_port()
        self.tls_port = tls_port
        self.password = password
        self.log = os.path.join(directory, f"{self.name}.log")
        self.process = None

    def command(self):
        raise NotImplementedError

    def start(self):
        self.process = start_logged(self.command(), self.log, "a")
        deadline = time.monotonic() + 10
        while True:
            try:
                socket.create_connection(("127.0.0.1", self.port), timeout=0.5).close()
                break
            except OSError:
                if time.monotonic() > deadline or self.process.poll() is not None:
                    raise Failure(f"{self.name} did not start listening") from None
                time.sleep(0.1)
        return self

    def stop(self):
        stop(self.process, 5)


class Server(ServerProcess):
    """ngircd on loopback."""

    name = "ngircd"

    def command(self):
        config = os.path.join(self.directory, "ngircd.conf")
        tls = TLS_CONFIG.format(directory=self.directory, tls_port=self.tls_port) \
            if self.tls_port else ""
        with open(config, "w") as out:
            out.write(SERVER_CONFIG.format(
                port=self.port, directory=self.directory, nicklen=NICKLEN, tls=tls,
                password=f"Password = {self.password}" if self.password else ""))
        return ["ngircd", "--nodaemon", "--passive", "--config", config]


class InspircdServer(ServerProcess):
    """Debian's InspIRCd on loopback. (It refuses to run as root unless told.)"""

    name = "inspircd"

    def command(self):
        config = os.path.join(self.directory, "inspircd.conf")
        with open(os.path.join(self.directory, "inspircd.motd"), "w") as out:
            out.write("Tombolix test server\n")
        tls = INSPIRCD_TLS.format(directory=self.directory, tls_port=self.tls_port) \
            if self.tls_port else ""
        with open(config, "w") as out:
            out.write(INSPIRCD_CONFIG.format(
                port=self.port, directory=self.directory, nicklen=NICKLEN, tls=tls,
                log=self.log, password=f'password="{self.password}"' if self.password else ""))
        command = ["inspircd", "--nofork", "--config", config]
        return command + ["--runasroot"] if os.geteuid() == 0 else command


# The servers a host test can run on, by the name that --server gives.
SERVERS = {server.name: server for server in (Server, InspircdServer)}


class LineReader:
    """The raw IRC line reader: the lines that arrive on a socket, each up to its LF, without the
    CR LF that ends it, as bytes."""

    def __init__(self, sock):
        self.sock = sock
        self.buffer = b""

    def line(self, seconds):
        """The next line within `seconds`, or None; raises Closed when the peer closed the
        connection (or reset it) first."""
        deadline = time.monotonic() + seconds
        while b"\n" not in self.buffer:
            left = deadline - time.monotonic()
            if left <= 0:
                return None
            self.sock.settimeout(left)
            try:
                chunk = self.sock.recv(65536)
            except socket.timeout:
                continue
            except ConnectionResetError:
                chunk = b""
            if not chunk:
                raise Closed()
            self.buffer += chunk
        line, self.buffer = self.buffer.split(b"\n", 1)
        return line[:-1] if line.endswith(b"\r") else line


class RawClient:
    """A client on a plain socket, which sees the lines as the server sends them."""

    def __init__(self, port, nick, join=CHANNEL):
        self.nick = nick
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=10)
        self.reader = LineReader(self.sock)
        self.send(f"NICK {nick}\r\nUSER {nick} 0 * :raw client\r\n")
        self.lines_until(lambda line: b" 001 " in line, 10)
        if join:
            self.join(join)

    def send(self, text):
        self.sock.sendall(text.encode())

    def send_bytes(self, data):
        self.sock.sendall(data)

    def join(self, channel):
        self.send(f"JOIN {channel}\r\n")
        self.lines_until(lambda line: b" 366 " in line, 10)

    def say(self, text, channel=CHANNEL):
        self.send(f"PRIVMSG {channel} :{text}\r\n")

    def lines(self, seconds):
        """Every line that arrives within `seconds`."""
        return self.read(lambda line: False, seconds)

    def lines_until(self, done, seconds):
        """The lines that arrive until one satisfies `done`, that one included."""
        lines = self.read(done, seconds)
        if not lines or not done(lines[-1]):
            raise Failure(f"{self.nick}: timed out; lines seen: {lines[-5:]}")
        return lines

    def read(self, done, seconds):
        """The lines that arrive within `seconds`, until one satisfies `done` or the server
        closes the connection; PINGs are answered, and not among them."""
        lines = []
        deadline = time.monotonic() + seconds
        while True:
            try:
                line = self.reader.line(max(0, deadline - time.monotonic()))
            except Closed:
                return lines
            if line is None:
                return lines
            if line.startswith(b"PING"):
                self.sock.sendall(b"PONG" + line[4:] + b"\r\n")
                continue
            lines.append(line)
            if done(line):
                return lines

    def is_notice(self, line):
        return f" NOTICE {self.nick} :".encode() in line

    def notices(self, seconds):
        """The NOTICE lines to this client that arrive within `seconds`."""
        return [line for line in self.lines(seconds) if self.is_notice(line)]

    def answers(self, count=1, seconds=15, then=1.0):
        """The NOTICE lines to this client: the first `count` as soon as they arrive, within
        `seconds` however slow a loaded machine is, then any more within `then` seconds."""
        seen = []

        def enough(line):
            if self.is_notice(line):
                seen.append(line)
            return len(seen) >= count
        self.read(enough, seconds)
        return seen + self.notices(then)

    def prefix_of(self, nick):
        """`nick`'s prefix, "nick!user@host", as the server relays it (from USERHOST)."""
        self.send(f"USERHOST {nick}\r\n")
        line = self.lines_until(lambda line: b" 302 " in line, 10)[-1]
        reply = line.split(b" :", 1)[1].decode().strip()
        name, _, userhost = reply.partition("=")
        if not userhost:
            raise Failure(f"{nick} is not on the server")
        return f"{name.rstrip('*')}!{userhost[1:]}"

    def members(self, channel=CHANNEL):
        """The nicks in `channel`, without their mode prefixes, from NAMES."""
        self.send(f"NAMES {channel}\r\n")
        nicks = set()
        for line in self.lines_until(lambda line: b" 366 " in line, 10):
            if b" 353 " in line:
                nicks.update(name.lstrip("@+%&~!") for name in
                             line.split(b" :", 1)[1].decode().split())
        return nicks

    def close(self):
        self.sock.close()
