// What the playground's page asks of the engine (playground_engine.cpp, built to WebAssembly),
// and the page's own handling of a file's bytes: the link that carries them, and the text that
// the editor writes back in the file's own encoding. Every rule of the file is the engine's.
// Loaded as a script by the page, and as a module by Node for the tests.
(function (root, define) {
    if (typeof module === "object" && module.exports) {
        module.exports = define();
    } else {
        root.Playground = define();
    }
})(this, function () {
    "use strict";

    // The engine's answers are JSON text in its memory, valid until its next call.
    function answer(text) {
        return JSON.parse(text);
    }

    // The engine made by `factory` (the script's TombolixEngine), with these calls:
    //   open(bytes): holds the file's bytes (a Uint8Array) and answers its encoding, findings,
    //     codes and lists;
    //   text(): the text of the file held, as the library reads it;
    //   replies({target, code, seed, times}): the sample replies of `tombolix try`, with the seed
    //     and the number of calls as typed ("" for random seeds).
    // Each answers an object, with `problem` set when there is no answer.
    async function loadEngine(factory, options) {
        const engine = await factory(options || {});
        return {
            open(bytes) {
                const buffer = engine._tombolix_reserve(bytes.length);
                if (buffer !== 0) {
                    // Read after the call: memory that grows gets a new view.
                    engine.HEAPU8.set(bytes, buffer);
                }
                return answer(engine.UTF8ToString(engine._tombolix_open()));
            },
            text() {
                return answer(engine.UTF8ToString(engine._tombolix_text()));
            },
            replies(call) {
                return answer(engine.ccall("tombolix_replies", "string",
                    ["string", "string", "string", "string"],
                    [call.target, call.code, call.seed, String(call.times)]));
            },
        };
    }

    // `bytes` in base64url, without padding.
    function toBase64Url(bytes) {
        let binary = "";
        for (let i = 0; i < bytes.length; i += 0x8000) {
            binary += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
        }
        return btoa(binary).replace(/\+/g, "-").replace(/\//g, "_").replace(/=+$/, "");
    }

    // The bytes of base64url `text`, padded or not; null when it is not base64url.
    function fromBase64Url(text) {
        if (!/^[A-Za-z0-9_-]*={0,2}$/.test(text)) {
            return null;
        }
        let binary;
        try {
            binary = atob(text.replace(/-/g, "+").replace(/_/g, "/"));
        } catch (error) {
            return null;
        }
        const bytes = new Uint8Array(binary.length);
        for (let i = 0; i < binary.length; i++) {
            bytes[i] = binary.charCodeAt(i);
        }
        return bytes;
    }

    // What the page's link holds: the file's bytes after "file=", and the call's fields, which
    // are the page's fields of a call too.
    const CALL_FIELDS = ["code", "target", "seed", "times"];

    function readFragment(hash) {
        const fields = new URLSearchParams(hash.replace(/^#/, ""));
        const found = { bytes: null };
        if (fields.has("file")) {
            found.bytes = fromBase64Url(fields.get("file"));
            found.unreadable = found.bytes === null;
        }
        for (const name of CALL_FIELDS) {
            if (fields.has(name)) {
                found[name] = fields.get(name);
            }
        }
        return found;
    }

    function writeFragment(bytes, call) {
        let fragment = "#file=" + toBase64Url(bytes);
        for (const name of CALL_FIELDS) {
            if (call[name] !== undefined && call[name] !== "") {
                fragment += "&" + name + "=" + encodeURIComponent(call[name]);
            }
        }
        return fragment;
    }

    // The line break that the text of a file uses first: an editor gives lines ended by "\n"
    // alone, and the file keeps its own when it is written back.
    function lineBreakOf(text) {
        const found = /\r\n|\r|\n/.exec(text);
        return found ? found[0] : "\n";
    }

    // The bytes of the file whose text the editor holds as `text`, in the form and with the mark
    // and the line break of the file it was opened from (`file`: form, mark, lineBreak).
    function fileBytes(text, file) {
        const lines = text.replace(/\r\n|\r/g, "\n").replace(/\n/g, file.lineBreak);
        let body;
        if (file.form === "utf-16le" || file.form === "utf-16be") {
            body = new Uint8Array(lines.length * 2);
            const littleEndian = file.form === "utf-16le";
            for (let i = 0; i < lines.length; i++) {
                const unit = lines.charCodeAt(i);
                body[2 * i + (littleEndian ? 0 : 1)] = unit & 0xff;
                body[2 * i + (littleEndian ? 1 : 0)] = unit >> 8;
            }
        } else {
            body = new TextEncoder().encode(lines);
        }
        const bytes = new Uint8Array(file.mark.length + body.length);
        bytes.set(file.mark, 0);
        bytes.set(body, file.mark.length);
        return bytes;
    }

    // Where byte `column` (from 1) of `line`, a line of the editor's text in UTF-8, stands in the
    // line as the editor counts it, in UTF-16 code units from 0.
    function unitIndex(line, column) {
        let bytes = 0;
        let units = 0;
        for (const character of line) {
            if (bytes >= column - 1) {
                break;
            }
            const code = character.codePointAt(0);
            bytes += code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
            units += character.length;
        }
        return units;
    }

    return {
        CALL_FIELDS,
        loadEngine,
        toBase64Url,
        fromBase64Url,
        readFragment,
        writeFragment,
        lineBreakOf,
        fileBytes,
        unitIndex,
    };
});
