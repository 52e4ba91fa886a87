#pragma once
// brelt --lsp: a language server on a pair of descriptors (standard input
// and output). It keeps the text of every open document, translates it in
// memory whenever it changes, and publishes the messages as diagnostics; it
// answers hovers with the script lines a source line became, and the command
// brelt.showTranslation with the whole script and its line map.
namespace brelt::lsp {

/// Serves until the client's exit notification or the end of the input.
/// Returns the process's exit status: 0 after a shutdown request, else 1.
int serve(int in, int out);

}  // namespace brelt::lsp
