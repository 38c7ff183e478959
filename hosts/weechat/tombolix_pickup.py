# SPDX-FileCopyrightText: 2026 Tombolix developers <developers@tombolix.invalid>
#
# SPDX-License-Identifier: MIT
#
# tombolix_pickup.py: answer "!pickup CODE [NICK]" in chosen channels with a Tombolix pickup, a
# NOTICE made from the template stored for CODE in a pickup file, with random picks from its
# lists; a request that gets none is told why, in a short NOTICE to whoever asked.
#
# Needs the Tombolix library (libtombolix0) and its Python package (python3-tombolix), and for
# /tombolix check and try the tombolix tool. Set the channels to answer in, then check the
# pickup file:
#
#     /set plugins.var.python.tombolix_pickup.channels "libera.#games"
#     /tombolix check
#
# History:
#   2026-12-20, Tombolix developers: version 0.1.0, the first.

"""Answers Tombolix pickup requests in the channels its options name, as the user of WeeChat."""

import os
from dataclasses import dataclass, field
from typing import Any, Callable, Optional

try:
    import weechat
except ImportError:
    print("This script runs in WeeChat: /python load tombolix_pickup.py (https://weechat.org)")
    IN_WEECHAT = False
else:
    IN_WEECHAT = True

try:
    import tombolix
except ImportError:
    PACKAGE = False
else:
    PACKAGE = True

SCRIPT_NAME = "tombolix_pickup"
SCRIPT_AUTHOR = "Tombolix developers <developers@tombolix.invalid>"
SCRIPT_VERSION = "0.1.0"
SCRIPT_LICENSE = "MIT"
SCRIPT_DESC = "Answer !pickup CODE [NICK] in chosen channels with Tombolix pickups"
COMMAND = "tombolix"
USAGE = "check || try <code> [<nick>]"
CHECK_MILLISECONDS = 60000
# Replies that /tombolix try shows.
TRIES = 5


def any_text(value):
    return value


def one_word(value):
    if not tombolix.is_one_word(value):
        raise ValueError("takes one word")
    return value


def not_empty(value):
    if not value:
        raise ValueError("takes a value")
    return value


def burst(value):
    try:
        number = int(value)
    except ValueError:
        number = 0
    if not tombolix.is_burst(number):
        raise ValueError("takes a whole number from 1")
    return number


def seconds(value):
    try:
        number = float(value)
    except ValueError:
        number = -1.0
    if not tombolix.is_interval(number):
        raise ValueError("takes a number of seconds, 0 or more")
    return number


def file_name(value):
    library = state.library
    if library is not None and tombolix.file_name_problem(library, value) is not None:
        raise ValueError("takes a file name that the library reads, one word below the "
                         "directory")
    return value


def switch(value):
    if value.lower() not in ("on", "off"):
        raise ValueError("takes on or off")
    return value.lower() == "on"


# Every option, under plugins.var.python.tombolix_pickup: its default, what it takes, and its
# description. A value that it cannot take leaves the default in force, said once.
OPTIONS = {
    "channels": ("", any_text, "channels to answer requests in, comma-separated, as "
                               "server.#channel (for example libera.#games); empty answers "
                               "nowhere"),
    "directory": ("${weechat_data_dir}/tombolix", not_empty,
                  "directory of the pickup file (evaluated, see /help eval), made on load"),
    "file": ("pickup.ini", file_name, "the pickup file's name in that directory"),
    "trigger": ("!pickup", one_word, "the word that starts a request: TRIGGER CODE [NICK]"),
    "sender_burst": ("3", burst, "requests a sender (by user@host) may make at once"),
    "sender_interval": ("5", seconds, "seconds after which a sender may make one more request"),
    "channel_burst": ("6", burst, "requests a channel may make at once"),
    "channel_interval": ("2", seconds,
                         "seconds after which a channel may make one more request"),
    "explain": ("on", switch, "tell whoever asked, in a NOTICE, why a request got no pickup "
                              "(an unknown code, with the codes there are), and the usage for "
                              "the trigger alone or \"help\""),
    "library": ("", any_text,
                "the Tombolix library; empty for the installed one (libTombolix.so.0)"),
    "checker": ("tombolix", not_empty, "the tombolix tool, for /tombolix check and try"),
    "verbose": ("off", switch, "say in the core buffer why each request got no pickup (a fault "
                               "of the pickup file or the library is always said)"),
}
LIMITS = ("sender_burst", "sender_interval", "channel_burst", "channel_interval")



@dataclass
class State:
    """What the script keeps between WeeChat's calls: the options' values as taken, the values
    already said to be wrong, the library (by the path it was loaded for, None for the installed
    one, "" before any), the limits (by their settings), and the tool's runs by their keys."""

    settings: dict[str, Any] = field(default_factory=dict)
    said: dict[str, Optional[str]] = field(default_factory=dict)
    library: Optional["tombolix.Library"] = None
    loaded: Optional[str] = ""
    limits: Optional["tombolix.FloodLimits"] = None
    limit_settings: tuple[Any, ...] = ()
    output: dict[str, tuple[Callable[..., None], str, list[str], list[str]]] = \
        field(default_factory=dict)
    runs: int = 0


state = State()


def setting(name):
    return state.settings[name]


def say(message, buffer=""):
    weechat.prnt(buffer, f"{SCRIPT_NAME}: {message}")


def complain(message, buffer=""):
    weechat.prnt(buffer, f"{weechat.prefix('error')}{SCRIPT_NAME}: {message}")


def once(name, value, message):
    """Says `message` about option `name` holding `value`, unless it was said of that value."""
    if state.said.get(name) != value:
        state.said[name] = value
        complain(message)


def read_options():
    """The options' values, each checked; one that cannot be taken leaves its default."""
    for name, (default, take, _) in OPTIONS.items():
        value = weechat.config_get_plugin(name)
        try:
            state.settings[name] = take(value)
            state.said.pop(name, None)
        except ValueError as why:
            once(name, value, f"{name} {why}, not {value!r}: {default!r}, its default, holds")
            state.settings[name] = take(default)


def directory():
    return weechat.string_eval_path_home(setting("directory"), {}, {}, {})


def load_library(path):
    """Loads the library at `path` (None: the installed one) unless it is loaded; when it cannot
    be, says so, once, and loads the installed one instead."""
    if state.loaded == path:
        return
    state.loaded = path
    state.library = None
    for tried in (path, None) if path is not None else (None,):
        try:
            state.library = tombolix.Library(tried)
        except OSError as error:
            complain(f"cannot load the library: {error}")
            continue
        if tried != path:
            complain("the installed library answers instead")
        return


def settle():
    """Takes the options anew: the library first, by which the pickup file's name is checked,
    then the rest, and the limits when theirs changed."""
    load_library(weechat.config_get_plugin("library") or None)
    read_options()
    limits = tuple(setting(name) for name in LIMITS)
    if limits != state.limit_settings:
        state.limit_settings = limits
        state.limits = tombolix.FloodLimits(*limits)


def make_directory():
    try:
        os.makedirs(directory(), mode=0o700, exist_ok=True)
    except OSError as error:
        complain(f"cannot make the directory {directory()}: {error.strerror}")


def answered_channels():
    return {name.strip().lower() for name in setting("channels").split(",") if name.strip()}


def listed_host(server, channel, nick):
    """The user@host of `nick` in the channel's nick list ("" until the server showed it), or
    None when the nick is not in the channel."""
    nicks = weechat.infolist_get("irc_nick", "", f"{server},{channel},{nick}")
    host = None
    if nicks and weechat.infolist_next(nicks):
        host = weechat.infolist_string(nicks, "host") or ""
    weechat.infolist_free(nicks)
    return host


def own_prefix(server, channel, nick):
    """The host's own prefix as the server shows it, once the channel's nick list has it."""
    host = listed_host(server, channel, nick)
    return f"{nick}!{host}" if host else None


def is_member(server, channel, nick):
    return listed_host(server, channel, nick) is not None


def on_privmsg(data, signal, signal_data):
    server = signal.split(",", 1)[0]
    message = weechat.info_get_hashtable("irc_message_parse", {"message": signal_data})
    channel = message["channel"]
    if f"{server}.{channel}".lower() not in answered_channels():
        return weechat.WEECHAT_RC_OK
    nick = weechat.info_get("irc_nick", server)
    sender = message["nick"]
    library, limits = state.library, state.limits
    if tombolix.irc_lower(sender) == tombolix.irc_lower(nick) or library is None or \
            limits is None:
        return weechat.WEECHAT_RC_OK
    user, _, host = message["host"].partition("!")[2].partition("@")
    line = tombolix.Line(nick=nick, prefix=own_prefix(server, channel, nick), sender=sender,
                         user=user, host=host, channel=channel, text=message["text"])
    outcome = tombolix.answer(
        library, line, directory=directory(), file=setting("file"), limits=limits,
        trigger=setting("trigger"), explain=setting("explain"),
        is_member=lambda target: is_member(server, channel, target))
    if outcome is None:
        return weechat.WEECHAT_RC_OK
    if outcome.refusal:
        said = f"{server}.{channel}: {sender}: {message['text']}: refused: {outcome.reason}"
        if outcome.fault:
            complain(said)
        elif setting("verbose"):
            say(said)
    if outcome.text is not None:
        # /notice sends it as the user would, and shows it as WeeChat shows their notices.
        buffer = weechat.info_get("irc_buffer", f"{server},{channel}")
        weechat.command(buffer, f"/notice -server {server} {outcome.target} "
                                f"{first_piece(server, outcome.target, outcome.text)}")
    return weechat.WEECHAT_RC_OK


def first_piece(server, target, message):
    """The part of `message` that WeeChat sends in the first line of a NOTICE. WeeChat splits a
    line that could be too long as relayed, reckoning with the longest prefix the server allows
    (its NICKLEN, USERLEN and HOSTLEN), and the pieces after the first would arrive as NOTICEs of
    their own: only the first is sent."""
    if not server:
        return message
    head = f"NOTICE {target} :"
    pieces = weechat.info_get_hashtable("irc_message_split",
                                        {"server": server, "message": head + message})
    first = pieces.get("msg1", "")
    return first[len(head):] if first.startswith(head) and first != head else message


def run_tool(arguments, callback, buffer, standard_input=None):
    """Runs the tombolix tool, with the file `standard_input` as its standard input when given;
    `callback` gets its status and output. The arguments reach it as they are: the shell that
    opens the file only passes them on."""
    program = setting("checker")
    if standard_input is not None:
        arguments = ["-c", 'exec "$@" <"$0"', standard_input, program] + arguments
        program = "sh"
    options = {f"arg{number}": argument for number, argument in enumerate(arguments, 1)}
    state.runs += 1
    key = str(state.runs)
    state.output[key] = (callback, buffer, [], [])
    weechat.hook_process_hashtable(program, options, CHECK_MILLISECONDS, "on_tool_output", key)


def on_tool_output(key, command, status, out, err):
    callback, buffer, outs, errs = state.output[key]
    outs.append(out)
    errs.append(err)
    if status == weechat.WEECHAT_HOOK_PROCESS_RUNNING:
        return weechat.WEECHAT_RC_OK
    del state.output[key]
    callback(buffer, status, "".join(outs), tool_error("".join(errs)))
    return weechat.WEECHAT_RC_OK


def tool_error(err):
    """What the tool said on standard error, without the name it starts its lines with, and with
    the pickup file's name where it read the file from its standard input."""
    lines = [line.removeprefix("tombolix: ").replace("<stdin>", setting("file"))
             for line in err.strip().splitlines()]
    return "; ".join(line for line in lines if line)


def pickup_file_path(buffer=""):
    """The pickup file's path, once the library reads it; None, said in `buffer`, when it does
    not."""
    if state.library is None:
        complain("the library is not loaded", buffer)
        return None
    try:
        return tombolix.pickup_file_path(state.library, directory(), setting("file"))
    except ValueError as error:
        complain(str(error), buffer)
        return None


def check():
    """Prints what `tombolix check` finds in the pickup file, in the core buffer."""
    path = pickup_file_path()
    if path is None:
        return
    command = tombolix.check_command(path, setting("checker"))
    run_tool(command[1:], show_findings, "")


def show_findings(buffer, status, out, err):
    if status not in (0, 1):
        complain(err or f"{setting('checker')} could not be run to check the pickup file")
        return
    findings = tombolix.parse_findings(out)
    for finding in findings:
        (complain if finding.severity == "error" else say)(str(finding), buffer)
    say(f"checked the pickup file: {len(findings)} findings", buffer)


def try_code(buffer, code, target):
    """Prints, in `buffer` and nowhere else, the NOTICEs that requests for `code` would send."""
    path = pickup_file_path(buffer)
    if path is None:
        return
    # The library reads the file, as checked above; the tool answers from its text.
    run_tool(["try", "--times", str(TRIES), "--target", target, "--", "-", code],
             lambda buffer, status, out, err: show_tries(buffer, status, out, err, code, target),
             buffer, path)


def show_tries(buffer, status, out, err, code, target):
    library = state.library
    if status == 1 and library is not None:
        codes = tombolix.sayable_codes(library, setting("file"), directory())
        complain(f"{setting('file')} has no template for {code!r}; its codes: "
                 f"{', '.join(codes) or 'none'}", buffer)
        return
    if status != 0 or library is None:
        complain(err or f"{setting('checker')} could not be run", buffer)
        return
    server = weechat.buffer_get_string(buffer, "localvar_server")
    channel = weechat.buffer_get_string(buffer, "localvar_channel")
    nick = weechat.info_get("irc_nick", server) if server else ""
    prefix = own_prefix(server, channel, nick) if server and channel else None
    for sample in out.splitlines():
        seed, _, line = sample.partition(": ")
        fitted = tombolix.fit_notice(library.reply_text(line), target,
                                     tombolix.prefix_length(nick, prefix))
        shown = weechat.hook_modifier_exec(
            "irc_color_decode", "1", first_piece(server, target, fitted or ""))
        say(f"{seed}: Notice -> {target}: {shown}", buffer)


def usage(buffer):
    complain(f"usage: /{COMMAND} {USAGE.replace(' || ', ' | ')} (see /help {COMMAND})", buffer)


def on_command(data, buffer, arguments):
    words = arguments.split()
    if words == ["check"]:
        check()
    elif len(words) in (2, 3) and words[0] == "try":
        try_code(buffer, words[1], words[2] if len(words) == 3 else "nick")
    else:
        usage(buffer)
    return weechat.WEECHAT_RC_OK


def on_complete_codes(data, item, buffer, completion):
    library = state.library
    if library is not None:
        for code in tombolix.sayable_codes(library, setting("file"), directory()):
            weechat.completion_list_add(completion, code, 0, weechat.WEECHAT_LIST_POS_END)
    return weechat.WEECHAT_RC_OK


def on_option(data, name, value):
    option = name.rsplit(".", 1)[1]
    if option in OPTIONS and not weechat.config_is_set_plugin(option):
        # Reset, as WeeChat resets its own options: to the default.
        default = OPTIONS[option][0]
        weechat.config_set_plugin(option, default)
        say(f"{option} is reset to {default!r}, its default")
        return weechat.WEECHAT_RC_OK
    settle()
    if option == "directory":
        make_directory()
    if option in ("directory", "file", "checker", "library"):
        check()
    return weechat.WEECHAT_RC_OK


def main():
    if not PACKAGE:
        complain("the Python package tombolix is missing (install python3-tombolix)")
        return
    for name, (default, _, description) in OPTIONS.items():
        if not weechat.config_is_set_plugin(name):
            weechat.config_set_plugin(name, default)
        weechat.config_set_desc_plugin(name, f"{description} (default: {default!r})")
    weechat.hook_command(
        COMMAND, "Tombolix pickups: check the pickup file, or try a code", USAGE,
        "check: print what the tombolix tool finds in the pickup file, in the core buffer\n"
        "  try: show, in this buffer only, the NOTICEs that a request for <code> would send "
        "(to <nick>), as they would be sent\n\n"
        "In the channels of plugins.var.python.tombolix_pickup.channels, a message "
        "\"!pickup CODE\" is answered with a NOTICE to its sender, and \"!pickup CODE NICK\" "
        "with one to NICK, who must be in the channel; a request that gets no pickup is told "
        "why.\n\nOptions: /set plugins.var.python.tombolix_pickup.*",
        "check || try %(tombolix_codes) %(nicks)", "on_command", "")
    weechat.hook_completion("tombolix_codes", "codes of the Tombolix pickup file",
                            "on_complete_codes", "")
    weechat.hook_signal("*,irc_in2_privmsg", "on_privmsg", "")
    weechat.hook_config(f"plugins.var.python.{SCRIPT_NAME}.*", "on_option", "")
    settle()
    make_directory()
    check()


if IN_WEECHAT and weechat.register(SCRIPT_NAME, SCRIPT_AUTHOR, SCRIPT_VERSION, SCRIPT_LICENSE,
                                   SCRIPT_DESC, "", ""):
    main()
