#pragma once
// The stack the deepest nesting needs: the translation gets it where the
// stack may grow that far, or a thread of its own under a small stack
// limit; a stack that runs out all the same ends the run with the
// memory-failure message.
namespace brelt {

/// From now on a fault just below the translation's stack (the stack ran
/// out) ends the run with the memory-failure message, after the temporary
/// files are removed; any other fault stays what it is.
void catchstackoverflow();

/// Runs body(context) with room on the stack for the deepest nesting the
/// parser takes: directly where the stack may grow that far, on a stack of
/// its own where a limit (of the stack or of the address space) could stop
/// it. Returns what body returns.
int withstack(int (*body)(void*), void* context);

}  // namespace brelt
