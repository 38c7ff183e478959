#!/usr/bin/env python3
"""An IRC bot that answers "!pickup CODE [NICK]" in its channel with a Tombolix pickup.

    python3 pickup_bot.py --server HOST --port PORT --nick NICK --channel CHANNEL \\
        --library PATH --dir DIR --file NAME

For a channel message "!pickup CODE" or "!pickup CODE NICK" the bot calls Pickup with the request
"BOTNICK TARGET NAME CODE", TARGET being NICK when given and the sender otherwise, with DIR as the
current directory. A reply "NOTICE TARGET TEXT" is sent as an IRC NOTICE to TARGET; no reply, no
message. Needs Debian's python3-irc (the irc.client.IRC API).
"""

import argparse
import ctypes
import os
import re
import signal
import sys

import irc.client

REPLY_CAPACITY = 4096
# A client's line, CR LF included, is at most 512 bytes.
IRC_LINE_LIMIT = 512
# Nicknames as RFC 2812 spells them. Anything else as a target, a channel above all, is refused,
# and so are CR, LF and NUL, which could end the NOTICE early and start a command of their own.
NICK = re.compile(r"^[A-Za-z\[\]\\`_^{|}][A-Za-z0-9\[\]\\`_^{|}-]*$")
# A code is one request word: no space, and nothing that could end a line.
CODE = re.compile(r"^[^\s\x00]+$")
RECONNECT_SECONDS = (1, 2, 5, 10, 30)


def log(message):
    print(f"pickup_bot: {message}", file=sys.stderr, flush=True)


def parse_command(text, sender):
    """(code, target) for "!pickup CODE [NICK]", or None for any other message."""
    words = text.split(" ")
    if not words or words[0] != "!pickup" or len(words) not in (2, 3):
        return None
    code = words[1]
    target = words[2] if len(words) == 3 else sender
    if not CODE.match(code) or not NICK.match(target):
        return None
    return code, target


def notice_text(reply, target):
    """The text of a NOTICE to `target` for the library's `reply`, or None when there is none.

    The text loses every CR, LF and NUL, and is cut, at a character's boundary, so that the
    NOTICE fits one IRC line.
    """
    prefix = f"NOTICE {target} "
    if not reply.startswith(prefix):
        return None
    text = reply[len(prefix):]
    text = text.replace("\r", "").replace("\n", "").replace("\x00", "")
    room = IRC_LINE_LIMIT - 2 - len(f"NOTICE {target} :".encode())
    encoded = text.encode()
    if len(encoded) > room:
        text = encoded[:room].decode(errors="ignore")
    return text


class Library:
    """Pickup from the shared library, called as a host calls it."""

    def __init__(self, path):
        self._pickup = ctypes.CDLL(path).Pickup
        self._pickup.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
        self._pickup.restype = None

    def pickup(self, request):
        """The reply line for `request`, or None when the library wrote none."""
        request_buffer = ctypes.create_string_buffer(request.encode())
        reply = ctypes.create_string_buffer(REPLY_CAPACITY)
        self._pickup(request_buffer, reply)
        if reply.value == b"":
            return None
        return reply.value.decode(errors="replace")


class Bot:
    def __init__(self, options, library):
        self.options = options
        self.library = library
        self.reactor = irc.client.IRC()
        self.connection = self.reactor.server()
        self.attempt = 0
        self.stopping = False
        for event, handler in (
            ("welcome", self.on_welcome),
            ("pubmsg", self.on_pubmsg),
            ("disconnect", self.on_disconnect),
            ("nicknameinuse", self.on_nickname_in_use),
        ):
            self.connection.add_global_handler(event, handler)

    def connect(self):
        try:
            self.connection.connect(self.options.server, self.options.port, self.options.nick)
        except irc.client.ServerConnectionError as error:
            log(f"cannot connect to {self.options.server}:{self.options.port}: {error}")
            self.schedule_reconnect()

    def schedule_reconnect(self):
        if self.stopping:
            return
        delay = RECONNECT_SECONDS[min(self.attempt, len(RECONNECT_SECONDS) - 1)]
        self.attempt += 1
        log(f"reconnecting in {delay} s")
        self.reactor.execute_delayed(delay, self.connect)

    def on_welcome(self, connection, event):
        self.attempt = 0
        connection.join(self.options.channel)
        log(f"connected as {connection.get_nickname()}, joining {self.options.channel}")

    def on_nickname_in_use(self, connection, event):
        connection.nick(connection.get_nickname() + "_")

    def on_disconnect(self, connection, event):
        log("disconnected")
        self.schedule_reconnect()

    def on_pubmsg(self, connection, event):
        # Requests count only in the channel the bot joined.
        if event.target.lower() != self.options.channel.lower():
            return
        sender = irc.client.NickMask(event.source).nick
        command = parse_command(event.arguments[0], sender)
        if command is None:
            return
        code, target = command
        request = f"{connection.get_nickname()} {target} {self.options.file} {code}"
        reply = self.library.pickup(request)
        text = notice_text(reply, target) if reply is not None else None
        log(f"{sender}: !pickup {code} {target}: " + ("no reply" if text is None else "answered"))
        if text is not None:
            connection.notice(target, text)

    def run(self):
        self.connect()
        self.reactor.process_forever()

    def stop(self):
        self.stopping = True
        if self.connection.is_connected():
            self.connection.quit("bye")
            # Let the QUIT reach the server before the socket closes.
            self.reactor.process_once(0.2)
        self.connection.close()


def interrupt(signum, frame):
    raise KeyboardInterrupt


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--server", required=True)
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--nick", required=True)
    parser.add_argument("--channel", required=True)
    parser.add_argument("--library", required=True, help="path of libTombolix.so")
    parser.add_argument("--dir", required=True, help="directory of the pickup file")
    parser.add_argument("--file", required=True, help="name of the pickup file in DIR")
    options = parser.parse_args()
    if not CODE.match(options.file):
        parser.error("--file must be one word")

    library = Library(os.path.abspath(options.library))
    os.chdir(options.dir)
    bot = Bot(options, library)
    signal.signal(signal.SIGTERM, interrupt)
    try:
        bot.run()
    except KeyboardInterrupt:
        log("stopping")
        bot.stop()
    return 0


if __name__ == "__main__":
    sys.exit(main())
