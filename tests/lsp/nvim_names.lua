-- brelt --lsp's names through Neovim's own client, run by nvim_test.py as
--   nvim --headless --clean -c "luafile nvim_names.lua"
-- with BRELT and SOURCE (nvim_test.py's NAMES) in the environment: go to
-- definition from a use inside a function lands on the local that shadows
-- the global, and on the global otherwise; hover, references, the outline
-- and the inlay hints; rename of a global updates every
-- use, and the new translation differs from the old only in that name; the
-- quick fix of x += 2 makes it x = x + 2, and the warning goes.
local start = dofile(vim.fn.fnamemodify(debug.getinfo(1, 'S').source:sub(2), ':h') .. '/nvim_start.lua')
local check, patience = start.check, start.patience

local buffer, client = start.open()
check(vim.wait(patience, function() return #vim.lsp.buf_get_clients(buffer) > 0 and
  vim.lsp.get_client_by_id(client).initialized end, 10), 'the client did not initialise')

local function script()
  local reply = vim.lsp.get_client_by_id(client).request_sync('workspace/executeCommand', {
    command = 'brelt.showTranslation', arguments = { vim.uri_from_bufnr(buffer) } }, patience, buffer)
  check(reply ~= nil and reply.result ~= nil and reply.result.status == 0, 'showTranslation: ' .. vim.inspect(reply))
  return reply.result.script
end

-- From (line, column), 1-based, go to definition: where the cursor lands.
local function definition(line, column)
  vim.api.nvim_win_set_cursor(0, { line, column - 1 })
  vim.lsp.buf.definition()
  vim.wait(patience, function()
    local at = vim.api.nvim_win_get_cursor(0)
    return at[1] ~= line or at[2] ~= column - 1
  end, 10)
  local at = vim.api.nvim_win_get_cursor(0)
  return { at[1], at[2] + 1 }
end

for _, case in ipairs({
  { 5, 3, 4, 7, 'a use of the local' },
  { 6, 10, 4, 7, 'the returned local' },
  { 10, 3, 1, 5, 'a use of the global in main' },
  { 11, 11, 1, 5, 'the global read in main' },
}) do
  local landed = definition(case[1], case[2])
  check(landed[1] == case[3] and landed[2] == case[4],
    case[5] .. ': landed on ' .. vim.inspect(landed) .. ', not ' .. case[3] .. ':' .. case[4])
end

-- Hover, references, the outline and the hints, as Neovim's client asks.
local function at(line, column, more)
  return vim.tbl_extend('force', { textDocument = { uri = vim.uri_from_bufnr(buffer) },
                                   position = { line = line - 1, character = column - 1 } }, more or {})
end
local function ask(method, params)
  local reply = vim.lsp.get_client_by_id(client).request_sync(method, params, patience, buffer)
  check(reply ~= nil and reply.err == nil, method .. ': ' .. vim.inspect(reply))
  return reply.result
end
local hover = ask('textDocument/hover', at(5, 3))
check(hover.contents.value:find('local variable of f; in the script `total_`', 1, true) ~= nil,
  'hover: ' .. vim.inspect(hover))
local uses = ask('textDocument/references', at(1, 5, { context = { includeDeclaration = true } }))
local lines = {}
for _, use in ipairs(uses) do lines[#lines + 1] = use.range.start.line + 1 end
check(vim.deep_equal(lines, { 1, 10, 11 }), 'references of the global: ' .. vim.inspect(lines))
local outline = {}
for _, symbol in ipairs(ask('textDocument/documentSymbol', { textDocument = { uri = vim.uri_from_bufnr(buffer) } })) do
  local children = {}
  for _, child in ipairs(symbol.children or {}) do children[#children + 1] = child.name end
  outline[#outline + 1] = symbol.name .. '(' .. table.concat(children, ',') .. ')'
end
check(vim.deep_equal(outline, { 'total()', 'count()', 'f(n,total)', 'main()' }), 'outline: ' .. vim.inspect(outline))
local hints = ask('textDocument/inlayHint', { textDocument = { uri = vim.uri_from_bufnr(buffer) },
  range = { start = { line = 0, character = 0 }, ['end'] = { line = 12, character = 0 } } })
check(#hints == 3 and hints[1].label == '→ total_' and hints[1].position.line == 3, 'hints: ' .. vim.inspect(hints))

local before = script()
vim.api.nvim_win_set_cursor(0, { 1, 12 })
vim.lsp.buf.rename('tally')
check(vim.wait(patience, function()
  return vim.api.nvim_buf_get_lines(buffer, 0, 1, false)[1] == 'int total, tally;'
end, 10), 'the rename did not reach the declaration: ' .. vim.api.nvim_buf_get_lines(buffer, 0, 1, false)[1])
check(vim.api.nvim_buf_get_lines(buffer, 10, 11, false)[1] == '  tally = total;',
  'the rename did not reach the use: ' .. vim.api.nvim_buf_get_lines(buffer, 10, 11, false)[1])
local after
vim.wait(patience, function()
  after = script()
  return after ~= before
end, 50)
local expected = before:gsub('%f[%w_]count%f[^%w_]', 'tally')
check(after == expected, 'the translation after the rename:\n' .. after .. '\ninstead of\n' .. expected)
io.stdout:write('definition and rename ok\n')

-- The quick fix of a compound assignment, as a user picks it from the
-- list: the statement is written as the language has it, and the warning
-- goes.
vim.ui.select = function(items, _, choose) choose(items[1], 1) end
vim.api.nvim_buf_set_lines(buffer, 0, -1, false, { 'int x;', 'void main()', '{', '  x += 2;', '}' })
check(vim.wait(patience, function()
  local now = vim.diagnostic.get(buffer)
  return #now == 1 and now[1].code == 'compoundassignment'
end, 10), 'no warning of the compound assignment: ' .. vim.inspect(vim.diagnostic.get(buffer)))
vim.api.nvim_win_set_cursor(0, { 4, 4 })
vim.lsp.buf.code_action()
check(vim.wait(patience, function()
  return vim.api.nvim_buf_get_lines(buffer, 3, 4, false)[1] == '  x = x + 2;'
end, 10), 'the quick fix gave ' .. vim.api.nvim_buf_get_lines(buffer, 3, 4, false)[1])
check(vim.wait(patience, function() return #vim.diagnostic.get(buffer) == 0 end, 10),
  'the warning stayed: ' .. vim.inspect(vim.diagnostic.get(buffer)))
io.stdout:write('quick fix ok\n')

vim.lsp.stop_client(client)
vim.wait(patience, function() return vim.lsp.get_client_by_id(client) == nil end, 10)
vim.cmd('qall!')
