-- brelt --lsp through Neovim's own LSP client (the API of Neovim 0.7 and
-- later), run by nvim_test.py as
--   nvim --headless --clean -c "luafile nvim_client.lua"
-- with BRELT (the binary), SOURCE (a C file with an error on line
-- ERRORLINE), FIXED (the text of that line that repairs it, leaving a
-- warning on line WARNINGLINE) and RESULT (where the translation goes) in
-- the environment.
local start = dofile(vim.fn.fnamemodify(debug.getinfo(1, 'S').source:sub(2), ':h') .. '/nvim_start.lua')
local check, patience = start.check, start.patience

local buffer, client, opened = start.open()

local function diagnostics()
  return vim.diagnostic.get(buffer)
end

check(vim.wait(patience, function() return #diagnostics() > 0 end, 10), 'no diagnostics arrived')
io.stdout:write(string.format('diagnostics %.0f ms after opening\n', (vim.loop.hrtime() - opened) / 1e6))
local found = {}
for _, d in ipairs(diagnostics()) do
  found[#found + 1] = string.format('%d %d %s %s', d.lnum + 1, d.severity, d.source, d.code or '')
end
table.sort(found)
local errorline = tonumber(os.getenv('ERRORLINE'))
local warningline = tonumber(os.getenv('WARNINGLINE'))
local want = {
  string.format('%d %d brelt ifexpectsparenthesis', errorline, vim.diagnostic.severity.ERROR),
  string.format('%d %d brelt unexpectedtoken', errorline, vim.diagnostic.severity.ERROR),
}
check(vim.deep_equal(found, want), 'diagnostics: ' .. vim.inspect(found) .. ' instead of ' .. vim.inspect(want))

vim.api.nvim_buf_set_lines(buffer, errorline - 1, errorline, false, { os.getenv('FIXED') })
check(vim.wait(patience, function()
  local now = diagnostics()
  return #now == 1 and now[1].lnum == warningline - 1
end, 10), 'the error was not cleared: ' .. vim.inspect(diagnostics()))
check(diagnostics()[1].severity == vim.diagnostic.severity.WARN, 'the warning is no warning')
vim.cmd('write')

local reply = vim.lsp.get_client_by_id(client).request_sync('workspace/executeCommand', {
  command = 'brelt.showTranslation',
  arguments = { vim.uri_from_bufnr(buffer) },
}, patience, buffer)
check(reply ~= nil and reply.err == nil and reply.result ~= nil, 'showTranslation: ' .. vim.inspect(reply))
local result = reply.result
check(result.status == 0, 'showTranslation status ' .. tostring(result.status))
local _, lines = result.script:gsub('\n', '')
check(#result.lines == lines, 'a line map of ' .. #result.lines .. ' lines for ' .. lines .. ' script lines')
local out = assert(io.open(os.getenv('RESULT'), 'wb'))
out:write(result.script)
out:close()

vim.lsp.stop_client(client)
vim.wait(patience, function() return vim.lsp.get_client_by_id(client) == nil end, 10)
vim.cmd('qall!')
