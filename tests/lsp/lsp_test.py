#!/usr/bin/env python3
"""The language server against a table of protocol exchanges: each case sends its messages to a
fresh `tombolix lsp` and compares what comes back, as JSON, with what it expects. An expected
object matches when every member it names matches; lists match element by element.

    TOMBOLIX_TOOL=build/linux/tombolix python3 lsp_test.py
    TOMBOLIX_TOOL=build/windows-x86/tombolix.exe TOMBOLIX_EMULATOR=wine python3 lsp_test.py

TOMBOLIX_EMULATOR names the program, and the words before the tool, that run it (Wine).
"""

import concurrent.futures
import json
import os
import re
import subprocess
import tempfile
import threading
import time
import unittest

URI = "file:///work/pickup.ini"
OTHER = "file:///work/never-opened.ini"
FILE = ("[CODE]\n"
        "greet=Hi [name], [nosuch]!\n"
        "[name]\n"
        "Max=3\n"
        "1=Ann\n"
        "2=B\u00e9a\n"
        "[code]\n"
        "x=y\n")


class Raw(bytes):
    """Bytes sent as they stand, not framed."""


class Contains(str):
    """Matches a string that holds this one."""


PUBLISH = "textDocument/publishDiagnostics"


class Settled(list):
    """Messages expected after each publication of diagnostics that a later one for the same
    document replaced is left out: what the editor shows in the end, however the pauses between
    the messages fell, which a loaded machine lengthens."""


class BesidesDiagnostics(list):
    """Messages expected besides the publications of diagnostics, whose number depends on how the
    pauses between the messages fell."""


def compared(expected, got):
    """The messages of `got` that `expected` is compared with."""
    if isinstance(expected, Settled):
        return [m for i, m in enumerate(got) if m.get("method") != PUBLISH or not any(
            later.get("method") == PUBLISH and later["params"]["uri"] == m["params"]["uri"]
            for later in got[i + 1:])]
    if isinstance(expected, BesidesDiagnostics):
        return [m for m in got if m.get("method") != PUBLISH]
    return got


def request(number, method, params):
    return {"jsonrpc": "2.0", "id": number, "method": method, "params": params}


def notification(method, params):
    return {"jsonrpc": "2.0", "method": method, "params": params}


def at(line, character, uri=URI):
    return {"textDocument": {"uri": uri}, "position": {"line": line, "character": character}}


def span(line, start, end):
    return {"start": {"line": line, "character": start}, "end": {"line": line, "character": end}}


# Two lists whose names share an end, and a template line to type a token into.
LISTS = "[CODE]\ng=\n[day]\nMax=1\n1=a\n[timeofday]\nMax=1\n1=b\n"

RENAMED = ("[CODE]\n"
           "a=[name] [NAME] [other]\n"
           "b=[Name]\n"
           "[name]\n"
           "Max=1\n"
           "1=x\n"
           "[other]\n"
           "Max=1\n"
           "1=y\n")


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

# Diagnostics are published once the editor has been quiet for a moment; the test waits this long
# before it says "exit", and longer after messages of megabytes, which the sanitizers slow, and
# then until what it expects has come.
QUIET = 1.0
LONG_QUIET = 15.0

# (name, messages to send, messages expected back, in order[, how long to wait before "exit"])
CASES = [
    ("initialize announces the features", [INITIALIZE], [
        {"id": 1, "result": {"capabilities": {
            "textDocumentSync": {"openClose": True, "change": 2}, "definitionProvider": True,
            "referencesProvider": True, "documentSymbolProvider": True, "hoverProvider": True,
            "codeActionProvider": True, "completionProvider": {"triggerCharacters": ["["]},
            "renameProvider": {"prepareProvider": True}}}}]),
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
    # Max=3 over the generator's 32768 values: 1 and 2 take 10923 values each, 3 takes 10922.
    ("hover on a token gives each entry's odds", [
        INITIALIZE, OPEN, request(2, "textDocument/hover", at(1, 10))],
     [{"id": 1}, {"id": 2, "result": {"contents": {"value": Contains(
         "Odds of a draw: entries 1 to 2, each 10923 in 32768 (33.33 %); "
         "entry 3 10922 in 32768 (33.33 %)\n"
         "- 1 = Ann, odds 10923 in 32768 (33.33 %)\n"
         "- 2 = B\u00e9a, odds 10923 in 32768 (33.33 %)")}}}, DIAGNOSTICS]),
    ("hover on a list that does not divide the draws shows the two odds", [
        INITIALIZE, notification("textDocument/didOpen", {"textDocument": {
            "uri": URI, "languageId": "ini", "version": 1,
            "text": "[CODE]\ng=[l]\n[l]\nMax=20000\n1=a\n"}}),
        request(2, "textDocument/hover", at(1, 3))],
     [{"id": 1}, {"id": 2, "result": {"contents": {"value": Contains(
         "entries 1 to 12768, each 2 in 32768 (0.006104 %); "
         "entries 12769 to 20000, each 1 in 32768 (0.003052 %)")}}},
      {"method": "textDocument/publishDiagnostics"}]),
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
    # Completion: the names that start as the token does, compared as a lookup compares them,
    # each replacing the token's text: up to the "]" that closes it, or closing it.
    ("completion inside [ offers the lists", [
        INITIALIZE, OPEN, request(2, "textDocument/completion", at(1, 10))],
     [{"id": 1}, {"id": 2, "result": {"isIncomplete": False, "items": [
         {"label": "name", "textEdit": {"range": span(1, 10, 14), "newText": "name"}}]}},
      DIAGNOSTICS]),
] + [
    (f"completion of list names after {typed!r}", [
        INITIALIZE, opened(LISTS.replace("g=", "g=" + typed)),
        request(2, "textDocument/completion", at(1, 2 + len(typed) - len(after)))],
     [{"id": 1}, {"id": 2, "result": {"isIncomplete": incomplete, "items": [
         {"label": name, "textEdit": {"range": span(1, 3, end), "newText": text}}
         for name, end, text in items]}}, {"method": "textDocument/publishDiagnostics"}])
    for typed, after, incomplete, items in [
        ("[d", "", True, [("day", 4, "day]")]),
        ("[D", "", True, [("day", 4, "day]")]),
        ("[ da", "", True, [("day", 6, "day]")]),
        ("[d]", "]", True, [("day", 4, "day")]),
        ("[dxy]", "xy]", True, [("day", 6, "day")]),
        ("[t] [", "] [", True, [("timeofday", 4, "timeofday")]),
        ("[", "", False, [("day", 3, "day]"), ("timeofday", 3, "timeofday]")]),
        ("[x", "", True, []),
    ]
] + [
    ("completion in a list offers the next entry number", [
        INITIALIZE, OPEN,
        notification("textDocument/didChange", {
            "textDocument": {"uri": URI, "version": 2},
            "contentChanges": [{"range": span(6, 0, 0), "text": "\n"}]}),
        request(2, "textDocument/completion", at(6, 0))],
     [{"id": 1}, {"id": 2, "result": {"isIncomplete": False, "items": [
         {"label": "3=", "textEdit": {"range": span(6, 0, 0), "newText": "3="}}]}},
      {"method": "textDocument/publishDiagnostics"}]),
] + [
    (f"completion of the next entry number after {typed!r}", [
        INITIALIZE, opened(FILE.replace("[code]", typed)),
        request(2, "textDocument/completion", at(6, len(typed)))],
     [{"id": 1}, {"id": 2, "result": {"isIncomplete": False, "items": [
         {"label": "3=", "textEdit": {"range": span(6, start, len(typed)), "newText": "3="}}
         for start in starts]}}, {"method": "textDocument/publishDiagnostics"}])
    for typed, starts in [("3", [0]), ("  3", [2]), ("4", []), ("x", [])]
] + [
    # Code actions come from the server's own findings, on every line that the range reaches:
    # the editor's diagnostics are not read, and Emacs sends none at the start of the line.
    (f"code actions for missing entries, asked {why}", [
        INITIALIZE, OPEN,
        request(2, "textDocument/codeAction", {
            "textDocument": {"uri": URI}, "range": range_, "context": context})],
     [{"id": 1}, {"id": 2, "result": [
         {"title": "Set Max to the 2 entries stored", "kind": "quickfix",
          "diagnostics": [{"code": "missing-entries", "range": span(3, 4, 5)}],
          "edit": {"changes": {URI: [{"range": span(3, 4, 5), "newText": "2"}]}}},
         {"title": "Add the missing entry 3, empty", "kind": "quickfix",
          "edit": {"changes": {URI: [{"range": span(6, 0, 0), "newText": "3=\n"}]}}}]
      if answered else []}, DIAGNOSTICS])
    for why, range_, context, answered in [
        ("on the finding with its diagnostic", span(3, 4, 5),
         {"diagnostics": [{"range": span(3, 4, 5), "code": "missing-entries", "message": "m"}]},
         True),
        ("at the start of its line, as Emacs asks", span(3, 0, 3), {"diagnostics": []}, True),
        ("over lines that hold it", {"start": {"line": 0, "character": 0},
                                     "end": {"line": 7, "character": 0}}, {"diagnostics": []},
         True),
        ("from its end backwards", {"start": {"line": 4, "character": 0},
                                    "end": {"line": 2, "character": 0}}, {"diagnostics": []}, True),
        ("for quick fixes only", span(3, 0, 0), {"diagnostics": [], "only": ["quickfix"]}, True),
        ("with diagnostics the server does not read", span(3, 0, 0),
         {"diagnostics": [{"range": {}, "code": "missing-entries"}, 5]}, True),
        ("for refactorings only", span(3, 0, 0), {"diagnostics": [], "only": ["refactor"]},
         False),
        ("for kinds under quick fixes only", span(3, 0, 0),
         {"diagnostics": [], "only": ["quickfix.more"]}, False),
        ("on another line", span(4, 0, 3), {"diagnostics": []}, False),
    ]
] + [
    (f"code actions: {why}", [
        INITIALIZE, opened(text),
        request(2, "textDocument/codeAction", {
            "textDocument": {"uri": URI}, "range": span(line, 0, 0), "context": {"diagnostics": []}})],
     [{"id": 1}, {"id": 2, "result": [
         {"title": title, "edit": {"changes": {URI: [edit]}}} for title, edit in actions]},
      {"method": "textDocument/publishDiagnostics"}])
    for why, text, line, actions in [
        ("one entry stored, two missing", "[CODE]\ng=[l]\n[l]\nMax=3\n1=a\n[m]\n", 3, [
            ("Set Max to the 1 entry stored", {"range": span(3, 4, 5), "newText": "1"}),
            ("Add the 2 missing entries, empty", {"range": span(5, 0, 0), "newText": "2=\n3=\n"})]),
        ("a gap among the entries: a smaller Max would leave out entry 3",
         "[CODE]\ng=[l]\n[l]\nMax=4\n1=a\n3=c\n", 3, [
             ("Add the 2 missing entries, empty", {"range": span(6, 0, 0), "newText": "2=\n4=\n"})]),
        ("no entry stored", "[CODE]\ng=[l]\n[l]\nMax=1\n", 3, [
            ("Add the missing entry 1, empty", {"range": span(4, 0, 0), "newText": "1=\n"})]),
        ("lines ended by CRLF", "[CODE]\r\ng=[l]\r\n[l]\r\nMax=2\r\n1=a\r\n", 3, [
            ("Set Max to the 1 entry stored", {"range": span(3, 4, 5), "newText": "1"}),
            ("Add the missing entry 2, empty", {"range": span(5, 0, 0), "newText": "2=\r\n"})]),
        ("the last line without a line break", "[CODE]\ng=[l]\n[l]\nMax=2\n1=a", 3, [
            ("Set Max to the 1 entry stored", {"range": span(3, 4, 5), "newText": "1"}),
            ("Add the missing entry 2, empty", {"range": span(4, 3, 3), "newText": "\n2=\n"})]),
    ]
] + [
    ("code actions with a kind that is no string", [
        INITIALIZE, OPEN,
        request(2, "textDocument/codeAction", {
            "textDocument": {"uri": URI}, "range": span(3, 0, 0),
            "context": {"diagnostics": [], "only": [5]}})],
     [{"id": 1}, {"id": 2, "error": {"code": -32602}}, DIAGNOSTICS]),
    ("code actions without a range", [
        INITIALIZE, OPEN,
        request(2, "textDocument/codeAction", {
            "textDocument": {"uri": URI}, "context": {"diagnostics": []}})],
     [{"id": 1}, {"id": 2, "error": {"code": -32602}}, DIAGNOSTICS]),
    # Every use of a missing list is reported, but on a line that ignores the kind; the later
    # ones point to the first.
    ("every use of a missing list", [INITIALIZE, opened(
        "[CODE]\na=[gone] [Gone]\nb=[ gone ]\n; tombolix-ignore: missing-list\nc=[gone]\n"
        "d=[other]\n")],
     [{"id": 1}, {"method": PUBLISH, "params": {"diagnostics": [
         {"range": span(1, 2, 8), "code": "missing-list",
          "message": "list [gone] has no section: its token is replaced by nothing"},
         {"range": span(1, 9, 15), "code": "missing-list", "severity": 1,
          "message": "list [gone] has no section: its token is replaced by nothing",
          "relatedInformation": [{"location": {"uri": URI, "range": span(1, 2, 3)}}]},
         {"range": span(2, 2, 10), "code": "missing-list",
          "relatedInformation": [{"location": {"range": span(1, 2, 3)}}]},
         {"range": span(5, 2, 9), "code": "missing-list",
          "message": "list [other] has no section: its token is replaced by nothing"}]}}]),
    ("1500 uses of a missing list: 1000 diagnostics, and a note of the rest", [
        INITIALIZE, opened("[CODE]\n" + "".join(f"k{n}=[none]\n" for n in range(1500)))],
     [{"id": 1}, {"method": PUBLISH, "params": {"diagnostics": [
         {"code": "missing-list", "range": span(1, 3, 9)}] + [{"code": "missing-list"}] * 999 + [
         {"severity": 3, "range": span(1001, 6, 7),
          "message": Contains("500 more findings from here on")}]}}]),
    # The checker lists the first uses of 1001 lists and counts the 1002nd; the note counts
    # every use past the 1000 shown: 2004 in all.
    ("uses of more missing lists than the checker lists, counted", [
        INITIALIZE, opened("[CODE]\n" + "".join(f"k{n}=[n{n}] [n{n}]\n" for n in range(1002)))],
     [{"id": 1}, {"method": PUBLISH, "params": {"diagnostics": [{"code": "missing-list"}] * 1000 + [
         {"severity": 3, "range": span(501, 5, 6),
          "message": Contains("1004 more findings from here on")}]}}]),
] + [
    # A file that is no pickup file is told nothing: an editor attaches the server to any INI
    # file. A [CODE] section or a list, alone, makes one.
    (f"diagnostics of {why}", [INITIALIZE, opened(text)],
     [{"id": 1}, {"method": PUBLISH, "params": {"diagnostics": [
         {"code": code} for code in codes]}}])
    for why, text, codes in [
        ("a mypy.ini", "[mypy]\nstrict = True\n#x=1\n\ufeff\n[mypy-a.*]\nignore_errors = True\n",
         []),
        ("an empty document", "", []),
        ("a list alone", "[l]\nMax=1\n1=a\n", ["no-code-section", "unused-list"]),
        ("a [code] section alone", "[code]\n#x=1\n", ["comment-key"]),
    ]
] + [
    ("folding ranges: each section from its header to its last key", [
        INITIALIZE, opened("; top\nk=v\n[a]\n1=x\n; about b\n\n[b]\n[c]\nx=1\n\ny=2\n; end\n"),
        request(2, "textDocument/foldingRange", {"textDocument": {"uri": URI}})],
     [{"id": 1}, {"id": 2, "result": [{"startLine": 2, "endLine": 3, "kind": "region"},
                                      {"startLine": 7, "endLine": 10, "kind": "region"}]},
      {"method": PUBLISH}]),
] + [
    (f"document highlight {why}", [
        INITIALIZE, opened(RENAMED.replace("b=[Name]", "b=[Name] [gone] [GONE]")),
        request(2, "textDocument/documentHighlight", at(line, character))],
     [{"id": 1}, {"id": 2, "result": answer}, {"method": PUBLISH}])
    for why, line, character, answer in [
        ("on a token: the list's header and its tokens", 1, 4, [
            {"range": span(3, 1, 5), "kind": 3}, {"range": span(1, 3, 7), "kind": 2},
            {"range": span(1, 10, 14), "kind": 2}, {"range": span(2, 3, 7), "kind": 2}]),
        ("on a header", 6, 3, [{"range": span(6, 1, 6), "kind": 3},
                               {"range": span(1, 17, 22), "kind": 2}]),
        ("on a token of a missing list: the tokens that name it", 2, 11, [
            {"range": span(2, 10, 14), "kind": 2}, {"range": span(2, 17, 21), "kind": 2}]),
        ("off any list", 4, 1, None),
    ]
] + [
    # Five numbers a token: line and start from the token before, length (UTF-16 code units),
    # type (0 code, 1 entry key, 2 a token that names a list, 3 one that names none), modifiers.
    # The second "g\u00e9" is never asked for, entry 01 and 3 are never drawn, and [NAME] is
    # never read.
    (f"semantic tokens {why}", [
        INITIALIZE,
        opened("[CODE]\ng\u00e9=\U0001F600[name]\u00e9[nosuch][name]\nG\u00e9=[name]\n[name]\n"
               "Max=2\n1=a\n2=b\n01=c\n3=d\n[NAME]\nMax=1\n1=z\n"),
        request(2, method, dict({"textDocument": {"uri": URI}}, **params))],
     [{"id": 1}, {"id": 2, "result": {"data": data}}, {"method": PUBLISH}])
    for why, method, params, data in [
        ("of the document", "textDocument/semanticTokens/full", {},
         [1, 0, 2, 0, 0, 0, 5, 6, 2, 0, 0, 7, 8, 3, 0, 0, 8, 6, 2, 0, 4, 0, 1, 1, 0,
          1, 0, 1, 1, 0]),
        ("of a range", "textDocument/semanticTokens/range", {"range": span(5, 0, 3)},
         [5, 0, 1, 1, 0]),
        ("of a range from its end", "textDocument/semanticTokens/range",
         {"range": {"start": {"line": 6, "character": 0}, "end": {"line": 1, "character": 3}}},
         [1, 0, 2, 0, 0, 0, 5, 6, 2, 0, 0, 7, 8, 3, 0, 0, 8, 6, 2, 0, 4, 0, 1, 1, 0,
          1, 0, 1, 1, 0]),
    ]
] + [
    ("semantic tokens of a range without one", [
        INITIALIZE, OPEN,
        request(2, "textDocument/semanticTokens/range", {"textDocument": {"uri": URI}})],
     [{"id": 1}, {"id": 2, "error": {"code": -32602}}, DIAGNOSTICS]),
    ("semantic tokens of a document that is no pickup file", [
        INITIALIZE, opened("[mypy]\nstrict = True\n"),
        request(2, "textDocument/semanticTokens/full", {"textDocument": {"uri": URI}})],
     [{"id": 1}, {"id": 2, "result": {"data": []}}, {"method": PUBLISH}]),
    # Rename: the header and every token that the reader's lookup sends to the list, whatever
    # case the token writes the name in; nothing else.
    ("rename a list from a token", [
        INITIALIZE, notification("textDocument/didOpen", {"textDocument": {
            "uri": URI, "languageId": "ini", "version": 1, "text": RENAMED}}),
        request(2, "textDocument/rename", dict(at(1, 4), newName="folk"))],
     [{"id": 1}, {"id": 2, "result": {"changes": {URI: [
         {"range": span(3, 1, 5), "newText": "folk"},
         {"range": span(1, 3, 7), "newText": "folk"},
         {"range": span(1, 10, 14), "newText": "folk"},
         {"range": span(2, 3, 7), "newText": "folk"}]}}},
      {"method": "textDocument/publishDiagnostics"}]),
    ("rename a list from its header, and prepare it", [
        INITIALIZE, notification("textDocument/didOpen", {"textDocument": {
            "uri": URI, "languageId": "ini", "version": 1, "text": RENAMED}}),
        request(2, "textDocument/prepareRename", at(3, 2)),
        request(3, "textDocument/rename", dict(at(3, 2), newName="folk")),
        request(4, "textDocument/prepareRename", at(0, 2)),
        request(5, "textDocument/prepareRename", at(4, 1))],
     [{"id": 1}, {"id": 2, "result": {"range": span(3, 1, 5), "placeholder": "name"}},
      {"id": 3, "result": {"changes": {URI: [{"range": span(3, 1, 5)}, {"range": span(1, 3, 7)},
                                             {"range": span(1, 10, 14)},
                                             {"range": span(2, 3, 7)}]}}},
      {"id": 4, "result": None}, {"id": 5, "result": None},
      {"method": "textDocument/publishDiagnostics"}]),
] + [
    (f"rename refused: {why}", [
        INITIALIZE, notification("textDocument/didOpen", {"textDocument": {
            "uri": URI, "languageId": "ini", "version": 1, "text": RENAMED}}),
        request(2, "textDocument/rename", dict(at(line, 2), newName=name))],
     [{"id": 1}, {"id": 2, "error": {"code": code}}, {"method": "textDocument/publishDiagnostics"}])
    for why, line, name, code in [
        ("a name another list answers", 3, "OTHER", -32803),
        ("the templates' section", 3, "Code", -32803),
        ("a bracket", 3, "a]b", -32803),
        ("an empty name", 3, "", -32803),
        ("blanks around", 3, " x", -32803),
        ("a line break", 3, "a\nb", -32803),
        ("no list there", 0, "x", -32803),
        ("not a string", 3, 5, -32602),
    ]
] + [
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
        INITIALIZE, Raw(b"Content-Type: x\r\n\r\n")],
     [{"id": 1}, {"id": None, "error": {"code": -32600}}]),
] + [
    # Hostile and malformed messages: each is answered, or ignored, and the server goes on.
    ("a change to a document never opened, then requests on it", [
        INITIALIZE,
        notification("textDocument/didChange", {
            "textDocument": {"uri": OTHER, "version": 2}, "contentChanges": []}),
        request(2, "textDocument/hover", at(0, 0, OTHER)),
        request(3, "textDocument/definition", at(0, 0, OTHER)),
        request(4, "textDocument/references", at(0, 0, OTHER)),
        request(5, "textDocument/completion", at(0, 0, OTHER))],
     [{"id": 1}, {"method": "window/logMessage"}] +
     [{"id": n, "error": {"code": -32803}} for n in (2, 3, 4, 5)]),
    ("an open document without text is not opened", [
        INITIALIZE,
        notification("textDocument/didOpen", {"textDocument": {"uri": OTHER, "version": 1}}),
        request(2, "textDocument/hover", at(0, 0, OTHER))],
     [{"id": 1}, {"method": "window/logMessage", "params": {"type": 1}},
      {"id": 2, "error": {"code": -32803}}]),
] + [
    (f"{method} at a position of {name}", [INITIALIZE, OPEN, request(2, method, {
        "textDocument": {"uri": URI}, "position": position,
        "context": {"includeDeclaration": True}})],
     [{"id": 1}, {"id": 2, **answer}, DIAGNOSTICS])
    for method in ("textDocument/hover", "textDocument/definition", "textDocument/references",
                   "textDocument/completion", "textDocument/documentHighlight")
    for name, position, answer in [
        ("2^31 - 1", {"line": 2**31 - 1, "character": 2**31 - 1},
         {"result": [] if method == "textDocument/references"
          else {"isIncomplete": False, "items": []} if method == "textDocument/completion"
          else None}),
        ("2^31 - 1 characters", {"line": 1, "character": 2**31 - 1}, {}),
        ("1e300", {"line": 1e300, "character": 0}, {"error": {"code": -32602}}),
        ("-1", {"line": 1, "character": -1}, {"error": {"code": -32602}}),
        ("2^31", {"line": 2**31, "character": 0}, {"error": {"code": -32602}}),
        ("2^64", {"line": 2**64, "character": 0}, {"error": {"code": -32602}}),
        ("1.5", {"line": 1.5, "character": 0}, {"error": {"code": -32602}}),
        ("a string", {"line": "1", "character": 0}, {"error": {"code": -32602}}),
    ]
] + [
    (f"an id that is {name}", [INITIALIZE, body, request(2, "shutdown", None)],
     [{"id": 1}, {"id": None, "error": {"code": -32600}}, {"id": 2, "result": None}])
    for name, body in [
        ("nested 100,000 deep", b'{"jsonrpc": "2.0", "id": ' + b"[" * 100000 + b"]" * 100000 +
         b', "method": "shutdown"}'),
        ("a list", b'{"jsonrpc": "2.0", "id": [1], "method": "shutdown"}'),
        ("a fraction", b'{"jsonrpc": "2.0", "id": 1.5, "method": "shutdown"}'),
        ("true", b'{"jsonrpc": "2.0", "id": true, "method": "shutdown"}'),
        ("null", b'{"jsonrpc": "2.0", "id": null, "method": "shutdown"}'),
        ("an object", b'{"jsonrpc": "2.0", "id": {"a": 1}, "method": "shutdown"}'),
    ]
] + [
    ("params nested 100,000 deep", [
        INITIALIZE, b'{"jsonrpc": "2.0", "id": 2, "method": "textDocument/hover", "params": ' +
        b"[" * 100000 + b"]" * 100000 + b"}", request(3, "shutdown", None)],
     [{"id": 1}, {"id": None, "error": {"code": -32600}}, {"id": 3, "result": None}]),
    ("an id that is a string is echoed", [INITIALIZE, request("s", "shutdown", None)],
     [{"id": 1}, {"id": "s", "result": None}]),
] + [
    (f"a message whose jsonrpc is {name}", [INITIALIZE, body, request(2, "shutdown", None)],
     [{"id": 1}, {"id": 3, "error": {"code": -32600}}, {"id": 2, "result": None}])
    for name, body in [
        ("missing", b'{"id": 3, "method": "shutdown"}'),
        ("1.0", b'{"jsonrpc": "1.0", "id": 3, "method": "shutdown"}'),
        ("the number 2.0", b'{"jsonrpc": 2.0, "id": 3, "method": "shutdown"}'),
        ("2.0 with a space", b'{"jsonrpc": "2.0 ", "id": 3, "method": "shutdown"}'),
    ]
] + [
    # The lifecycle: nothing is answered before "initialize" or after "shutdown".
    ("a request before initialize", [request(2, "textDocument/hover", at(0, 0))],
     [{"id": 2, "error": {"code": -32002}}]),
    ("a notification before initialize is dropped", [OPEN, INITIALIZE,
                                                     request(2, "textDocument/hover", at(0, 0))],
     [{"id": 1}, {"id": 2, "error": {"code": -32803}}]),
    ("initialize twice", [INITIALIZE, request(2, "initialize", {"capabilities": {}})],
     [{"id": 1}, {"id": 2, "error": {"code": -32600}}]),
    ("a request after shutdown", [
        INITIALIZE, request(2, "shutdown", None), request(3, "textDocument/hover", at(0, 0)),
        request(4, "shutdown", None)],
     [{"id": 1}, {"id": 2, "result": None}, {"id": 3, "error": {"code": -32600}},
      {"id": 4, "error": {"code": -32600}}]),
] + [
    # "exit" is a notification: with an id it is a request of a method that no request has, and is
    # answered as any such, as the server stays.
    (f"exit with an id {when}", before + [request(3, "exit", None), request(4, "shutdown", None)],
     answers + [{"id": 3, "error": {"code": code}}, {"id": 4, **last}])
    for when, before, answers, code, last in [
        ("before initialize", [], [], -32002, {"error": {"code": -32002}}),
        ("while running", [INITIALIZE], [{"id": 1}], -32601, {"result": None}),
        ("after shutdown", [INITIALIZE, request(2, "shutdown", None)],
         [{"id": 1}, {"id": 2, "result": None}], -32600, {"error": {"code": -32600}}),
    ]
] + [
    # Cancellation: a request that waits when its cancellation comes is answered with -32800. The
    # outline of a long document holds the server, its answer larger than the pipe until the test
    # reads, while the hover after it and the cancellation of that hover are read.
    ("a request cancelled while it waits", [
        INITIALIZE, opened("[CODE]\n" + "".join(f"k{n}=[l]\n" for n in range(3000))),
        request(2, "textDocument/documentSymbol", {"textDocument": {"uri": URI}}),
        request(3, "textDocument/hover", at(1, 4)),
        notification("$/cancelRequest", {"id": 3})],
     [{"id": 1}, {"id": 2, "result": [{"name": "[CODE]"}]},
      {"method": "textDocument/publishDiagnostics"}, {"id": 3, "error": {"code": -32800}}]),
    ("a cancellation before its request is not kept", [
        INITIALIZE, OPEN, notification("$/cancelRequest", {"id": 2}),
        request(2, "textDocument/definition", at(1, 11))],
     [{"id": 1}, {"id": 2, "result": {"range": span(2, 1, 5)}}, DIAGNOSTICS]),
    ("cancellations that name no request, or no id, are ignored", [
        INITIALIZE, OPEN, notification("$/cancelRequest", {"id": 9}),
        notification("$/cancelRequest", {"id": [2]}), notification("$/cancelRequest", None),
        request(2, "textDocument/definition", at(1, 11))],
     [{"id": 1}, {"id": 2, "result": {"range": span(2, 1, 5)}}, DIAGNOSTICS]),
    # What cannot be held is refused, and the editor is told.
    ("a document too large to hold", [INITIALIZE, notification("textDocument/didOpen", {
        "textDocument": {"uri": URI, "languageId": "ini", "version": 1,
                         "text": "[CODE]\n" + "k=v\n" * (8 * 1024 * 1024 // 4)}}),
        request(2, "textDocument/hover", at(1, 0))],
     [{"id": 1}, {"method": "window/showMessage", "params": {"type": 2}},
      {"id": 2, "result": None},
      {"method": "textDocument/publishDiagnostics", "params": {"diagnostics": [
          {"range": span(0, 0, 0), "severity": 1}]}}], LONG_QUIET),
    ("a change that makes a document too large", [
        INITIALIZE, OPEN, notification("textDocument/didChange", {
            "textDocument": {"uri": URI, "version": 2},
            "contentChanges": [{"range": span(0, 0, 0), "text": "; " * (4 * 1024 * 1024)}]})],
     Settled([{"id": 1}, {"method": "window/showMessage"},
              {"method": "textDocument/publishDiagnostics", "params": {"diagnostics": [
                  {"severity": 1}]}}]), LONG_QUIET),
    # Open documents together are held to 16 MiB: four at the limit of one do not fit, and the
    # fourth is refused as the single one too large is, until another is closed and it is sent
    # again.
    ("open documents past what is held together", [INITIALIZE] + [
        notification("textDocument/didOpen", {"textDocument": {
            "uri": f"file:///work/{name}.ini", "languageId": "ini", "version": 1,
            "text": "[CODE]\n" + ";" * (4 * 1024 * 1024 - 8) + "\n"}}) for name in "abcd"] + [
        request(2, "textDocument/hover", at(0, 1, "file:///work/d.ini")),
        notification("textDocument/didClose", {"textDocument": {"uri": "file:///work/a.ini"}}),
        notification("textDocument/didOpen", {"textDocument": {
            "uri": "file:///work/d.ini", "languageId": "ini", "version": 2,
            "text": "[CODE]\nk=[l]\n"}}),
        request(3, "textDocument/hover", at(1, 3, "file:///work/d.ini"))],
     BesidesDiagnostics([
         {"id": 1}, {"method": "window/showMessage", "params": {"type": 2, "message": Contains(
             "more than the language server holds of them together (16777216)")}},
         {"id": 2, "result": None},
         {"id": 3, "result": {"contents": {"value": Contains("No section has this name")}}}]),
     LONG_QUIET),
    # Answers that list places are held to 50,000 items.
    ("references past 50,000 are cut, and the editor told", [
        INITIALIZE, opened("[CODE]\n" + "".join(f"k{n}=" + "[l]" * 1000 + "\n"
                                                for n in range(60)) + "[l]\nMax=1\n1=a\n"),
        request(2, "textDocument/references",
                dict(at(61, 1), context={"includeDeclaration": True}))],
     [{"id": 1}, {"method": "window/showMessage", "params": {"type": 3, "message":
                  "[l] is named in 60001 places; the first 50000 are listed"}},
      {"id": 2, "result": [{"range": span(61, 1, 2)}] + [{}] * 49998 + [
          {"range": span(50, 4 + 3 * 998, 4 + 3 * 999)}]},
      {"method": "textDocument/publishDiagnostics"}], LONG_QUIET),
    ("a rename of more than 50,000 places is refused", [
        INITIALIZE, opened("[CODE]\n" + "".join(f"k{n}=" + "[l]" * 1000 + "\n"
                                                for n in range(60)) + "[l]\nMax=1\n1=a\n"),
        request(2, "textDocument/rename", dict(at(61, 1), newName="m"))],
     [{"id": 1}, {"id": 2, "error": {"code": -32803, "message": Contains("more than 50000")}},
      {"method": "textDocument/publishDiagnostics"}], LONG_QUIET),
    ("an outline past 50,000 symbols ends with one that counts the rest", [
        INITIALIZE, opened("[l]\n" + "k=v\n" * 50010 + "".join(f"[s{n}]\n" for n in range(3))),
        request(2, "textDocument/documentSymbol", {"textDocument": {"uri": URI}})],
     [{"id": 1}, {"id": 2, "result": [
         {"name": "[l]", "children": [{"name": "k"}] * 49999 + [
             {"name": "(11 more keys not shown)", "range": {
                 "start": {"line": 50000, "character": 0},
                 "end": {"line": 50010, "character": 3}}}]},
         {"name": "(3 more sections not shown)", "range": {
             "start": {"line": 50011, "character": 0}}}]},
      {"method": "textDocument/publishDiagnostics"}], LONG_QUIET),
    # What a request works out of a list is kept for its version only.
    ("a hover after a change reads the new version", [
        INITIALIZE, OPEN, request(2, "textDocument/hover", at(1, 10)),
        notification("textDocument/didChange", {
            "textDocument": {"uri": URI, "version": 2},
            "contentChanges": [{"range": span(3, 4, 5), "text": "2"}]}),
        request(3, "textDocument/hover", at(1, 10))],
     [{"id": 1}, {"id": 2, "result": {"contents": {"value": Contains("`Max` = `3`")}}},
      {"id": 3, "result": {"contents": {"value": Contains("`Max` = `2`")}}},
      {"method": "textDocument/publishDiagnostics"}]),
    ("a hover on a token that writes the name in another case names the list", [
        INITIALIZE, opened(RENAMED), request(2, "textDocument/hover", at(1, 11))],
     [{"id": 1}, {"id": 2, "result": {"contents": {"value": Contains("**list [name]**, line 4")},
                                      "range": span(1, 9, 15)}},
      {"method": "textDocument/publishDiagnostics"}]),
    ("at most 1000 diagnostics, and a note of the rest", [
        INITIALIZE, notification("textDocument/didOpen", {"textDocument": {
            "uri": URI, "languageId": "ini", "version": 1,
            "text": "[CODE]\n" + "".join(f"k{n}=[none{n}]\n" for n in range(1500))}})],
     [{"id": 1}, {"method": "textDocument/publishDiagnostics", "params": {"diagnostics": [
         {"code": "missing-list"}] * 1000 + [{"severity": 3, "range": span(1001, 6, 7)}]}}]),
]

# Hostile framing, sent between "initialize" and "shutdown" (id 2): (name, the bytes, the messages
# expected back between their answers). After each, "shutdown" is answered and "exit" ends the
# server with status 0: the session goes on past the faulty frame.
HOVER_3 = json.dumps(request(3, "no/such", {})).encode()  # answered -32601 when read whole


def length(body, value=None):
    return b"Content-Length: %d\r\n" % (len(body) if value is None else value)


FRAMES = [
    # A faulty header line is passed over, and its frame read by its Content-Length.
    ("a header line of 2000 bytes beside Content-Length, as an editor met it",
     b"X-Long: " + b"a" * 2000 + b"\r\n" + length(b"{}") + b"\r\n{}",
     [{"id": None, "error": {"code": -32600}}]),
    ("a header line of 2000 bytes before Content-Length",
     b"X-Long: " + b"a" * 2000 + b"\r\n" + length(HOVER_3) + b"\r\n" + HOVER_3,
     [{"id": 3, "error": {"code": -32601}}]),
    ("a header line of 2 MB after Content-Length",
     length(HOVER_3) + b"X-Long: " + b"a" * 2000000 + b"\r\n\r\n" + HOVER_3,
     [{"id": 3, "error": {"code": -32601}}]),
    ("a NUL in a header name",
     b"X-A\0B: c\r\n" + length(HOVER_3) + b"\r\n" + HOVER_3,
     [{"id": 3, "error": {"code": -32601}}]),
    ("a NUL in a header value",
     length(HOVER_3) + b"Content-Type: a\0b\r\n\r\n" + HOVER_3,
     [{"id": 3, "error": {"code": -32601}}]),
    ("a header line without a colon",
     b"garbage\r\n" + length(HOVER_3) + b"\r\n" + HOVER_3,
     [{"id": 3, "error": {"code": -32601}}]),
    ("Content-Length in lower case, lines ended by LF alone",
     b"content-length: %d\n\n" % len(HOVER_3) + HOVER_3,
     [{"id": 3, "error": {"code": -32601}}]),
    # A frame whose length cannot be trusted is answered once, and the next frame is found.
    ("Content-Length too small", length(HOVER_3, 10) + b"\r\n" + HOVER_3,
     [{"id": None, "error": {"code": -32700}}]),
    ("Content-Length of 0", length(HOVER_3, 0) + b"\r\n" + HOVER_3,
     [{"id": None, "error": {"code": -32700}}]),
    ("Content-Length too large, running into the next frame",
     length(HOVER_3, len(HOVER_3) + 40) + b"\r\n" + HOVER_3,
     [{"id": None, "error": {"code": -32700}}]),
    ("Content-Length not a number, followed by a body",
     b"Content-Length: abc\r\n\r\n" + HOVER_3, [{"id": None, "error": {"code": -32600}}]),
    ("Content-Length twice, the same", length(HOVER_3) * 2 + b"\r\n" + HOVER_3,
     [{"id": None, "error": {"code": -32600}}]),
    ("Content-Length twice, different",
     length(HOVER_3) + length(HOVER_3, 2) + b"\r\n" + HOVER_3,
     [{"id": None, "error": {"code": -32600}}]),
    ("no Content-Length", b"Content-Type: x\r\n\r\n" + HOVER_3,
     [{"id": None, "error": {"code": -32600}}]),
] + [
    (f"Content-Length: {name}", b"Content-Length: " + value + b"\r\n\r\n",
     [{"id": None, "error": {"code": -32600}}])
    for name, value in [
        ("1 2", b"1 2"), ("+5", b"+5"), ("0x10", b"0x10"), ("of 30 digits", b"9" * 30),
        ("of 2000 digits, a line too long", b"0" * 1990 + b"5"),
    ]
] + [
    ("a header line of 2 MB alone", b"X-Padding: " + b"a" * 2000000 + b"\r\n\r\n",
     [{"id": None, "error": {"code": -32600}}]),
    ("a body longer than 64 MiB is read past", length(b"", 64 * 1024 * 1024 + 1) + b"\r\n" +
     b" " * (64 * 1024 * 1024 + 1), [{"id": None, "error": {"code": -32600}}]),
]

# An editor that vanishes in the middle of a message: its input ends there, with the diagnostics
# of a document still to go out. (name, the bytes it sent last, the messages expected back after
# the answers to what came whole before them.) What came whole is answered, and the server ends
# with status 1, as no "shutdown" came.
CUT_SHORT = [
    ("in a header's name", b"Content-Len", []),
    ("in the value of Content-Length", b"Content-Length: 4", []),
    ("after the headers", length(HOVER_3) + b"\r\n", []),
    ("in the body", length(HOVER_3) + b"\r\n" + HOVER_3[:10], []),
    ("in a body longer than 64 MiB, which is read past",
     length(b"", 64 * 1024 * 1024 + 1) + b"\r\n" + b" " * 1000, []),
    ("while the frame after a faulty one is looked for",
     length(HOVER_3, 10) + b"\r\n" + HOVER_3 + b"Content-Le",
     [{"id": None, "error": {"code": -32700}}]),
]


def frame(message):
    if isinstance(message, Raw):
        return bytes(message)
    if isinstance(message, bytes):
        return b"Content-Length: %d\r\n\r\n" % len(message) + message
    body = json.dumps(message).encode()
    return b"Content-Length: %d\r\n\r\n" % len(body) + body


def read_messages(output):
    """The messages in `output`; what is not framed as the protocol frames a message ends them with
    a note of the bytes from there."""
    messages = []
    while output:
        head, _, rest = output.partition(b"\r\n\r\n")
        found = re.fullmatch(rb"Content-Length: ([0-9]+)", head)
        try:
            length = int(found.group(1))
            if len(rest) < length:
                raise ValueError("a body cut short")
            messages.append(json.loads(rest[:length]))
        except (AttributeError, ValueError) as error:
            messages.append({"unreadable": f"{error}: {output[:80]!r}"})
            break
        output = rest[length:]
    return messages


def matches(expected, got):
    if isinstance(expected, Contains):
        return isinstance(got, str) and expected in got
    if isinstance(expected, dict):
        return isinstance(got, dict) and all(
            key in got and matches(value, got[key]) for key, value in expected.items())
    if isinstance(expected, list):
        return isinstance(got, list) and len(expected) == len(got) and all(
            matches(e, g) for e, g in zip(expected, got))
    return expected == got


# The command that starts the server: the tool, under its emulator if it has one.
TOOL = os.path.abspath(os.environ["TOMBOLIX_TOOL"])
EMULATOR = os.environ.get("TOMBOLIX_EMULATOR", "").split()


def send(server, data):
    """Writes `data` to the server; one that has ended already is read for what it said."""
    try:
        server.stdin.write(data)
        server.stdin.flush()
    except BrokenPipeError:
        pass


def read_all(stream, chunks):
    """Appends what `stream` gives to `chunks`, as it comes, until it ends."""
    for chunk in iter(lambda: stream.read1(65536), b""):
        chunks.append(chunk)


def run(tool, messages, exit_after=True, quiet=QUIET, awaited=None, **popen):
    """Sends `messages` to a new server, and after `quiet` seconds, in which nothing of the
    server's is read, says "exit" (with `exit_after`) or closes its input; its status and the
    messages it sent. Before "exit", the test reads until the messages come that `awaited` (given
    them) waits for, such as diagnostics, which the server sends on its own time, a loaded
    machine's time."""
    server = subprocess.Popen(EMULATOR + [tool, "lsp"], stdin=subprocess.PIPE,
                              stdout=subprocess.PIPE, **popen)
    send(server, b"".join(frame(m) for m in messages))
    time.sleep(quiet)
    if not exit_after:
        output, _ = server.communicate(timeout=120)
        return server.returncode, read_messages(output)
    chunks = []
    reader = threading.Thread(target=read_all, args=(server.stdout, chunks))
    reader.start()
    deadline = time.monotonic() + 120
    while (awaited is not None and not awaited(read_messages(b"".join(chunks))) and
           reader.is_alive() and time.monotonic() < deadline):
        time.sleep(0.05)
    # After exit the input stays open until the server has ended, as an editor keeps it: under
    # Wine, input closed while the server ends may have the process killed instead.
    send(server, frame({"jsonrpc": "2.0", "method": "exit"}))
    watchdog = threading.Timer(120, server.kill)
    watchdog.start()
    reader.join()
    server.stdout.close()
    server.wait()
    watchdog.cancel()
    try:
        server.stdin.close()
    except BrokenPipeError:
        pass
    return server.returncode, read_messages(b"".join(chunks))


def long_header_is_not_kept(tool):
    """A header line that does not end is read past, not held: the server's peak memory stays far
    below the line's length, and the request after it is answered. The peak is the process's
    own, read before it ends: what the kernel counts at its end includes this test's memory,
    which the child shared until it started the server."""
    server = subprocess.Popen([tool, "lsp"], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    server.stdin.write(frame(INITIALIZE) + b"X-Padding: ")
    chunk = b"a" * (1 << 20)
    for _ in range(200):
        server.stdin.write(chunk)
    server.stdin.write(b"\r\n\r\n" + frame(request(2, "shutdown", None)))
    server.stdin.flush()
    output = b""
    while not any(message.get("id") == 2 for message in read_messages(output)):
        more = server.stdout.read1(65536)
        if not more:
            break
        output += more
    with open(f"/proc/{server.pid}/status") as status_file:
        peak = int(re.search(r"VmHWM:\s+(\d+)", status_file.read()).group(1)) // 1024
    server.stdin.write(frame({"jsonrpc": "2.0", "method": "exit"}))
    server.stdin.close()
    output += server.stdout.read()
    status = server.wait()
    got = read_messages(output)
    ok = (status == 0 and peak < 100 and
          matches([{"id": 1}, {"id": None, "error": {"code": -32600}}, {"id": 2}], got))
    return ok, f"peak {peak} MB, {len(got)} messages"


def back_to_back(tool):
    """Hovers sent back to back while the diagnostics of a long document go out, with every write
    of the server slowed (strace delays each one): every answer comes exactly once, in frames
    that read as the protocol's."""
    uri = "file:///work/long.ini"
    text = "[CODE]\n" + "".join(f"k{n}=[l{n}]\n" for n in range(2000))
    hovers = [request(n, "textDocument/hover", at(1 + n % 2000, 4, uri)) for n in range(2, 302)]
    server = subprocess.Popen(
        ["strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=write",
         "-e", "inject=write:delay_enter=2000", tool, "lsp"],
        stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    received = []
    reader = threading.Thread(target=lambda: received.append(server.stdout.read()))
    reader.start()
    server.stdin.write(frame(INITIALIZE) + frame(notification("textDocument/didOpen", {
        "textDocument": {"uri": uri, "languageId": "ini", "version": 1, "text": text}})))
    server.stdin.flush()
    time.sleep(0.3)  # past the pause after which diagnostics go out
    for hover in hovers:
        server.stdin.write(frame(hover))
        server.stdin.flush()
    time.sleep(QUIET)
    server.stdin.write(frame(request(302, "shutdown", None)) +
                       frame({"jsonrpc": "2.0", "method": "exit"}))
    server.stdin.close()
    reader.join(timeout=120)
    server.wait(timeout=120)
    got = read_messages(received[0] if received else b"")
    ids = [m["id"] for m in got if "id" in m]
    published = sum(m.get("method") == "textDocument/publishDiagnostics" for m in got)
    unreadable = [m for m in got if "unreadable" in m]
    ok = sorted(ids) == list(range(1, 303)) and published >= 1 and not unreadable
    return ok, (f"{len(ids)} answers, {len(set(ids))} ids, {published} publications"
                + (f", {unreadable[0]['unreadable']}" if unreadable else ""))


class LanguageServer(unittest.TestCase):
    def test_exchanges(self):
        # Each case has a server of its own, so they run side by side.
        with concurrent.futures.ThreadPoolExecutor(max_workers=8) as pool:
            outcomes = list(pool.map(
                lambda case: run(TOOL, case[1], quiet=(case[3:] or [QUIET])[0],
                                 awaited=lambda got: matches(case[2], compared(case[2], got))),
                CASES))
        for (name, messages, expected, *_), (status, got) in zip(CASES, outcomes):
            with self.subTest(name):
                self.assertTrue(matches(expected, compared(expected, got)),
                                f"\n  expected {json.dumps(expected)[:600]}\n"
                                f"  got      {json.dumps(got)[:1500]}")

    def test_frames(self):
        with concurrent.futures.ThreadPoolExecutor(max_workers=8) as pool:
            outcomes = list(pool.map(
                lambda row: run(TOOL, [INITIALIZE, Raw(row[1]), request(2, "shutdown", None)]),
                FRAMES))
        for (name, _, between), (status, got) in zip(FRAMES, outcomes):
            expected = [{"id": 1}] + between + [{"id": 2, "result": None}]
            with self.subTest(name):
                self.assertTrue(status == 0 and matches(expected, got),
                                f"\n  expected {json.dumps(expected)[:600]}, status 0\n"
                                f"  got      {json.dumps(got)[:1500]}, status {status}")

    def test_an_editor_that_vanishes_in_a_message(self):
        with concurrent.futures.ThreadPoolExecutor(max_workers=8) as pool:
            outcomes = list(pool.map(
                lambda row: run(TOOL, [INITIALIZE, OPEN,
                                       request(2, "textDocument/hover", at(1, 10)), Raw(row[1])],
                                exit_after=False),
                CUT_SHORT))
        for (name, _, after), (status, got) in zip(CUT_SHORT, outcomes):
            expected = BesidesDiagnostics([{"id": 1}, {"id": 2, "result": {}}] + after)
            with self.subTest(name):
                self.assertTrue(status == 1 and matches(expected, compared(expected, got)),
                                f"\n  expected {json.dumps(expected)[:600]}, status 1\n"
                                f"  got      {json.dumps(got)[:1500]}, status {status}")

    @unittest.skipIf(EMULATOR, "a write to a pipe that no one reads ends a POSIX process")
    def test_an_editor_that_stops_reading_ends_the_server(self):
        # An editor that goes away may close the server's output before its input: the server
        # ends at its next write, while its input is still open, rather than reading on.
        server = subprocess.Popen([TOOL, "lsp"], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        server.stdout.close()
        send(server, frame(INITIALIZE) + frame(OPEN) +
             b"".join(frame(request(n, "textDocument/hover", at(1, 10))) for n in range(2, 100)))
        try:
            status = server.wait(timeout=120)
        finally:
            server.kill()
            try:
                server.stdin.close()
            except BrokenPipeError:
                pass
        self.assertNotEqual(status, 0)

    def test_exit_after_shutdown_ends_with_status_0(self):
        status, got = run(TOOL, [INITIALIZE, request(2, "shutdown", None)])
        self.assertEqual(status, 0)
        self.assertTrue(matches([{"id": 1}, {"id": 2, "result": None}], got), got)

    def test_the_end_of_input_ends_the_server(self):
        status, got = run(TOOL, [INITIALIZE], exit_after=False)
        self.assertEqual(status, 1)

    def test_a_hover_on_a_template_shows_three_samples(self):
        # It counts the template's replies and shows samples that the library made.
        status, got = run(TOOL, [INITIALIZE, OPEN, request(2, "textDocument/hover", at(1, 1))])
        value = got[1].get("result", {}).get("contents", {}).get("value", "") \
            if len(got) > 1 else ""
        samples = [line.strip() for line in value.splitlines()
                   if line.strip().startswith("seed ")]
        self.assertTrue(
            "**code greet**: at most 3 different replies" in value and len(samples) == 3 and
            all(re.match(r"^seed \d+: NOTICE nick Hi (Ann|B\u00e9a|), !$", line)
                for line in samples), repr(value))

    def test_samples_of_a_document_never_saved(self):
        # The samples come from the text as the editor holds it, which is on no disk: a document
        # that was never saved, a server started in a directory it cannot write into, with no
        # usable folder for temporary files. It leaves no file behind.
        with tempfile.TemporaryDirectory() as scratch:
            locked = os.path.join(scratch, "locked")
            os.mkdir(locked, 0o555)
            untitled = "untitled:Untitled-1"
            status, got = run(TOOL, [
                INITIALIZE,
                notification("textDocument/didOpen", {"textDocument": {
                    "uri": untitled, "languageId": "ini", "version": 1,
                    "text": "[CODE]\ngreet=Hello [who]\n[who]\nMax=2\n1=there\n2=again\n"}}),
                request(2, "textDocument/hover",
                        {"textDocument": {"uri": untitled},
                         "position": {"line": 1, "character": 1}})],
                cwd=locked,
                # Wine keeps its own server's socket under TMPDIR, so under it the variable stays.
                env=dict(os.environ,
                         **({} if EMULATOR else {"TMPDIR": os.path.join(scratch, "none", "tmp")})))
            left = os.listdir(locked)
        hover = [m for m in got if m.get("id") == 2]
        value = hover[0].get("result", {}).get("contents", {}).get("value", "") if hover else ""
        samples = [line.strip() for line in value.splitlines()
                   if line.strip().startswith("seed ")]
        self.assertEqual(left, [])
        self.assertTrue(len(samples) == 3 and all(
            re.match(r"^seed \d+: NOTICE nick Hello (there|again)$", line) for line in samples),
            repr(value))

    def test_a_document_of_3_mb_gets_its_diagnostics(self):
        big = "[CODE]\nk=[l]\n[l]\nMax=200000\n" + "".join(f"{n}=entry {n}\n"
                                                           for n in range(1, 200001))
        status, got = run(TOOL, [INITIALIZE, notification("textDocument/didOpen", {
            "textDocument": {"uri": URI, "languageId": "ini", "version": 1, "text": big}})],
            quiet=15, awaited=lambda got: any(m.get("method") == PUBLISH for m in got))
        self.assertEqual(status, 1)
        self.assertEqual(got[-1]["params"]["diagnostics"][0]["code"], "unreachable-entry")

    @unittest.skipIf(EMULATOR, "the process's memory is read from /proc")
    def test_a_header_line_of_200_mb_is_not_kept(self):
        ok, seen = long_header_is_not_kept(TOOL)
        self.assertTrue(ok, seen)

    @unittest.skipIf(EMULATOR, "strace slows a Linux process")
    def test_hovers_while_diagnostics_are_published_with_writes_slowed(self):
        for attempt in range(3):
            with self.subTest(attempt=attempt):
                ok, seen = back_to_back(TOOL)
                self.assertTrue(ok, seen)


if __name__ == "__main__":
    unittest.main(verbosity=2)
