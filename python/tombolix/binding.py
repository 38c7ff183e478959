"""The library's one export, Pickup, called through ctypes as a host calls it."""

import ctypes
import os
import threading

# The soname of the runtime library, by which the dynamic loader finds the installed one
# (LD_LIBRARY_PATH, the loader's cache, the system's library directories).
SONAME = "libTombolix.so.0"
# The size of the reply buffer, terminator included, as tombolix.h gives it.
REPLY_CAPACITY = 4096

# The library reads the pickup file relative to the process's current directory, which every
# thread shares: calls that move into a directory for their lookup take turns.
_current_directory = threading.Lock()


class Library:
    """The Tombolix library, loaded once."""

    def __init__(self, path=None):
        """Loads the library at `path`, or by its soname as the dynamic loader finds it; raises
        OSError when it cannot be loaded or has no Pickup."""
        self.path = path or SONAME
        try:
            self._pickup = ctypes.CDLL(self.path).Pickup
        except AttributeError as error:
            raise OSError(f"{self.path} has no Pickup") from error
        self._pickup.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
        self._pickup.restype = None

    def pickup(self, request, directory=None):
        """The reply line for `request` ("WORD1 TARGET FILE CODE"), or None when the library
        wrote none. FILE is read below `directory`, or below the current directory when it is
        None. Requests are sent and replies read as UTF-8; bytes of a reply that are not UTF-8
        come back as U+FFFD. Raises ValueError for a request holding NUL, which would end it
        early, and OSError when `directory` cannot be entered."""
        if "\x00" in request:
            raise ValueError("a request cannot hold NUL")
        request_buffer = ctypes.create_string_buffer(request.encode())
        reply = ctypes.create_string_buffer(REPLY_CAPACITY)
        if directory is None:
            self._pickup(request_buffer, reply)
        else:
            with _current_directory:
                back = os.open(".", os.O_RDONLY | os.O_DIRECTORY | os.O_CLOEXEC)
                try:
                    os.chdir(directory)
                    try:
                        self._pickup(request_buffer, reply)
                    finally:
                        os.fchdir(back)
                finally:
                    os.close(back)
        if reply.value == b"":
            return None
        return reply.value.decode(errors="replace")
