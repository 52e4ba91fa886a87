-- The README's Neovim setting, as a user's init.lua would hold it, run by
-- nvim_test.py: opening SOURCE (an error on line ERRORLINE) attaches the
-- server and shows the diagnostic; :BreltScript opens the script in a new
-- window, written to RESULT; :BreltLive keeps the script beside the source
-- through a change, its cursor on the source cursor's line; :BreltSource
-- goes back from a script line to the source.
local function fail(text)
  io.stderr:write('FAIL ' .. text .. '\n')
  vim.cmd('cquit 1')
end
local patience = 20000  -- only a guard against a hang

vim.cmd('filetype on')
vim.cmd('edit ' .. vim.fn.fnameescape(os.getenv('SOURCE')))
local source = vim.api.nvim_get_current_buf()
if not vim.wait(patience, function() return #vim.diagnostic.get(source) > 0 end, 10) then
  fail('no diagnostics with the README setting')
end
local line = vim.diagnostic.get(source)[1].lnum + 1
if line ~= tonumber(os.getenv('ERRORLINE')) then fail('the diagnostic is on line ' .. line) end
vim.api.nvim_buf_set_lines(source, line - 1, line, false, { os.getenv('FIXED') })
-- The warning further down stays.
if not vim.wait(patience, function() return #vim.diagnostic.get(source, { lnum = line - 1 }) == 0 end, 10) then
  fail('the fix did not clear the error')
end
vim.cmd('write')  -- for the command line to translate the same text
vim.cmd('BreltScript')
if not vim.wait(patience, function() return vim.bo.filetype == 'qsc' end, 10) then
  fail(':BreltScript opened no script')
end
local lines = vim.api.nvim_buf_get_lines(0, 0, -1, false)
local out = assert(io.open(os.getenv('RESULT'), 'wb'))
out:write(table.concat(lines, '\n') .. '\n')
out:close()

vim.cmd('only')
vim.cmd('buffer ' .. source)
vim.cmd('BreltLive')
local live = vim.fn.winbufnr(vim.fn.win_getid(vim.fn.winnr('#')))
for _, w in ipairs(vim.api.nvim_list_wins()) do
  if vim.api.nvim_win_get_buf(w) ~= source then live = vim.api.nvim_win_get_buf(w) end
end
if not vim.wait(patience, function() return vim.deep_equal(vim.api.nvim_buf_get_lines(live, 0, -1, false), lines) end, 10) then
  fail(':BreltLive shows ' .. vim.inspect(vim.api.nvim_buf_get_lines(live, 0, -1, false)))
end
local changed = tonumber(os.getenv('ERRORLINE')) + 1
vim.api.nvim_buf_set_lines(source, changed - 1, changed, false, { '  total = 7;' })
local at
if not vim.wait(patience, function()
  for i, text in ipairs(vim.api.nvim_buf_get_lines(live, 0, -1, false)) do
    if text == '  total := 7' then at = i end
  end
  return at ~= nil
end, 10) then
  fail('the live script did not follow the change: ' .. vim.inspect(vim.api.nvim_buf_get_lines(live, 0, -1, false)))
end
vim.api.nvim_win_set_cursor(0, { changed, 0 })
vim.cmd('doautocmd CursorMoved')
local livewin = vim.fn.bufwinid(live)
if not vim.wait(patience, function() return vim.api.nvim_win_get_cursor(livewin)[1] == at end, 10) then
  fail('the live script\'s cursor is on line ' .. vim.api.nvim_win_get_cursor(livewin)[1] .. ', not ' .. at)
end
vim.api.nvim_win_set_cursor(0, { 1, 0 })
vim.cmd('BreltSource ' .. at)
if not vim.wait(patience, function() return vim.api.nvim_win_get_cursor(0)[1] == changed end, 10) then
  fail(':BreltSource ' .. at .. ' went to line ' .. vim.api.nvim_win_get_cursor(0)[1])
end
vim.cmd('qall!')
