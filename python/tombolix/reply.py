"""The library's reply fitted to one IRC line, as the server relays it."""

# A line, CR LF included, is at most 512 bytes, also as the server relays it with the sender's
# prefix in front.
IRC_LINE_LIMIT = 512
# Until the server shows the host its own prefix, room is kept for the longest one it may add: a
# user name of up to 10 bytes with the "~" of an unchecked ident, and a host name of up to 63.
LONGEST_USER = 11
LONGEST_HOST = 63


def prefix_length(nick, prefix=None):
    """The bytes of the prefix ("nick!user@host") that the server puts before the host's lines:
    those of `prefix` as the server showed it, or the longest it may be for `nick`."""
    if prefix:
        return len(prefix.encode())
    return len(nick.encode()) + 1 + LONGEST_USER + 1 + LONGEST_HOST


def fit_notice(reply, target, prefix_bytes):
    """The text of a NOTICE to `target` for the library's `reply`, or None when there is none:
    no reply, a reply for another target, or nothing left to send.

    The text loses every CR, LF and NUL, and is cut at a UTF-8 character's boundary so that
    ":PREFIX NOTICE TARGET :TEXT" with CR LF, a prefix of `prefix_bytes` bytes, fits one line.
    """
    head = f"NOTICE {target} "
    if reply is None or not reply.startswith(head):
        return None
    text = reply[len(head):].replace("\r", "").replace("\n", "").replace("\x00", "")
    # ":" PREFIX " " before the command, CR LF after the text.
    room = IRC_LINE_LIMIT - (prefix_bytes + 2) - len(f"NOTICE {target} :".encode()) - 2
    encoded = text.encode()
    if len(encoded) > room:
        text = encoded[:max(room, 0)].decode(errors="ignore")
    return text or None
