# Copyright (c) 2026 Tombolix developers <developers@tombolix.invalid>
# Licensed under the MIT licence; see the file LICENSE of Tombolix.

"""The plugin's settings in Limnoria's registry, under supybot.plugins.Tombolix.

Global values, which say which library, tool and directory the bot uses, take the owner
capability to change; the values of a channel, its pickup file, its trigger and whether it is told
why a request got no pickup, take that channel's op capability, as Limnoria's Config plugin asks
for channel values. A value that can never work (a library that does not load, a file name the
library never reads, a trigger of two words) is refused when it is set; while the bot starts,
values are taken as the configuration file has them, and the start-up check says what is wrong.
"""

import tombolix
from supybot import conf, registry, world


def configure(advanced):
    from supybot.questions import something
    conf.registerPlugin("Tombolix", True)
    directory = something("In which directory are the pickup files?",
                          default=conf.supybot.directories.data.dirize("tombolix"))
    Tombolix.directory.setValue(directory)


def configured_library():
    """The library that the settings name, or None when it cannot be loaded."""
    try:
        return tombolix.Library(conf.supybot.plugins.Tombolix.library() or None)
    except OSError:
        return None


class Interval(registry.Float):
    """Value must be a number of seconds, zero or more."""
    __slots__ = ()
    errormsg = "Value must be a number of seconds, zero or more, not %r."

    def setValue(self, v):
        if not tombolix.is_interval(v):
            self.error(v)
        super().setValue(v)


class LibraryPath(registry.String):
    """Value must be a Tombolix library that loads, or empty for the installed one."""
    __slots__ = ()
    errormsg = "Value must be a Tombolix library that loads, or empty for the installed one."

    def setValue(self, v):
        if v and not world.starting:
            try:
                tombolix.Library(v)
            except OSError:
                self.error()
        super().setValue(v)


class PickupFileName(registry.String):
    """Value must be a file name that the library reads, one word below the directory."""
    __slots__ = ()
    errormsg = ("Value must be a file name that the library reads: one word below the "
                "directory, not %r.")

    def setValue(self, v):
        library = None if world.starting else configured_library()
        if library is not None and tombolix.file_name_problem(library, v) is not None:
            self.error(v)
        super().setValue(v)


class Trigger(registry.String):
    """Value must be one word, or empty for none."""
    __slots__ = ()
    errormsg = "Value must be one word, or empty for none, not %r."

    def setValue(self, v):
        if v and not tombolix.is_one_word(v):
            self.error(v)
        super().setValue(v)


Tombolix = conf.registerPlugin("Tombolix")
conf.registerGlobalValue(Tombolix, "library", LibraryPath("", """The Tombolix library; empty
    for the installed one (libTombolix.so.0)."""))
conf.registerGlobalValue(Tombolix, "directory", registry.String("", """The directory of the
    pickup files; empty for tombolix in the bot's data directory."""))
conf.registerChannelValue(Tombolix, "file", PickupFileName("pickup.ini", """The pickup file's
    name in that directory, one word."""))
conf.registerChannelValue(Tombolix, "trigger", Trigger("", """A word that starts a request in
    a channel message, without the bot's prefix, as in "!pickup CODE [NICK]"; empty for none,
    so that only the pickup command answers."""))
conf.registerChannelValue(Tombolix, "explain", registry.Boolean(True, """Whether a request that
    gets no pickup is told why, in a short NOTICE to whoever asked (an unknown code with the
    codes there are, a target not in the channel), and a request without a code, or with
    "help", the usage and the codes. The log has the full reason either way."""))
conf.registerGlobalValue(Tombolix, "checker", registry.String(tombolix.DEFAULT_CHECKER, """The
    tombolix tool, which checks the pickup files at start and for the check command."""))
conf.registerGroup(Tombolix, "limits")
conf.registerGlobalValue(Tombolix.limits, "senderBurst", registry.PositiveInteger(3, """Requests
    a sender, told apart by user@host, may make at once."""))
conf.registerGlobalValue(Tombolix.limits, "senderInterval", Interval(5.0,
    """Seconds after which a sender may make one more request."""))
conf.registerGlobalValue(Tombolix.limits, "channelBurst", registry.PositiveInteger(6, """Requests
    a channel may make at once."""))
conf.registerGlobalValue(Tombolix.limits, "channelInterval", Interval(2.0,
    """Seconds after which a channel may make one more request."""))
