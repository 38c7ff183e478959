// The playground's page: the editor, and what the engine answers for its file, shown as the
// file is typed. The file's bytes live in the page's link (#file=...), which follows every edit.
"use strict";

(function () {
    const P = window.Playground;
    const $ = (id) => document.getElementById(id);
    const editor = $("file");
    const callFields = P.CALL_FIELDS;

    // How many entries of a list the page shows, so that a list of thousands does not slow typing.
    const SHOWN_ENTRIES = 100;

    // The longest link that browsers keep whole.
    const LONGEST_LINK = 2 * 1024 * 1024;

    // How long the page waits after a keystroke for the next before it checks the file again.
    const TYPING_PAUSE_MS = 100;

    let engine = null;
    // The file as it stands: its bytes, and the form, mark and line break of the text that the
    // editor writes back into it.
    let file = null;
    // The last answer of the engine for the file.
    let opened = null;

    function element(tag, className, text) {
        const made = document.createElement(tag);
        if (className) {
            made.className = className;
        }
        if (text !== undefined) {
            made.textContent = text;
        }
        return made;
    }

    function setState(state) {
        document.body.dataset.state = state;
    }

    // The call that the replies are for: the fields as typed, and without a code the file's first.
    function call() {
        const fields = {};
        for (const name of callFields) {
            fields[name] = $(name).value;
        }
        if (fields.code === "" && opened && opened.codes && opened.codes.length > 0) {
            fields.code = opened.codes[0];
        }
        return fields;
    }

    function updateLink() {
        // The fields that differ from the page's defaults.
        const fields = {};
        for (const name of callFields) {
            fields[name] = $(name).value === $(name).defaultValue ? "" : $(name).value;
        }
        const fragment = P.writeFragment(file.bytes, fields);
        // Chromium takes links of up to 2 MiB; a longer one would be cut.
        const fits = location.href.replace(/#.*$/, "").length + fragment.length <= LONGEST_LINK;
        $("link-note").hidden = fits;
        if (fits) {
            history.replaceState(null, "", fragment);
        }
    }

    // Selects what a finding is about in the editor.
    function showPlace(line, column, length) {
        const lines = editor.value.split("\n");
        let start = 0;
        for (let i = 0; i < line - 1 && i < lines.length; i++) {
            start += lines[i].length + 1;
        }
        const text = lines[line - 1] || "";
        const from = P.unitIndex(text, column);
        const to = P.unitIndex(text, column + Math.max(length, 1));
        editor.focus();
        editor.setSelectionRange(start + from, start + Math.max(to, from + 1));
        const lineHeight = parseFloat(getComputedStyle(editor).lineHeight) || 18;
        editor.scrollTop = Math.max(0, (line - 3) * lineHeight);
    }

    function findingItem(finding) {
        const item = element("li", "finding severity-" + finding.severity);
        item.dataset.line = finding.line;
        item.dataset.column = finding.column;
        item.dataset.kind = finding.kind;
        item.dataset.severity = finding.severity;
        const place = element("button", "place", finding.line + ":" + finding.column);
        place.type = "button";
        place.title = "Show it in the file";
        place.addEventListener("click", () => showPlace(finding.line, finding.column, finding.length));
        item.append(place, element("span", "severity", finding.severity + ":"), " ",
            element("span", "message", finding.message), " ",
            element("span", "kind", "[" + finding.kind + "]"));
        if (finding.relatedLine > 0) {
            const related = element("button", "place", "line " + finding.relatedLine);
            related.type = "button";
            related.addEventListener("click",
                () => showPlace(finding.relatedLine, finding.relatedColumn, 1));
            item.append(" ", related);
        }
        return item;
    }

    function unlistedItem(unlisted) {
        const item = element("li", "finding severity-" + unlisted.severity);
        item.dataset.kind = unlisted.kind;
        item.dataset.severity = unlisted.severity;
        item.dataset.more = unlisted.count;
        item.append(element("span", "severity", unlisted.severity + ":"), " ",
            element("span", "message", unlisted.message), " ",
            element("span", "kind", "[" + unlisted.kind + "]"));
        return item;
    }

    function showFindings() {
        const list = $("findings");
        const windows = $("windows-findings");
        list.replaceChildren();
        windows.replaceChildren();
        for (const finding of opened.findings) {
            list.append(findingItem(finding));
            if (finding.windows) {
                windows.append(findingItem(finding));
            }
        }
        for (const unlisted of opened.unlisted) {
            list.append(unlistedItem(unlisted));
        }
        const count = opened.findings.length +
            opened.unlisted.reduce((sum, unlisted) => sum + unlisted.count, 0);
        $("finding-count").textContent = count === 0 ? "(none)" : "(" + count + ")";
        $("windows-note").textContent = opened.encoding === "bytes"
            ? "The file has no byte-order mark: both builds take its bytes as they stand."
            : "The file is " + opened.encoding + " text with a byte-order mark: the Windows " +
              "build gets its text in the ANSI code page (" + opened.windowsCodePage +
              " here), where a character that the code page cannot hold becomes another, " +
              "and the Linux build in UTF-8." +
              (windows.childElementCount === 0 ? " No list name reads otherwise." : "");
        const codes = $("codes");
        codes.replaceChildren(...opened.codes.map((code) => {
            const option = element("option");
            option.value = code;
            return option;
        }));
        $("code").placeholder = opened.codes.length > 0 ? opened.codes[0] : "no codes";
    }

    function odds(share, values) {
        return share + " in " + values + " (" + (100 * share / values).toPrecision(4) + " %)";
    }

    function listItem(list) {
        const box = element("div", "list");
        box.dataset.name = list.name;
        const title = element("h3", "", "[" + list.name + "]");
        title.append(" ", element("span", "note", "line " + list.line + ", Max=" + list.max +
            (list.count === 0 ? ": the list gives nothing"
                : ": draws take entries 1 to " + list.reach)));
        box.append(title);
        if (list.count === 0) {
            return box;
        }
        const runs = element("p", "note", "Odds of a draw: " + list.runs.map((run) =>
            (run.first === run.last ? "entry " + run.first
                : "entries " + run.first + " to " + run.last + ", each") + " " +
            odds(run.share, list.values)).join("; "));
        box.append(runs);
        const table = element("table");
        const head = element("tr");
        head.append(element("th", "", "Entry"), element("th", "", "Text"), element("th", "", "Odds"));
        table.append(head);
        for (const entry of list.entries.slice(0, SHOWN_ENTRIES)) {
            const row = element("tr");
            row.dataset.number = entry.number;
            row.dataset.share = entry.share;
            row.append(element("td", "number", String(entry.number)),
                element("td", "entry", entry.text),
                element("td", "odds", odds(entry.share, list.values)));
            table.append(row);
        }
        box.append(table);
        if (list.entries.length > SHOWN_ENTRIES) {
            box.append(element("p", "note", "and " + (list.entries.length - SHOWN_ENTRIES) +
                " more entries, with the odds above"));
        }
        if (list.missing !== "") {
            box.append(element("p", "note", "Not stored, so empty picks: " + list.missing));
        }
        if (list.unreachable.length > 0) {
            box.append(element("p", "note", "Never drawn: " +
                list.unreachable.map((key) => key.name + " (line " + key.line + ")").join(", ")));
        }
        return box;
    }

    function showLists() {
        const lists = $("lists");
        lists.replaceChildren(...opened.lists.map(listItem));
        if (opened.lists.length === 0) {
            lists.append(element("p", "note", "No section has a Max."));
        }
    }

    function showReplies() {
        const answer = engine.replies(call());
        const list = $("replies");
        list.replaceChildren();
        $("reply-problem").hidden = !answer.problem;
        $("reply-problem").textContent = answer.problem || "";
        for (const reply of answer.replies || []) {
            const item = element("li", "reply");
            item.dataset.seed = reply.seed;
            item.append(element("span", "seed", "seed " + reply.seed + ": "),
                element("span", "line", reply.line));
            list.append(item);
        }
    }

    // The line numbers beside the editor, laid out anew only when the number of lines changes.
    let gutterLines = 0;
    function showGutter() {
        const lines = editor.value.split("\n").length;
        if (lines !== gutterLines) {
            let numbers = "";
            for (let line = 1; line <= lines; line++) {
                numbers += line + "\n";
            }
            $("gutter").textContent = numbers;
            gutterLines = lines;
        }
        $("gutter").scrollTop = editor.scrollTop;
    }

    // Shows `answer`, the engine's answer for the file's current bytes.
    function show(answer) {
        opened = answer;
        $("problem").hidden = !opened.problem;
        $("problem").textContent = opened.problem || "";
        if (opened.problem) {
            opened = { findings: [], unlisted: [], codes: [], lists: [], encoding: "bytes" };
        }
        $("file-info").textContent = file.bytes.length + " bytes, " +
            (opened.encoding === "bytes" ? "no byte-order mark"
                : opened.encoding + " with a byte-order mark");
        showFindings();
        showLists();
        showReplies();
        showGutter();
        updateLink();
        setState("ready");
    }

    // Opens `bytes` as the file: the editor shows its text as the library reads it.
    function openBytes(bytes) {
        const answer = engine.open(bytes);
        const shown = answer.problem ? { text: "", utf8: true } : engine.text();
        file = {
            bytes,
            form: answer.form || "utf-8",
            mark: bytes.subarray(0, answer.markLength || 0),
            lineBreak: P.lineBreakOf(shown.text),
        };
        editor.value = shown.text;
        $("file-note").hidden = shown.utf8;
        $("file-note").textContent = shown.utf8 ? "" : "The file is not UTF-8: the editor " +
            "shows U+FFFD for the bytes that are not, and an edit writes them so.";
        show(answer);
    }

    function openLink() {
        const linked = P.readFragment(location.hash);
        for (const name of callFields) {
            if (linked[name] !== undefined) {
                $(name).value = linked[name];
            }
        }
        if (linked.bytes) {
            openBytes(linked.bytes);
        } else {
            openBytes(P.fileBytes(editor.value, { form: "utf-8", mark: new Uint8Array(0),
                lineBreak: "\n" }));
        }
        if (linked.unreadable) {
            $("file-note").hidden = false;
            $("file-note").textContent = "The link's file is not base64url, so the editor " +
                "holds the file it had.";
        }
    }

    let pause = 0;
    function edited() {
        setState("typing");
        clearTimeout(pause);
        pause = setTimeout(() => {
            file.bytes = P.fileBytes(editor.value, file);
            show(engine.open(file.bytes));
        }, TYPING_PAUSE_MS);
    }

    function callEdited() {
        showReplies();
        updateLink();
    }

    function save() {
        const link = element("a");
        link.href = URL.createObjectURL(new Blob([file.bytes], { type: "text/plain" }));
        link.download = "pickup.ini";
        link.click();
        setTimeout(() => URL.revokeObjectURL(link.href), 0);
    }

    async function start() {
        try {
            engine = await P.loadEngine(window.TombolixEngine);
        } catch (error) {
            $("problem").hidden = false;
            $("problem").textContent = "The engine did not start: " + error;
            setState("failed");
            return;
        }
        editor.addEventListener("input", edited);
        editor.addEventListener("scroll", () => {
            $("gutter").scrollTop = editor.scrollTop;
        });
        for (const name of callFields) {
            $(name).addEventListener("input", callEdited);
        }
        $("call").addEventListener("submit", (event) => event.preventDefault());
        $("open").addEventListener("change", async () => {
            const chosen = $("open").files[0];
            if (chosen) {
                openBytes(new Uint8Array(await chosen.arrayBuffer()));
            }
        });
        $("save").addEventListener("click", save);
        // A link pasted into the address bar opens its file.
        window.addEventListener("hashchange", openLink);
        openLink();
    }

    start();
})();
