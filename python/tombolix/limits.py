"""Flood limits: token buckets for each sender, by user@host, and for each channel."""

import math
import time
from typing import Callable, Optional

from .refusal import Refusal, Refused
from .request import irc_lower

# Buckets kept at most: beyond, the full ones, which remember nothing, are let go, and then the
# oldest, so that a flood from many addresses cannot fill the memory.
KEPT_BUCKETS = 1000

Clock = Callable[[], float]


def is_burst(requests: int) -> bool:
    """Whether `requests` can be a burst of FloodLimits: a whole number from 1."""
    return requests >= 1


def is_interval(seconds: float) -> bool:
    """Whether `seconds` can be an interval of FloodLimits: a number of seconds, 0 or more. An
    infinite one is none: its wait could not be told, and NaN would let every request pass."""
    return math.isfinite(seconds) and seconds >= 0


def sender_key(nick: str, user: Optional[str], host: Optional[str]) -> str:
    """Whose allowance a message from nick!user@host draws on: the person at user@host, whatever
    nick they take, or the nick when the server shows no user@host."""
    if user and host:
        return f"{user}@{host}".lower()
    return irc_lower(nick)


class TokenBucket:
    """A burst of `burst` requests, then one every `interval` seconds. `refused` counts the
    requests refused since the last that passed."""

    def __init__(self, burst: int, interval: float, clock: Clock = time.monotonic) -> None:
        self.burst = burst
        self.interval = interval
        self.clock = clock
        self.tokens = float(burst)
        self.last = clock()
        self.refused = 0

    def refill(self) -> None:
        now = self.clock()
        if self.interval > 0:
            self.tokens = min(self.burst, self.tokens + (now - self.last) / self.interval)
        else:
            self.tokens = self.burst
        self.last = now

    def take(self) -> bool:
        """Whether one more request may pass now."""
        self.refill()
        if self.tokens < 1:
            self.refused += 1
            return False
        self.tokens -= 1
        self.refused = 0
        return True

    def wait(self) -> float:
        """Seconds until one more request may pass."""
        self.refill()
        return max(0.0, (1 - self.tokens) * self.interval)

    def full(self) -> bool:
        self.refill()
        return self.tokens >= self.burst


def _limited(kind: Refusal, bucket: TokenBucket) -> Refused:
    return Refused(kind, wait=bucket.wait(), again=bucket.refused > 1)


class FloodLimits:
    """The limits a host applies before it answers: each sender, told apart by user@host so that
    a change of nick does not reset them, and each channel as a whole. Raises ValueError for a
    burst that is_burst refuses or an interval that is_interval refuses."""

    def __init__(self, sender_burst: int = 3, sender_interval: float = 5.0,
                 channel_burst: int = 6, channel_interval: float = 2.0,
                 clock: Clock = time.monotonic) -> None:
        for name, burst in (("sender_burst", sender_burst), ("channel_burst", channel_burst)):
            if not is_burst(burst):
                raise ValueError(f"{name} must be at least 1")
        for name, interval in (("sender_interval", sender_interval),
                               ("channel_interval", channel_interval)):
            if not is_interval(interval):
                raise ValueError(f"{name} must be a number of seconds, 0 or more")
        self.sender_burst = sender_burst
        self.sender_interval = sender_interval
        self.channel_burst = channel_burst
        self.channel_interval = channel_interval
        self.clock = clock
        self.senders: dict[str, TokenBucket] = {}
        self.channels: dict[str, TokenBucket] = {}

    def _bucket(self, buckets: dict[str, TokenBucket], key: str, burst: int,
                interval: float) -> TokenBucket:
        bucket = buckets.get(key)
        if bucket is None:
            if len(buckets) >= KEPT_BUCKETS:
                for old in [old for old, kept in buckets.items() if kept.full()]:
                    del buckets[old]
                while len(buckets) >= KEPT_BUCKETS:
                    del buckets[next(iter(buckets))]
            bucket = buckets[key] = TokenBucket(burst, interval, self.clock)
        return bucket

    def refusal(self, sender: str, channel: str) -> Optional[Refused]:
        """Why a request from `sender` (as sender_key names them) in `channel` must wait
        (SENDER_LIMITED or CHANNEL_LIMITED), or None when it may pass, and then it counts. The
        refusal is `again` when that sender's, or that channel's, limit refused before with
        nothing let through since: one refusal tells of a flood, the rest would feed it."""
        bucket = self._bucket(self.senders, sender, self.sender_burst, self.sender_interval)
        if not bucket.take():
            return _limited(Refusal.SENDER_LIMITED, bucket)
        bucket = self._bucket(self.channels, irc_lower(channel), self.channel_burst,
                              self.channel_interval)
        if not bucket.take():
            return _limited(Refusal.CHANNEL_LIMITED, bucket)
        return None
