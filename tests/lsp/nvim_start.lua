-- What the Neovim client tests share: how they fail, and brelt --lsp started
-- by Neovim's own client on SOURCE (the environment's BRELT is the binary).
-- Loaded by nvim_client.lua and nvim_names.lua with dofile.
local start = {}

function start.fail(text)
  io.stderr:write('FAIL ' .. text .. '\n')
  vim.cmd('cquit 1')
end

function start.check(ok, text)
  if not ok then start.fail(text) end
end

-- Only a guard against a hang; nothing is timed with it.
start.patience = 20000

-- Opens SOURCE and attaches a brelt client to it: the buffer, the client's
-- id and the moment the client was started (vim.loop.hrtime).
function start.open()
  vim.cmd('edit ' .. vim.fn.fnameescape(os.getenv('SOURCE')))
  local buffer = vim.api.nvim_get_current_buf()
  local opened = vim.loop.hrtime()
  local client = vim.lsp.start_client({
    name = 'brelt',
    cmd = { os.getenv('BRELT'), '--lsp' },
    root_dir = vim.fn.getcwd(),
    flags = { debounce_text_changes = 0 },
  })
  start.check(client ~= nil, 'the client did not start')
  vim.lsp.buf_attach_client(buffer, client)
  return buffer, client, opened
end

return start
