-- The README's Neovim setting, as a user's init.lua would hold it, run by
-- nvim_test.py: opening SOURCE (an error on line ERRORLINE) attaches the
-- server and shows the diagnostic; :BreltScript opens the script in a new
-- window, written to RESULT.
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
vim.cmd('qall!')
