#!/usr/bin/env python3
"""The language server against a table of protocol exchanges: each case sends its messages to a
fresh `tombolix lsp` and compares what comes back, as JSON, with what it expects. An expected
object matches when every member it names matches; lists match element by element.

    python3 lsp_test.py TOMBOLIX
"""

import json
import os
import re
import subprocess
import sys
import tempfile
import time

URI = "file:///work/pickup.ini"
FILE = ("[CODE]\n"
        "greet=Hi [name], [nosuch]!\n"
        "[name]\n"
        "Max=3\n"
        "1=Ann\n"
        "2=B\u00e9a\n"
        "[code]\n"
        "x=y\n")


def request(number, method, params):
    return {"jsonrpc": "2.0", "id": number, "method": method, "params": params}


def notification(method, params):
    return {"jsonrpc": "2.0", "method": method, "params": params}


def at(line, character):
    return {"textDocument": {"uri": URI}, "position": {"line": line, "character": character}}


def span(line, start, end):
    return {"start": {"line": line, "character": start}, "end": {"line": line, "character": end}}


def opened(text):
    return notification("textDocument/didOpen", {"textDocument": {
        "uri": URI, "languageId": "ini", "version": 1, "text": text}})


OPEN = opened(FILE)
INITIALIZE = request(1, "initialize", {"capabilities": {}})
DIAGNOSTICS = {"method": "textDocument/publishDiagnostics", "params": {"uri": URI, "diagnostics": [
    {"range": span(1, 17, 25), "severity": 1, "code": "missing-list", "source": "tombolix"},
    {"range": span(3, 4, 5), "severity": 2, "code": "missing-entries"},
    {"range": span(6, 1, 5), "severity": 2, "code": "duplicate-section",
     "relatedInformation": [{"location": {"uri": URI, "range": span(0, 1, 2)}}]},
]}}

# (name, messages to send, messages expected back, in order)
CASES = [
    ("initialize announces the features", [INITIALIZE], [
        {"id": 1, "result": {"capabilities": {
            "textDocumentSync": {"openClose": True, "change": 2}, "definitionProvider": True,
            "referencesProvider": True, "documentSymbolProvider": True, "hoverProvider": True,
            "codeActionProvider": True, "completionProvider": {"triggerCharacters": ["["]}}}}]),
    ("diagnostics after opening, as check reports them", [INITIALIZE, OPEN],
     [{"id": 1}, DIAGNOSTICS]),
    ("an incremental change is checked again", [
        INITIALIZE, OPEN,
        notification("textDocument/didChange", {
            "textDocument": {"uri": URI, "version": 2},
            "contentChanges": [{"range": span(3, 4, 5), "text": "2"}]})],
     [{"id": 1}, {"method": "textDocument/publishDiagnostics", "params": {"diagnostics": [
         {"code": "missing-list"}, {"code": "duplicate-section"}]}}]),
    ("a full change replaces the text", [
        INITIALIZE, OPEN,
        notification("textDocument/didChange", {
            "textDocument": {"uri": URI, "version": 2},
            "contentChanges": [{"text": "[CODE]\nk=v\n"}]})],
     [{"id": 1}, {"method": "textDocument/publishDiagnostics", "params": {"diagnostics": []}}]),
    ("definition of a token is its section header", [
        INITIALIZE, OPEN, request(2, "textDocument/definition", at(1, 11))],
     [{"id": 1}, {"id": 2, "result": {"uri": URI, "range": span(2, 1, 5)}}, DIAGNOSTICS]),
    ("definition off a token is null", [
        INITIALIZE, OPEN, request(2, "textDocument/definition", at(4, 0))],
     [{"id": 1}, {"id": 2, "result": None}, DIAGNOSTICS]),
    ("references of a list, from its header", [
        INITIALIZE, OPEN, request(2, "textDocument/references",
                                  dict(at(2, 2), context={"includeDeclaration": True}))],
     [{"id": 1}, {"id": 2, "result": [{"range": span(2, 1, 5)}, {"range": span(1, 9, 15)}]},
      DIAGNOSTICS]),
    ("hover on a token tells the list", [
        INITIALIZE, OPEN, request(2, "textDocument/hover", at(1, 10))],
     [{"id": 1}, {"id": 2, "result": {"range": span(1, 9, 15), "contents": {"kind": "markdown"}}},
      DIAGNOSTICS]),
    ("hover on Max tells how it reads", [
        INITIALIZE, OPEN, request(2, "textDocument/hover", at(3, 1))],
     [{"id": 1}, {"id": 2, "result": {"contents": {
         "value": "`Max` = `3` reads as 3: draws take entries 1 to 3"}}}, DIAGNOSTICS]),
    ("hover on Max reads 10x3 in decimal, as the reader does", [
        INITIALIZE, opened(FILE.replace("Max=3", "Max=10x3")),
        request(2, "textDocument/hover", at(3, 1))],
     [{"id": 1}, {"id": 2, "result": {"contents": {
         "value": "`Max` = `10x3` reads as 10: draws take entries 1 to 10"}}}, {}]),
    ("document symbols give the outline", [
        INITIALIZE, OPEN, request(2, "textDocument/documentSymbol", {"textDocument": {"uri": URI}})],
     [{"id": 1}, {"id": 2, "result": [
         {"name": "[CODE]", "children": [{"name": "greet"}]},
         {"name": "[name]", "detail": "list",
          "children": [{"name": "Max"}, {"name": "1"}, {"name": "2", "detail": "B\u00e9a"}]},
         {"name": "[code]"}]}, DIAGNOSTICS]),
    ("completion inside [ offers the lists", [
        INITIALIZE, OPEN, request(2, "textDocument/completion", at(1, 10))],
     [{"id": 1}, {"id": 2, "result": [{"label": "name"}]}, DIAGNOSTICS]),
    ("completion in a list offers the next entry number", [
        INITIALIZE, OPEN,
        notification("textDocument/didChange", {
            "textDocument": {"uri": URI, "version": 2},
            "contentChanges": [{"range": span(6, 0, 0), "text": "\n"}]}),
        request(2, "textDocument/completion", at(6, 0))],
     [{"id": 1}, {"id": 2, "result": [{"label": "3="}]}, {"method": "textDocument/publishDiagnostics"}]),
    ("code actions for missing entries", [
        INITIALIZE, OPEN,
        request(2, "textDocument/codeAction", {
            "textDocument": {"uri": URI}, "range": span(3, 4, 5),
            "context": {"diagnostics": [{"range": span(3, 4, 5), "code": "missing-entries",
                                         "message": "m"}]}})],
     [{"id": 1}, {"id": 2, "result": [
         {"title": "Set Max to the 2 entries stored",
          "edit": {"changes": {URI: [{"range": span(3, 4, 5), "newText": "2"}]}}},
         {"title": "Add the 1 missing entries, empty",
          "edit": {"changes": {URI: [{"range": span(6, 0, 0), "newText": "3=\n"}]}}}]},
      DIAGNOSTICS]),
    ("an unknown method is an error", [INITIALIZE, request(2, "no/such", {})],
     [{"id": 1}, {"id": 2, "error": {"code": -32601}}]),
    ("an unknown notification is ignored", [
        INITIALIZE, notification("no/such", {}), request(2, "shutdown", None)],
     [{"id": 1}, {"id": 2, "result": None}]),
    ("params of the wrong form are an error", [
        INITIALIZE, request(2, "textDocument/hover", {"textDocument": 5})],
     [{"id": 1}, {"id": 2, "error": {"code": -32602}}]),
    ("a request on a document not open fails", [
        INITIALIZE, request(2, "textDocument/hover", at(0, 0))],
     [{"id": 1}, {"id": 2, "error": {"code": -32803}}]),
    ("a message that is no JSON is a parse error", [INITIALIZE, b"{not json"],
     [{"id": 1}, {"id": None, "error": {"code": -32700}}]),
    ("a message without Content-Length is refused", [
        INITIALIZE, b"Content-Type: x\r\n\r\n"],
     [{"id": 1}, {"id": None, "error": {"code": -32600}}]),
]


def frame(message):
    if isinstance(message, bytes):
        if message.startswith(b"Content-Type"):
            return message
        return b"Content-Length: %d\r\n\r\n" % len(message) + message
    body = json.dumps(message).encode()
    return b"Content-Length: %d\r\n\r\n" % len(body) + body


def read_messages(output):
    messages = []
    while output:
        head, _, rest = output.partition(b"\r\n\r\n")
        length = int(head.split(b":")[1])
        messages.append(json.loads(rest[:length]))
        output = rest[length:]
    return messages


def matches(expected, got):
    if isinstance(expected, dict):
        return isinstance(got, dict) and all(
            key in got and matches(value, got[key]) for key, value in expected.items())
    if isinstance(expected, list):
        return isinstance(got, list) and len(expected) == len(got) and all(
            matches(e, g) for e, g in zip(expected, got))
    return expected == got


# Diagnostics are published once the editor has been quiet for a moment; the test waits this long
# before it says "exit".
QUIET = 1.0


def run(tool, messages, exit_after=True, quiet=QUIET, **popen):
    server = subprocess.Popen([tool, "lsp"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                              **popen)
    server.stdin.write(b"".join(frame(m) for m in messages))
    server.stdin.flush()
    time.sleep(quiet)
    if exit_after:
        server.stdin.write(frame({"jsonrpc": "2.0", "method": "exit"}))
    output, _ = server.communicate(timeout=120)
    return server.returncode, read_messages(output)


def main():
    tool = os.path.abspath(sys.argv[1])
    failures = 0
    for name, messages, expected in CASES:
        status, got = run(tool, messages)
        if matches(expected, got):
            print(f"ok: {name}")
        else:
            failures += 1
            print(f"FAILED: {name}\n  expected {json.dumps(expected)[:600]}\n"
                  f"  got      {json.dumps(got)[:1500]}")
    status, got = run(tool, [INITIALIZE, request(2, "shutdown", None)])
    ok = status == 0 and matches([{"id": 1}, {"id": 2, "result": None}], got)
    print(("ok" if ok else "FAILED") + ": exit after shutdown ends with status 0")
    failures += not ok
    status, got = run(tool, [INITIALIZE], exit_after=False)
    ok = status == 1
    print(("ok" if ok else "FAILED") + f": the end of input ends the server ({status})")
    failures += not ok
    # A hover on a template counts its replies and shows samples that the library made.
    status, got = run(tool, [INITIALIZE, OPEN, request(2, "textDocument/hover", at(1, 1))])
    value = got[1].get("result", {}).get("contents", {}).get("value", "") if len(got) > 1 else ""
    samples = [line.strip() for line in value.splitlines() if line.strip().startswith("seed ")]
    ok = ("**code greet**: at most 3 different replies" in value and len(samples) == 3 and
          all(re.match(r"^seed \d+: NOTICE nick Hi (Ann|B\u00e9a|), !$", line) for line in samples))
    print(("ok" if ok else "FAILED") + f": a hover on a template shows three samples: {value!r}")
    failures += not ok
    # The samples come from the text as the editor holds it, which is on no disk: a document that
    # was never saved, a server started in a directory it cannot write into, with no usable folder
    # for temporary files. It leaves no file behind.
    with tempfile.TemporaryDirectory() as scratch:
        locked = os.path.join(scratch, "locked")
        os.mkdir(locked, 0o555)
        untitled = "untitled:Untitled-1"
        status, got = run(tool, [
            INITIALIZE,
            notification("textDocument/didOpen", {"textDocument": {
                "uri": untitled, "languageId": "ini", "version": 1,
                "text": "[CODE]\ngreet=Hello [who]\n[who]\nMax=2\n1=there\n2=again\n"}}),
            request(2, "textDocument/hover",
                    {"textDocument": {"uri": untitled}, "position": {"line": 1, "character": 1}})],
            cwd=locked, env=dict(os.environ, TMPDIR=os.path.join(scratch, "none", "tmp")))
        left = os.listdir(locked)
    hover = [m for m in got if m.get("id") == 2]
    value = hover[0].get("result", {}).get("contents", {}).get("value", "") if hover else ""
    samples = [line.strip() for line in value.splitlines() if line.strip().startswith("seed ")]
    ok = (len(samples) == 3 and not left and
          all(re.match(r"^seed \d+: NOTICE nick Hello (there|again)$", line) for line in samples))
    print(("ok" if ok else "FAILED") + f": samples of a document never saved: {value!r} {left}")
    failures += not ok
    # A document of a few megabytes is checked like any other.
    big = "[CODE]\nk=[l]\n[l]\nMax=200000\n" + "".join(f"{n}=entry {n}\n" for n in range(1, 200001))
    status, got = run(tool, [INITIALIZE, notification("textDocument/didOpen", {"textDocument": {
        "uri": URI, "languageId": "ini", "version": 1, "text": big}})], quiet=15)
    ok = status == 1 and got[-1]["params"]["diagnostics"][0]["code"] == "unreachable-entry"
    print(("ok" if ok else "FAILED") + ": a document of 3 MB gets its diagnostics")
    failures += not ok
    if failures:
        print(f"{failures} failed")
        return 1
    print("language server test passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
