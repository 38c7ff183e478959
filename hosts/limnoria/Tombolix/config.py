# Copyright (c) 2026 Tombolix developers <developers@tombolix.invalid>
# Licensed under the MIT licence; see the file LICENSE of Tombolix.

"""The plugin's settings in Limnoria's registry, under supybot.plugins.Tombolix.

Global values, which say which library, tool and directory the bot uses, take the owner
capability to change; the values of a channel, its pickup file and its trigger, take that
channel's op capability, as Limnoria's Config plugin asks for channel values.
"""

from supybot import conf, registry


def configure(advanced):
    from supybot.questions import something
    conf.registerPlugin("Tombolix", True)
    directory = something("In which directory are the pickup files?",
                          default=conf.supybot.directories.data.dirize("tombolix"))
    Tombolix.directory.setValue(directory)


class NonNegativeFloat(registry.Float):
    """Value must be a number of seconds, zero or more."""
    __slots__ = ()
    errormsg = "Value must be a number of seconds, zero or more, not %r."

    def setValue(self, v):
        if v < 0:
            self.error(v)
        super().setValue(v)


Tombolix = conf.registerPlugin("Tombolix")
conf.registerGlobalValue(Tombolix, "directory", registry.String("", """The directory of the
    pickup files; empty for tombolix in the bot's data directory."""))
conf.registerChannelValue(Tombolix, "file", registry.String("pickup.ini", """The pickup file's
    name in that directory, one word."""))
conf.registerChannelValue(Tombolix, "trigger", registry.String("", """A word that starts a
    request in a channel message, without the bot's prefix, as in "!pickup CODE [NICK]";
    empty for none, so that only the pickup command answers."""))
conf.registerGlobalValue(Tombolix, "library", registry.String("", """The Tombolix library;
    empty for the installed one (libTombolix.so.0)."""))
conf.registerGlobalValue(Tombolix, "checker", registry.String("tombolix", """The tombolix tool,
    which checks the pickup file at start and for the check command."""))
conf.registerGroup(Tombolix, "limits")
conf.registerGlobalValue(Tombolix.limits, "senderBurst", registry.PositiveInteger(3, """Requests
    a sender, told apart by user@host, may make at once."""))
conf.registerGlobalValue(Tombolix.limits, "senderInterval", NonNegativeFloat(5.0,
    """Seconds after which a sender may make one more request."""))
conf.registerGlobalValue(Tombolix.limits, "channelBurst", registry.PositiveInteger(6, """Requests
    a channel may make at once."""))
conf.registerGlobalValue(Tombolix.limits, "channelInterval", NonNegativeFloat(2.0,
    """Seconds after which a channel may make one more request."""))
