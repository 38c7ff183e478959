-- Neovim's built-in LSP client against `tombolix lsp`, run headless by neovim_test.sh: it opens a
-- pickup file with known faults, waits for the diagnostics, jumps to a definition, asks for a
-- hover, renames a list, and writes what it saw as JSON to $TOMBOLIX_OUT.
local tool = os.getenv("TOMBOLIX_TOOL")
local emulator = os.getenv("TOMBOLIX_EMULATOR") or ""
local file = os.getenv("TOMBOLIX_FILE")
local out = os.getenv("TOMBOLIX_OUT")
local seen = {}

local function finish()
  local handle = io.open(out, "w")
  handle:write(vim.fn.json_encode(seen))
  handle:close()
  vim.cmd("qall!")
end

local ok, failure = pcall(function()
  vim.cmd("edit " .. vim.fn.fnameescape(file))
  local client = vim.lsp.start_client({
    name = "tombolix",
    cmd = emulator ~= "" and { emulator, tool, "lsp" } or { tool, "lsp" },
    root_dir = vim.fn.fnamemodify(file, ":h"),
  })
  vim.lsp.buf_attach_client(0, client)
  seen.attached = vim.wait(10000, function()
    return #vim.diagnostic.get(0) > 0
  end, 50)
  seen.diagnostics = {}
  for _, d in ipairs(vim.diagnostic.get(0)) do
    table.insert(seen.diagnostics, { line = d.lnum, col = d.col, code = d.code, severity = d.severity })
  end

  -- The cursor on the token [name] in line 2, then a jump to its definition.
  vim.api.nvim_win_set_cursor(0, { 2, 10 })
  vim.lsp.buf.definition()
  vim.wait(5000, function()
    return vim.api.nvim_win_get_cursor(0)[1] ~= 2
  end, 50)
  seen.after_jump = vim.api.nvim_win_get_cursor(0)

  local hover = vim.lsp.buf_request_sync(0, "textDocument/hover", {
    textDocument = { uri = vim.uri_from_bufnr(0) },
    position = { line = 1, character = 10 },
  }, 5000)
  for _, response in pairs(hover or {}) do
    if response.result then
      seen.hover = response.result.contents.value
    end
  end

  -- A rename of the list from its token, applied as the editor applies a workspace edit.
  local renamed = vim.lsp.buf_request_sync(0, "textDocument/rename", {
    textDocument = { uri = vim.uri_from_bufnr(0) },
    position = { line = 1, character = 10 },
    newName = "folk",
  }, 5000)
  for _, response in pairs(renamed or {}) do
    if response.result then
      vim.lsp.util.apply_workspace_edit(response.result, "utf-16")
    end
  end
  seen.after_rename = vim.api.nvim_buf_get_lines(0, 0, -1, false)
end)
if not ok then
  seen.failure = tostring(failure)
end
finish()
