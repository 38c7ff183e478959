"""The pickup file as a host finds it at start: where it lies, and what `tombolix check` says of
it."""

import collections
import json
import os
import stat
import subprocess

from .request import is_one_word

DEFAULT_CHECKER = "tombolix"
# Seconds the checker may take on a file before the host starts without its findings.
CHECK_SECONDS = 60


class Finding(collections.namedtuple("Finding", "file line column severity kind message")):
    def __str__(self):
        return (f"{self.file}:{self.line}:{self.column}: {self.severity}: {self.message} "
                f"[{self.kind}]")


def file_name_problem(file):
    """Why `file` cannot name a pickup file in a request, or None when it can. The name is a word
    of the request, and the library reads a name that is absolute, holds a ":" or climbs out with
    ".." as an absent file."""
    if (not is_one_word(file) or os.path.isabs(file) or ":" in file
            or ".." in file.replace("\\", "/").split("/")):
        return f"the pickup file's name {file!r} is not one word below the directory"
    return None


def pickup_file_path(directory, file):
    """The path of the pickup file `file` below `directory`; raises ValueError, saying why, when
    the library could not read it there."""
    if not os.path.isdir(directory):
        raise ValueError(f"the directory {directory} does not exist")
    problem = file_name_problem(file)
    if problem is not None:
        raise ValueError(problem)
    path = os.path.join(directory, file)
    try:
        if not stat.S_ISREG(os.stat(path).st_mode):
            raise ValueError(f"the pickup file {file} in {directory} is not a regular file")
    except FileNotFoundError:
        raise ValueError(f"the pickup file {file} is missing from {directory}") from None
    except OSError as error:
        raise ValueError(f"the pickup file {file} in {directory}: {error.strerror}") from None
    if not os.access(path, os.R_OK):
        raise ValueError(f"the pickup file {file} in {directory} cannot be read")
    return path


def check_command(path, checker=DEFAULT_CHECKER):
    """The command line that checks `path`, one JSON finding a line, for hosts that run it
    their own way."""
    return [checker, "check", "--format=json", "--", path]


def parse_findings(output):
    """The findings in the checker's JSON output (str or bytes)."""
    if isinstance(output, bytes):
        output = output.decode(errors="replace")
    findings = []
    for line in output.splitlines():
        try:
            fields = json.loads(line)
            findings.append(Finding(*(fields[name] for name in Finding._fields)))
        except (ValueError, KeyError, TypeError):
            continue
    return findings


def check_pickup_file(path, checker=DEFAULT_CHECKER):
    """What `tombolix check` finds in `path`, a list of Findings; raises OSError, saying why,
    when the checker cannot be run or cannot read the file."""
    try:
        done = subprocess.run(check_command(path, checker), capture_output=True,
                              stdin=subprocess.DEVNULL, timeout=CHECK_SECONDS, check=False)
    except subprocess.TimeoutExpired:
        raise OSError(f"{checker} took longer than {CHECK_SECONDS} s") from None
    # Status 2: a usage error or a file it cannot read, said in one line.
    if done.returncode not in (0, 1):
        raise OSError(done.stderr.decode(errors="replace").strip() or
                      f"{checker} ended with status {done.returncode}")
    return parse_findings(done.stdout)
