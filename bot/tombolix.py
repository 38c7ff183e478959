"""Pickup from the Tombolix library, for Python hosts.

    import tombolix
    library = tombolix.Library()              # the installed libTombolix.so.0
    reply = library.pickup("bot alice pickup.ini greet")
    if reply is not None:
        print(reply)                           # "NOTICE alice Good morning, friend! ..."

The library reads the pickup file named by the request's third word below the process's current
directory. Requests and replies are str, sent and read as UTF-8; bytes that are not UTF-8 in a
reply come back as U+FFFD.
"""

import ctypes

# The soname of the runtime library, by which the dynamic loader finds the installed one.
SONAME = "libTombolix.so.0"
# The size of the reply buffer, terminator included, as tombolix.h gives it.
REPLY_CAPACITY = 4096


class Library:
    """The library's one export, Pickup, called as a host calls it."""

    def __init__(self, path=SONAME):
        """Loads the library at `path`, or the installed one; raises OSError when it cannot be
        loaded or has no Pickup."""
        try:
            self._pickup = ctypes.CDLL(path).Pickup
        except AttributeError as error:
            raise OSError(f"{path} has no Pickup") from error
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
