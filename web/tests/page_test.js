// The built page in headless Chromium, served from loopback as any static server serves it: for
// each file of the table, opened from its link (#file=...), the findings and the replies that the
// page shows are those of the native `tombolix check` and `tombolix try` for the same file and
// seed; typing into the editor checks the file again and writes it into the link; the page asks
// for nothing but its own files; and it works opened from the disk.
//
//     node web/tests/page_test.js build/web/playground build/linux/tombolix
"use strict";

const assert = require("node:assert/strict");
const childProcess = require("node:child_process");
const fs = require("node:fs");
const http = require("node:http");
const os = require("node:os");
const path = require("node:path");
const { test, after } = require("node:test");

const built = path.resolve(process.argv[2] || "build/web/playground");
const tool = path.resolve(process.argv[3] || "build/linux/tombolix");
const work = fs.mkdtempSync(path.join(os.tmpdir(), "tombolix-page-"));
// Chromium's helper processes may write to its profile for a moment after it ended.
after(() => fs.rmSync(work, { recursive: true, force: true, maxRetries: 10, retryDelay: 100 }));

const TIMEOUT_MS = 30000;

const utf16le = (text) => Buffer.concat([Buffer.from([0xff, 0xfe]), Buffer.from(text, "utf16le")]);

// Each file as a link gives it, the call the link names, and what is typed at its end.
const CASES = [
    {
        name: "the example file",
        bytes: fs.readFileSync(path.join(__dirname, "..", "..", "examples", "pickup.ini")),
        code: "fortune", seed: "1000", target: "alice", times: "3",
        typed: "oops=[nowhere]\n",
        typedBytes: (bytes, typed) => Buffer.concat([bytes, Buffer.from(typed)]),
    },
    {
        name: "a file with faults",
        bytes: Buffer.from("[CODE]\nhi=Hello [who], [nobody]!\n#later=x\n[who]\nMax=3\n1=Ann\n" +
            "2=Bo\n07=never\n[who]\nMax=1\n[spare]\nMax=2\n1=a\n2=b\n"),
        code: "hi", seed: "4294967294", target: "nick", times: "6",
        typed: "[CODE]\n",
        typedBytes: (bytes, typed) => Buffer.concat([bytes, Buffer.from(typed)]),
    },
    {
        // Old Mac line breaks, and a NUL byte, which ends the value that holds it.
        name: "a file with lone CRs and a NUL byte",
        bytes: Buffer.from("[CODE]\rhi=one [l]\0 two\r[l]\rMax=2\r1=x\r"),
        code: "hi", seed: "3", target: "nick", times: "2",
        typed: "2=y\n",
        typedBytes: (bytes, typed) => Buffer.concat([bytes, Buffer.from(typed.replace(/\n/g, "\r"))]),
    },
    {
        // Notepad's "Unicode" with CRLF, and a list name that code page 1252 cannot hold.
        name: "a UTF-16 file with a list name Windows reads otherwise",
        bytes: utf16le("[CODE]\r\ngreet=Grüß [Āpfel]\r\n[Āpfel]\r\nMax=2\r\n1=Äpfel\r\n2=Ōmu\r\n"),
        code: "greet", seed: "7", target: "zoë", times: "2",
        windows: 1,
        typed: "3=more\n",
        typedBytes: (bytes, typed) => Buffer.concat([bytes, Buffer.from(typed.replace(/\n/g, "\r\n"), "utf16le")]),
    },
];

// The page's files, as a static server serves them; every request is kept.
function serve() {
    const requests = [];
    const types = { ".html": "text/html; charset=utf-8", ".js": "text/javascript",
        ".css": "text/css" };
    const server = http.createServer((request, response) => {
        requests.push(request.method + " " + request.url);
        const name = decodeURIComponent(new URL(request.url, "http://x").pathname).slice(1) ||
            "index.html";
        const file = path.join(built, name);
        if (request.method !== "GET" || path.dirname(file) !== built || !fs.existsSync(file)) {
            response.writeHead(404).end();
            return;
        }
        response.writeHead(200, { "Content-Type": types[path.extname(file)] ||
            "application/octet-stream" });
        response.end(fs.readFileSync(file));
    });
    return new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve({ server, requests })));
}

function findChromium() {
    for (const directory of (process.env.PATH || "").split(path.delimiter)) {
        for (const name of ["chromium", "chromium-browser"]) {
            const candidate = path.join(directory, name);
            try {
                fs.accessSync(candidate, fs.constants.X_OK);
                return candidate;
            } catch (error) {
                // not here
            }
        }
    }
    throw new Error("chromium is not on PATH");
}

// Chromium driven through the DevTools protocol on its pipe: fd 3 carries commands to it and
// fd 4 its answers and events, as JSON messages ended by a NUL byte.
function launch() {
    const flags = ["--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
        "--disable-component-update", "--disable-sync", "--user-data-dir=" + path.join(work, "profile"),
        "--remote-debugging-pipe", "about:blank"];
    if (process.getuid?.() === 0) {
        flags.unshift("--no-sandbox");
    }
    const browser = childProcess.spawn(findChromium(), flags,
        { stdio: ["ignore", "ignore", "pipe", "pipe", "pipe"] });
    let stderr = "";
    browser.stdio[2].on("data", (data) => { stderr += data; });
    let next = 0;
    const waiting = new Map();
    const listeners = [];
    let buffered = "";
    browser.stdio[4].on("data", (data) => {
        buffered += data.toString("utf8");
        let end;
        while ((end = buffered.indexOf("\0")) >= 0) {
            const message = JSON.parse(buffered.slice(0, end));
            buffered = buffered.slice(end + 1);
            if (message.id !== undefined && waiting.has(message.id)) {
                const { resolve, reject } = waiting.get(message.id);
                waiting.delete(message.id);
                if (message.error) {
                    reject(new Error(JSON.stringify(message.error)));
                } else {
                    resolve(message.result);
                }
            } else {
                for (const listener of listeners) {
                    listener(message);
                }
            }
        }
    });
    browser.on("exit", () => {
        for (const { reject } of waiting.values()) {
            reject(new Error("chromium ended: " + stderr.slice(-2000)));
        }
        waiting.clear();
    });
    const send = (method, params = {}, sessionId = undefined) => new Promise((resolve, reject) => {
        const id = ++next;
        waiting.set(id, { resolve, reject });
        browser.stdio[3].write(JSON.stringify({ id, method, params, sessionId }) + "\0");
    });
    return { browser, send, listen: (listener) => listeners.push(listener) };
}

function sleep(ms) {
    return new Promise((resolve) => setTimeout(resolve, ms));
}

// A tab of its own for one case, its requests kept.
async function openTab(chrome) {
    const { targetId } = await chrome.send("Target.createTarget", { url: "about:blank" });
    const { sessionId } = await chrome.send("Target.attachToTarget", { targetId, flatten: true });
    const requested = [];
    chrome.listen((message) => {
        if (message.sessionId === sessionId && message.method === "Network.requestWillBeSent") {
            requested.push(message.params.request.url);
        }
    });
    const send = (method, params) => chrome.send(method, params, sessionId);
    await send("Network.enable");
    await send("Page.enable");
    await send("Runtime.enable");
    const evaluate = async (expression) => {
        const { result, exceptionDetails } = await send("Runtime.evaluate",
            { expression, returnByValue: true, awaitPromise: true });
        if (exceptionDetails) {
            throw new Error(JSON.stringify(exceptionDetails));
        }
        return result.value;
    };
    return { send, evaluate, requested, close: () => chrome.send("Target.closeTarget", { targetId }) };
}

// Waits until the page at `origin` has shown its answer for the file as it stands. While a page
// loads, its document may still be the one before, or have no body yet.
async function settled(tab, origin) {
    const until = Date.now() + TIMEOUT_MS;
    for (;;) {
        const state = await tab.evaluate(`location.href.startsWith(${JSON.stringify(origin + "/")}) &&
            document.body ? document.body.dataset.state : "loading"`).catch(() => "loading");
        if (state === "ready") {
            return;
        }
        assert.notEqual(state, "failed", "the page did not start");
        assert.ok(Date.now() < until, "the page did not settle (state " + state + ")");
        await sleep(50);
    }
}

// What the page shows: its findings, the code-page ones, its replies, and its link.
const READ_PAGE = `(() => {
    const findings = (list) => [...document.querySelectorAll(list + " li")].map((item) => ({
        line: Number(item.dataset.line || 0), column: Number(item.dataset.column || 0),
        severity: item.dataset.severity, kind: item.dataset.kind,
        message: item.querySelector(".message").textContent }));
    return {
        findings: findings("#findings"),
        windows: findings("#windows-findings"),
        replies: [...document.querySelectorAll("#replies li")].map((item) => item.textContent),
        replyProblem: document.getElementById("reply-problem").textContent,
        hash: location.hash,
        problem: document.getElementById("problem").textContent,
    };
})()`;

// What the native tool says of `bytes`: the findings of check, and the replies of try.
function native(bytes, c) {
    const file = path.join(work, "pickup.ini");
    fs.writeFileSync(file, bytes);
    const checked = childProcess.spawnSync(tool, ["check", "--format=json", file], { encoding: "utf8" });
    assert.ok(checked.status === 0 || checked.status === 1, "tombolix check: " + checked.stderr);
    const findings = checked.stdout.split("\n").filter((line) => line !== "").map((line) => {
        const { line: at, column, severity, kind, message } = JSON.parse(line);
        return { line: at, column, severity, kind, message };
    });
    const tried = childProcess.spawnSync(tool, ["try", file, c.code, "--seed", c.seed,
        "--times", c.times, "--target", c.target], { encoding: "utf8" });
    assert.equal(tried.status, 0, "tombolix try: " + tried.stderr);
    return { findings, replies: tried.stdout.split("\n").filter((line) => line !== "") };
}

// The page at `origin` opened from a link that holds the file and the call of case `c`.
function linkOf(origin, c) {
    return origin + "/index.html#file=" + c.bytes.toString("base64url") +
        "&code=" + encodeURIComponent(c.code) + "&seed=" + c.seed +
        "&target=" + encodeURIComponent(c.target) + "&times=" + c.times;
}

function fileOfLink(hash) {
    const file = new URLSearchParams(hash.slice(1)).get("file");
    return Buffer.from(file, "base64url");
}

test("the page against the native tool", async (t) => {
    assert.ok(fs.existsSync(tool), tool + " is not built: the page is compared with it");
    const { server, requests } = await serve();
    const origin = "http://127.0.0.1:" + server.address().port;
    const chrome = launch();
    const killer = setTimeout(() => chrome.browser.kill("SIGKILL"), 10 * TIMEOUT_MS);
    try {
        for (const c of CASES) {
            await t.test(c.name, async () => {
                const tab = await openTab(chrome);
                await tab.send("Page.navigate", { url: linkOf(origin, c) });
                await settled(tab, origin);
                let page = await tab.evaluate(READ_PAGE);
                if (process.env.TOMBOLIX_SHOW_PAGE) {
                    console.log(JSON.stringify(page, null, 1));
                }
                let expected = native(c.bytes, c);
                assert.equal(page.problem, "");
                assert.deepEqual(page.findings, expected.findings);
                assert.ok(page.findings.length > 0 || c.name === "the example file");
                assert.deepEqual(page.replies, expected.replies);
                assert.deepEqual(page.windows, page.findings.filter((f) => f.kind === "windows-list-name"));
                assert.equal(page.windows.length, c.windows || 0);
                assert.deepEqual(fileOfLink(page.hash), c.bytes);

                // Typed at the end of the file, a key at a time, as a person types.
                await tab.evaluate(`(() => { const editor = document.getElementById("file");
                    editor.focus(); editor.setSelectionRange(editor.value.length, editor.value.length);
                    return true; })()`);
                for (const character of c.typed) {
                    if (character === "\n") {
                        await tab.send("Input.dispatchKeyEvent", { type: "keyDown", key: "Enter",
                            code: "Enter", windowsVirtualKeyCode: 13, text: "\r" });
                        await tab.send("Input.dispatchKeyEvent", { type: "keyUp", key: "Enter",
                            code: "Enter", windowsVirtualKeyCode: 13 });
                    } else {
                        await tab.send("Input.insertText", { text: character });
                    }
                }
                await settled(tab, origin);
                page = await tab.evaluate(READ_PAGE);
                const typedBytes = c.typedBytes(c.bytes, c.typed);
                assert.deepEqual(fileOfLink(page.hash), typedBytes);
                expected = native(typedBytes, c);
                assert.deepEqual(page.findings, expected.findings);
                assert.deepEqual(page.replies, expected.replies);

                for (const url of tab.requested) {
                    assert.ok(url.startsWith(origin + "/"), "a request beyond the page: " + url);
                }
                await tab.close();
            });
        }
        // A file pasted whole, too large for a link: the page checks it, and the link keeps the
        // file before.
        await t.test("a file too large for the link", async () => {
            const c = CASES[0];
            const tab = await openTab(chrome);
            await tab.send("Page.navigate", { url: linkOf(origin, c) });
            await settled(tab, origin);
            const before = (await tab.evaluate(READ_PAGE)).hash;
            const pasted = c.bytes.toString() + "[pad]\n" + "k=0123456789abcdef\n".repeat(100000);
            await tab.evaluate(`(() => { const editor = document.getElementById("file");
                editor.value = ${JSON.stringify(pasted)};
                editor.dispatchEvent(new InputEvent("input", { inputType: "insertFromPaste" }));
                return true; })()`);
            await settled(tab, origin);
            const page = await tab.evaluate(READ_PAGE);
            assert.equal(page.hash, before);
            assert.equal(await tab.evaluate("document.getElementById('link-note').hidden"), false);
            const expected = native(Buffer.from(pasted), c);
            assert.deepEqual([page.findings, page.replies], [expected.findings, expected.replies]);
            await tab.close();
        });
        // A link as someone may mangle it: a file that is not base64url and a seed that is no
        // number. The editor keeps the file it holds, the example, and says why.
        await t.test("a link that is not the page's", async () => {
            const c = CASES[0];
            const tab = await openTab(chrome);
            await tab.send("Page.navigate", { url: origin + "/index.html#file=no*such%20file" +
                "&code=" + c.code + "&seed=ten&target=" + c.target + "&times=" + c.times });
            await settled(tab, origin);
            const page = await tab.evaluate(READ_PAGE);
            assert.match(await tab.evaluate("document.getElementById('file-note').textContent"),
                /^The link's file is not base64url/);
            assert.deepEqual(fileOfLink(page.hash), c.bytes);
            assert.deepEqual(page.findings, native(c.bytes, c).findings);
            assert.deepEqual(page.replies, []);
            assert.equal(page.replyProblem, "the seed is a number from 0 to 4294967295");
            await tab.close();
        });
        // A browser opens the page from the disk too, where nothing can be fetched.
        await t.test("opened from the disk", async () => {
            const c = CASES[0];
            const tab = await openTab(chrome);
            const origin = "file://" + built;
            await tab.send("Page.navigate", { url: linkOf(origin, c) });
            await settled(tab, origin);
            const page = await tab.evaluate(READ_PAGE);
            const expected = native(c.bytes, c);
            assert.deepEqual([page.findings, page.replies], [expected.findings, expected.replies]);
            await tab.close();
        });
        const files = new Set(fs.readdirSync(built).map((name) => "GET /" + name));
        for (const request of requests) {
            assert.ok(files.has(request.replace(/[?#].*$/, "")), "a request for " + request);
        }
        assert.ok(requests.includes("GET /tombolix_engine.js"));
    } finally {
        clearTimeout(killer);
        const ended = new Promise((resolve) => chrome.browser.once("exit", resolve));
        const stop = setTimeout(() => chrome.browser.kill("SIGKILL"), 5000);
        await chrome.send("Browser.close").catch(() => chrome.browser.kill());
        await ended;
        clearTimeout(stop);
        server.close();
    }
});
