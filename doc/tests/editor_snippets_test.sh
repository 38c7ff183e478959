#!/usr/bin/env bash
# The manual's editor snippets as they stand, each run in the editor it names against the built
# language server: the Neovim snippet of doc/editors.md as init.lua of a headless Neovim
# (Debian's 0.7), with two pickup files read again twice each and a mypy.ini, and README's Emacs
# snippet as init.el of Emacs in batch mode with eglot, on a file that Emacs opens in
# conf-unix-mode and one it opens in conf-windows-mode.
#   doc/tests/editor_snippets_test.sh PATH-OF-TOMBOLIX SOURCE-DIR
set -uo pipefail
tool=$(realpath "$1")
source_dir=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
command -v nvim >/dev/null || { echo "nvim is not installed (apt-get install neovim)"; exit 1; }
command -v emacs >/dev/null || { echo "emacs is not installed (apt-get install emacs-nox elpa-eglot)"; exit 1; }

# The snippets name the server as "tombolix", found on the PATH.
mkdir -p "$work/bin" "$work/home/nvim" "$work/files"
ln -s "$tool" "$work/bin/tombolix"
export PATH="$work/bin:$PATH" HOME="$work/home" XDG_CONFIG_HOME="$work/home"
export XDG_DATA_HOME="$work/home" XDG_STATE_HOME="$work/home" XDG_CACHE_HOME="$work/home"

# The snippets, as the manual's pages hold them.
blocks="/usr/bin/python3 $source_dir/doc/tests/doc_blocks.py"
$blocks "$source_dir/doc/editors.md" lua nvim_create_autocmd >"$work/home/nvim/init.lua" ||
    { echo "FAILED: doc/editors.md has no one Neovim snippet"; exit 1; }
$blocks "$source_dir/README.md" elisp eglot-server-programs >"$work/init.el" ||
    { echo "FAILED: README.md has no one Emacs snippet"; exit 1; }

cd "$work/files"
# The example pickup file opens in conf-unix-mode; more ";" comments than "#" give
# conf-windows-mode.
printf '[CODE]\ngreet=Hi [name], [nosuch]!\n[name]\nMax=3\n1=Ann\n2=Bea\n' >unix.ini
printf '; one\n; two\n[CODE]\ngreet=Hi [name], [nosuch]!\n[name]\nMax=3\n1=Ann\n2=Bea\n' >windows.ini

printf '[mypy]\nstrict = True\n[mypy-tests.*]\nignore_errors = True\n' >mypy.ini

cat >"$work/neovim.lua" <<'LUA'
-- Run after init.lua, in the buffer of the pickup file: what the snippet set up, and K; then the
-- servers and diagnostics after each file is read again twice (:e!), and beside them a mypy.ini.
local seen = {}
local ok, failure = pcall(function()
  seen.filetype = vim.bo.filetype
  vim.wait(15000, function() return #vim.diagnostic.get(0) > 0 end, 50)
  seen.diagnostics = #vim.diagnostic.get(0)
  seen.omnifunc = vim.bo.omnifunc
  seen.k_in_buffer = vim.fn.maparg("K", "n", false, true).buffer == 1
  vim.api.nvim_win_set_cursor(0, { 2, 10 })
  vim.api.nvim_feedkeys("K", "x", false)
  vim.wait(15000, function()
    for _, win in ipairs(vim.api.nvim_list_wins()) do
      if vim.api.nvim_win_get_config(win).relative ~= "" then
        seen.hover = table.concat(vim.api.nvim_buf_get_lines(vim.api.nvim_win_get_buf(win), 0, -1, false), "\n")
        return true
      end
    end
    return false
  end, 50)
  -- The diagnostics each server publishes, by file, as they come.
  local published = {}
  local publish = vim.lsp.handlers["textDocument/publishDiagnostics"]
  vim.lsp.handlers["textDocument/publishDiagnostics"] = function(err, result, ctx, config)
    published[vim.fn.fnamemodify(vim.uri_to_fname(result.uri), ":t")] = #result.diagnostics
    return publish(err, result, ctx, config)
  end
  local buffers = { ["unix.ini"] = vim.api.nvim_get_current_buf() }
  vim.cmd("edit!")
  vim.cmd("edit!")
  vim.cmd("edit windows.ini")
  buffers["windows.ini"] = vim.api.nvim_get_current_buf()
  vim.cmd("edit!")
  vim.cmd("edit!")
  vim.cmd("edit mypy.ini")
  buffers["mypy.ini"] = vim.api.nvim_get_current_buf()
  vim.wait(15000, function()
    return published["mypy.ini"] ~= nil and #vim.diagnostic.get(buffers["windows.ini"]) >= 2
  end, 50)
  seen.servers = 0
  for _, client in ipairs(vim.lsp.get_active_clients()) do
    seen.servers = seen.servers + (client.name == "tombolix" and 1 or 0)
  end
  seen.shown = {}
  for name, buffer in pairs(buffers) do
    seen.shown[name] = #vim.diagnostic.get(buffer)
  end
  seen.mypy_published = published["mypy.ini"]
end)
if not ok then seen.failure = tostring(failure) end
local handle = io.open(os.getenv("SNIPPET_OUT"), "w")
handle:write(vim.fn.json_encode(seen))
handle:close()
vim.cmd("qall!")
LUA
SNIPPET_OUT="$work/neovim.json" timeout 60 nvim --headless unix.ini -c "luafile $work/neovim.lua" \
    </dev/null >"$work/nvim.log" 2>&1
/usr/bin/python3 - "$work/neovim.json" <<'PYTHON' || { failures=$((failures + 1)); cat "$work/nvim.log"; }
import json, sys
seen = json.load(open(sys.argv[1]))
checks = [
    ("failure" not in seen, f"Neovim ran the snippet: {seen.get('failure')}"),
    (seen.get("filetype") == "dosini", f"the file is dosini: {seen.get('filetype')}"),
    (seen.get("diagnostics") == 2, f"Neovim shows the two findings: {seen.get('diagnostics')}"),
    (seen.get("omnifunc") == "v:lua.vim.lsp.omnifunc", f"omnifunc is the client's: {seen.get('omnifunc')}"),
    (seen.get("k_in_buffer"), "K is mapped in the buffer"),
    ("list [name]" in (seen.get("hover") or ""), f"K shows the hover: {seen.get('hover')!r}"),
    (seen.get("servers") == 1, f"one server for three files read again: {seen.get('servers')}"),
    (seen.get("shown") == {"unix.ini": 2, "windows.ini": 2, "mypy.ini": 0},
     f"each finding shown once, none in mypy.ini: {seen.get('shown')}"),
    (seen.get("mypy_published") == 0, f"mypy.ini is told nothing: {seen.get('mypy_published')}"),
]
for good, what in checks:
    print(("ok: " if good else "FAILED: ") + what)
sys.exit(0 if all(good for good, _ in checks) else 1)
PYTHON

# Emacs as a user would start it: the snippet in init.el, then M-x eglot in the file, which asks
# for a server program when the snippet does not cover the file's mode.
cat >"$work/emacs.el" <<'ELISP'
(package-initialize)
(load (expand-file-name "init.el" (getenv "SNIPPET_DIR")))
(require 'eglot)
(find-file (getenv "SNIPPET_FILE"))
(call-interactively #'eglot)
(let ((deadline (+ (float-time) 20)))
  (while (and (null (flymake-diagnostics)) (< (float-time) deadline))
    (accept-process-output nil 0.1)))
(princ (format "%s %d\n" major-mode (length (flymake-diagnostics))))
(kill-emacs 0)
ELISP
for case in unix.ini:conf-unix-mode windows.ini:conf-windows-mode; do
    file=${case%%:*} mode=${case#*:}
    SNIPPET_DIR=$work SNIPPET_FILE=$file timeout 60 emacs --batch -l "$work/emacs.el" \
        </dev/null >"$work/emacs.out" 2>"$work/emacs.log"
    if [ "$(tail -n 1 "$work/emacs.out")" = "$mode 2" ]; then
        echo "ok: Emacs with eglot shows the two findings in $mode"
    else
        echo "FAILED: Emacs with eglot in $file: $(cat "$work/emacs.out")"
        sed 's/^/  /' "$work/emacs.log"
        failures=$((failures + 1))
    fi
done

[ "$failures" -eq 0 ] || { echo "$failures failed"; exit 1; }
echo "the manual's editor snippets work"
