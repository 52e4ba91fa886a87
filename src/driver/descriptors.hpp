#pragma once
// Descriptors 0-2 made valid before anything is opened: otherwise the next
// file opened takes the number of one the caller left closed and, say,
// messages meant for standard output land in the script.
namespace brelt {

/// Opens each of descriptors 0-2 that the caller left closed on /dev/null
/// (for the other direction, so that using it still fails). Call it first.
void fillstandarddescriptors();
/// Whether descriptor fd (0-2) was closed when the process began: it holds
/// only a placeholder, and an output named after it is no output.
bool wasclosed(int fd);

}  // namespace brelt
