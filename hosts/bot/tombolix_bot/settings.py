"""The bot's settings: their defaults, the [bot] section of the configuration file and the command
line over them, in that order, and the checks they must pass before the bot connects."""

import argparse
import configparser
import math
import os
import typing
from dataclasses import dataclass, field, fields
from typing import Any, Mapping, Optional, Sequence

import tombolix

from . import VERSION

# The longest settings that still leave the lines that carry them, NICK, JOIN, PASS and
# AUTHENTICATE, within one IRC line, with room to spare.
LONGEST_NICK = 64
LONGEST_CHANNEL = 200
LONGEST_PASSWORD = 400
LONGEST_ACCOUNT = 100
TRUE_WORDS = ("1", "yes", "true", "on")
FALSE_WORDS = ("0", "no", "false", "off")
LOG_LEVELS = ("debug", "info", "warning", "error")
SASL_MECHANISMS = ("plain", "external")
# The name of the systemd credential (LoadCredential=password:FILE) that holds the password when
# no password file is given.
PASSWORD_CREDENTIAL = "password"


class SettingError(Exception):
    """A setting that the bot cannot start with; its text names the problem."""


def setting(default: Any, help_text: str) -> Any:
    """A field of Settings that the configuration file and the command line may set."""
    return field(default=default, metadata={"help": help_text})


@dataclass
class Settings:
    """Every setting: its name is the key in the configuration file, and --name with "-" for "_"
    on the command line. None means "not set"."""

    server: Optional[str] = setting(None, "the IRC server's host name or address")
    port: Optional[int] = setting(None, "its port (default 6667, or 6697 with --tls)")
    tls: bool = setting(False, "connect with TLS, the server's certificate verified")
    ca_file: Optional[str] = setting(
        None, "certificates to verify the server's with, for a private server")
    insecure: bool = setting(
        False, "with --tls, do not verify the server's certificate (warned of)")
    client_cert: Optional[str] = setting(
        None, "with --tls, a PEM file with the bot's client certificate (and its key, unless "
              "--client-key names it)")
    client_key: Optional[str] = setting(None, "the client certificate's key, a PEM file")
    password_file: Optional[str] = setting(
        None, "a file whose first line is the password: the server password (PASS), or with "
              "--sasl plain the account's")
    sasl: Optional[str] = setting(
        None, "log in with SASL: plain (account and password) or external (the client "
              "certificate)")
    sasl_account: Optional[str] = setting(None, "the account to log in to (default: the nick)")
    nick: str = setting("tombolix", "the bot's nickname")
    alt_nick: Optional[str] = setting(None, "the nickname to take when the first one is taken")
    channel: tuple[str, ...] = setting(
        (), "a channel to join and answer in; several as a comma list or repeated")
    library: str = setting(tombolix.SONAME, "the Tombolix library (default: the installed one)")
    dir: str = setting(".", "the directory of the pickup file")
    file: str = setting("pickup.ini", "the pickup file's name in that directory")
    explain: bool = setting(
        True, "tell the asker, in a short NOTICE, why a request gets no pickup, and the usage "
              "and the codes for !pickup and !pickup help")
    checker: str = setting(tombolix.DEFAULT_CHECKER,
                           "the tombolix tool, to check the pickup file")
    check_interval: float = setting(
        5.0, "seconds between looks at the pickup file, checked again when it changed")
    sender_burst: int = setting(3, "requests a sender may make at once")
    sender_interval: float = setting(5.0, "seconds after which a sender may make one more")
    channel_burst: int = setting(6, "requests all senders in a channel may make at once")
    channel_interval: float = setting(2.0, "seconds after which they may make one more")
    send_interval: float = setting(1.0, "seconds between two NOTICEs the bot sends")
    ping_interval: float = setting(
        120.0, "seconds of silence after which the bot PINGs the server, and reconnects when "
               "as many pass without an answer")
    connect_timeout: float = setting(
        30.0, "seconds to connect, TLS, the login and the server's welcome included")
    rejoin_delay: float = setting(10.0, "seconds before joining again after a kick")
    log_level: str = setting("info", "debug, info, warning or error")
    # Not settings of their own: the configuration file read, and the password read from the
    # password file or the credential.
    config: Optional[str] = None
    password: Optional[str] = field(default=None, repr=False)


SETTINGS = tuple(each for each in fields(Settings) if "help" in each.metadata)


def kind_of(name: str) -> type:
    """The type a setting's text converts to: str, int, float, bool or tuple (a list of
    words)."""
    hint = typing.get_type_hints(Settings)[name]
    if typing.get_origin(hint) is tuple:
        return tuple
    kinds = [kind for kind in typing.get_args(hint) if kind is not type(None)]
    kind: type = kinds[0] if kinds else hint
    return kind


def option(name: str) -> str:
    return "--" + name.replace("_", "-")


def convert(name: str, text: str, shown: Optional[str] = None) -> Any:
    """`text` as a value of the setting `name`, which errors call `shown` (by default the
    name); raises SettingError."""
    kind = kind_of(name)
    name = shown or name
    if kind is bool:
        if text.lower() in TRUE_WORDS:
            return True
        if text.lower() in FALSE_WORDS:
            return False
        raise SettingError(f"{name} takes yes or no, not {text!r}")
    if kind is tuple:
        return tuple(word.strip() for word in text.split(","))
    if kind is str:
        return text
    try:
        return kind(text)
    except ValueError:
        raise SettingError(f"{name} takes a number, not {text!r}") from None


def parser() -> argparse.ArgumentParser:
    parser = argparse.ArgumentParser(
        prog="tombolix-bot",
        description="An IRC bot that answers \"!pickup CODE [NICK]\" in its channels with a "
                    "Tombolix pickup.",
        epilog="Exit status: 0 after a clean stop, 2 on a bad setting, 3 when the server "
               "refuses the login.")
    parser.add_argument("--version", action="version", version=f"tombolix-bot {VERSION}")
    parser.add_argument("--config", help="the configuration file, INI with a [bot] section")
    for each in SETTINGS:
        kind = kind_of(each.name)
        if kind is bool and each.default:
            # A setting that is on by default is turned off on the command line.
            parser.add_argument("--no-" + option(each.name)[2:], dest=each.name,
                                action="store_const", const="no",
                                help=f"do not {each.metadata['help']}")
        elif kind is bool:
            parser.add_argument(option(each.name), dest=each.name, action="store_const",
                                const="yes", help=each.metadata["help"])
        elif kind is tuple:
            parser.add_argument(option(each.name), dest=each.name, action="append",
                                help=each.metadata["help"])
        else:
            parser.add_argument(option(each.name), dest=each.name, help=each.metadata["help"])
    return parser


def read_settings(arguments: Sequence[str]) -> Settings:
    """The Settings from the defaults, the configuration file and the command line, in that
    order; raises SettingError."""
    given = parser().parse_args(arguments)
    settings = Settings(config=given.config)
    if given.config is not None:
        config = configparser.ConfigParser(interpolation=None)
        try:
            with open(given.config, encoding="utf-8") as file:
                config.read_file(file)
        except (OSError, UnicodeDecodeError, configparser.Error) as error:
            raise SettingError(f"cannot read {given.config}: {error}") from None
        if not config.has_section("bot"):
            raise SettingError(f"{given.config} has no [bot] section")
        known = {each.name for each in SETTINGS}
        for key, text in config.items("bot"):
            if key not in known:
                raise SettingError(f"{given.config}: unknown setting {key!r}")
            setattr(settings, key, convert(key, text))
    for each in SETTINGS:
        text = getattr(given, each.name)
        if text is None:
            continue
        if kind_of(each.name) is tuple:
            setattr(settings, each.name,
                    tuple(word for value in text for word in convert(each.name, value)))
        else:
            setattr(settings, each.name, convert(each.name, text, option(each.name)))
    return settings


def read_password(path: str) -> str:
    """The first line of the file at `path`; raises SettingError."""
    try:
        with open(path, encoding="utf-8") as file:
            password = file.readline().rstrip("\r\n")
    except (OSError, UnicodeDecodeError) as error:
        raise SettingError(f"cannot read the password file {path}: {error}") from None
    if "\r" in password or "\x00" in password or len(password.encode()) > LONGEST_PASSWORD:
        raise SettingError(f"the password in {path} is no IRC password (one line of at most "
                           f"{LONGEST_PASSWORD} bytes)")
    return password


def flood_limits(settings: Settings) -> tombolix.FloodLimits:
    """Flood limits as the settings give them, for one channel or for private messages; raises
    ValueError, naming the setting, for limits that tombolix.FloodLimits does not take."""
    return tombolix.FloodLimits(settings.sender_burst, settings.sender_interval,
                                settings.channel_burst, settings.channel_interval)


def check_channels(channels: Sequence[str]) -> None:
    seen = set()
    for channel in channels:
        if not channel or channel[0] not in "#&" or not tombolix.is_one_word(channel) or len(
                channel.encode()) > LONGEST_CHANNEL:
            raise SettingError(f"{channel!r} is not a channel name")
        if tombolix.irc_lower(channel) in seen:
            raise SettingError(f"the channel {channel} is named twice")
        seen.add(tombolix.irc_lower(channel))


def check_settings(settings: Settings, environment: Mapping[str, str] = os.environ) -> None:
    """Checks what the bot needs before it connects, and reads the password; raises
    SettingError."""
    where = settings.config or "the configuration file"
    if not settings.server:
        raise SettingError(f"no server given (--server, or server in {where})")
    if not settings.channel:
        raise SettingError(f"no channel given (--channel, or channel in {where})")
    if settings.port is None:
        settings.port = 6697 if settings.tls else 6667
    if not 0 < settings.port < 65536:
        raise SettingError(f"port {settings.port} is not a port number")
    check_channels(settings.channel)
    for name in ("nick", "alt_nick"):
        nick = getattr(settings, name)
        if nick is not None and not tombolix.is_nickname(nick):
            raise SettingError(f"{nick!r} is not a nickname")
        if nick is not None and len(nick) > LONGEST_NICK:
            raise SettingError(f"the nickname {nick} is longer than {LONGEST_NICK} characters")
    if settings.log_level.lower() not in LOG_LEVELS:
        raise SettingError(f"log level {settings.log_level!r} is none of "
                           f"{', '.join(LOG_LEVELS)}")
    try:
        flood_limits(settings)
    except ValueError as problem:
        raise SettingError(str(problem)) from None
    # An infinite or NaN number of seconds stops the bot where it is used: no NOTICE after the
    # first, no rejoin after a kick, no check of a silent server, a socket that cannot take it.
    for name in ("send_interval", "rejoin_delay", "ping_interval", "connect_timeout",
                 "check_interval"):
        if not math.isfinite(getattr(settings, name)):
            raise SettingError(f"{name} must be a finite number of seconds")
    for name in ("send_interval", "rejoin_delay"):
        if getattr(settings, name) < 0:
            raise SettingError(f"{name} must not be negative")
    for name in ("ping_interval", "connect_timeout", "check_interval"):
        if not getattr(settings, name) > 0:
            raise SettingError(f"{name} must be more than 0")
    for name in ("ca_file", "client_cert", "client_key"):
        path = getattr(settings, name)
        if path is not None and not os.path.isfile(path):
            raise SettingError(f"the {name} {path} does not exist")
    if settings.client_cert is not None and not settings.tls:
        raise SettingError("a client certificate needs --tls")
    if settings.client_key is not None and settings.client_cert is None:
        raise SettingError("client_key names the key of a client_cert, which is not given")
    if settings.sasl is not None:
        settings.sasl = settings.sasl.lower()
        if settings.sasl not in SASL_MECHANISMS:
            raise SettingError(f"sasl takes plain or external, not {settings.sasl!r}")
    if settings.sasl_account is not None and (
            not tombolix.is_one_word(settings.sasl_account) or
            len(settings.sasl_account.encode()) > LONGEST_ACCOUNT):
        raise SettingError(f"{settings.sasl_account!r} is not an account name (one word of at "
                           f"most {LONGEST_ACCOUNT} bytes)")
    if settings.sasl == "external" and settings.client_cert is None:
        raise SettingError("sasl = external logs in with a client certificate: give "
                           "client_cert (and --tls)")
    settings.password = None
    credentials = environment.get("CREDENTIALS_DIRECTORY")
    if settings.password_file is not None:
        settings.password = read_password(settings.password_file)
    elif credentials and os.path.isfile(os.path.join(credentials, PASSWORD_CREDENTIAL)):
        settings.password = read_password(os.path.join(credentials, PASSWORD_CREDENTIAL))
    if settings.sasl == "plain" and not settings.password:
        raise SettingError("sasl = plain needs the account's password: password_file, or the "
                           f"systemd credential {PASSWORD_CREDENTIAL}")


def check_pickup_file_setting(settings: Settings, library: tombolix.Library) -> None:
    """Checks that the library reads the pickup file that the settings name, as the bot will ask
    for it; raises SettingError."""
    try:
        tombolix.pickup_file_path(library, settings.dir, settings.file)
    except ValueError as problem:
        raise SettingError(str(problem)) from None
