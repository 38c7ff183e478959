"""The connection to the server: opened within a time limit, TLS included, with what went wrong
said in the operator's words; bytes read and lines written; and the delays between attempts."""

import asyncio
import logging
import socket
import ssl
import time
from typing import Callable, Optional, Sequence

from .settings import Settings, SettingError

log = logging.getLogger("tombolix-bot")

# Seconds between reconnections, one more step each time; the count starts again only after a
# connection stayed up for STABLE_SECONDS, so a server that welcomes and drops at once is not
# hammered.
RECONNECT_SECONDS = (1, 2, 5, 10, 30)
STABLE_SECONDS = 60
# Bytes read at once.
READ_SIZE = 1 << 16
# Bytes waiting to be written beyond which the server is taken to read no more: the bot writes
# little, so that only a server that stopped reading lets this much pile up.
WRITE_BACKLOG_LIMIT = 1 << 20

Clock = Callable[[], float]


class Backoff:
    """The delay before the next connection: RECONNECT_SECONDS, one step further each time,
    starting again only after a connection stayed up for `stable` seconds since its welcome."""

    def __init__(self, steps: Sequence[float] = RECONNECT_SECONDS,
                 stable: float = STABLE_SECONDS, clock: Clock = time.monotonic) -> None:
        self.steps = steps
        self.stable = stable
        self.clock = clock
        self.attempt = 0
        self.welcomed_at: Optional[float] = None

    def welcomed(self) -> None:
        self.welcomed_at = self.clock()

    def next_delay(self) -> float:
        if self.welcomed_at is not None and self.clock() - self.welcomed_at >= self.stable:
            self.attempt = 0
        self.welcomed_at = None
        delay = self.steps[min(self.attempt, len(self.steps) - 1)]
        self.attempt += 1
        return delay


def tls_context(settings: Settings) -> Optional[ssl.SSLContext]:
    """The TLS context to connect with, the client certificate loaded, or None without --tls;
    raises SettingError."""
    if not settings.tls:
        return None
    try:
        context = ssl.create_default_context(cafile=settings.ca_file)
    except (ssl.SSLError, OSError) as error:
        raise SettingError(f"cannot read the CA file {settings.ca_file}: {error}") from None
    if settings.client_cert is not None:
        try:
            context.load_cert_chain(settings.client_cert, settings.client_key)
        except (ssl.SSLError, OSError) as error:
            raise SettingError(f"cannot load the client certificate {settings.client_cert}: "
                               f"{getattr(error, 'reason', None) or error}") from None
    if settings.insecure:
        log.warning("TLS without verifying the server's certificate: anybody between the "
                    "bot and %s can read and change what they say", settings.server)
        context.check_hostname = False
        context.verify_mode = ssl.CERT_NONE
    return context


class ConnectFailure(Exception):
    """A connection that could not be made; its text says why, in the bot's words."""


def said(error: OSError) -> str:
    """What went wrong with the connection, in words: the system's, or, for an error without
    any (asyncio's bare ConnectionResetError when the server hangs up), its kind."""
    words = error.strerror or str(error)
    if words:
        return words
    if isinstance(error, ConnectionError):
        return "the server closed the connection"
    return type(error).__name__


# What OpenSSL says when the other end does not speak TLS at all.
NOT_TLS = ("WRONG_VERSION_NUMBER", "RECORD_LAYER_FAILURE", "PACKET_LENGTH_TOO_LONG")


class Link:
    """An open connection: bytes in, lines out."""

    def __init__(self, reader: asyncio.StreamReader, writer: asyncio.StreamWriter) -> None:
        self.reader = reader
        self.writer = writer

    async def read(self) -> bytes:
        """What the server sent next; b"" once it closed the connection. Raises OSError when
        reading failed."""
        return await self.reader.read(READ_SIZE)

    def send(self, line: str) -> None:
        """Sends one line, which the caller has made fit, without waiting."""
        if not self.writer.is_closing():
            self.writer.write(line.encode() + b"\r\n")

    def backlog(self) -> int:
        """The bytes written that the server has not taken yet."""
        return self.writer.transport.get_write_buffer_size()

    def close(self) -> None:
        """Closes the connection once what was written has gone out."""
        self.writer.close()

    def abort(self) -> None:
        """Closes the connection at once."""
        self.writer.transport.abort()


async def connected_socket(host: str, port: int) -> socket.socket:
    """A socket connected to host:port, trying each of its addresses in turn; raises OSError."""
    loop = asyncio.get_running_loop()
    failure: OSError = OSError(f"{host} has no address")
    for family, kind, protocol, _, address in await loop.getaddrinfo(
            host, port, type=socket.SOCK_STREAM):
        sock = socket.socket(family, kind, protocol)
        sock.setblocking(False)
        try:
            await loop.sock_connect(sock, address)
            return sock
        except OSError as error:
            failure = error
        except BaseException:
            sock.close()
            raise
        sock.close()
    raise failure


async def open_link(host: str, port: int, tls: Optional[ssl.SSLContext],
                    seconds: float) -> Link:
    """A Link to host:port, TLS done, within `seconds`; raises ConnectFailure. TLS starts on
    the connected socket before anything is read from it, so that what a plain server says
    first meets the handshake."""
    deadline = time.monotonic() + seconds

    def left() -> float:
        return max(0.01, deadline - time.monotonic())

    try:
        sock = await asyncio.wait_for(connected_socket(host, port), left())
    except asyncio.TimeoutError:
        raise ConnectFailure(f"no connection within {seconds:g} s") from None
    except OSError as error:
        raise ConnectFailure(said(error)) from None
    plain = f"is port {port} a plain one? (then without --tls)"
    try:
        reader, writer = await asyncio.wait_for(asyncio.open_connection(
            sock=sock, ssl=tls, server_hostname=host if tls else None,
            ssl_handshake_timeout=seconds + 1 if tls else None), left())
    except asyncio.TimeoutError:
        sock.close()
        raise ConnectFailure(f"no TLS handshake within {seconds:g} s: {plain}") from None
    except ssl.SSLCertVerificationError as error:
        sock.close()
        raise ConnectFailure(str(error)) from None
    except ssl.SSLError as error:
        sock.close()
        if error.reason in NOT_TLS:
            raise ConnectFailure(f"the server does not answer in TLS: {plain}") from None
        raise ConnectFailure(f"TLS: {error}") from None
    except OSError as error:
        sock.close()
        raise ConnectFailure(f"the connection ended in the TLS handshake: {said(error)}") from None
    return Link(reader, writer)
