#pragma once
// One writer's text appended to another's: the spools of a large source put
// together into the script, the finished script copied into an output
// written through. Between two files the kernel copies the bytes
// (copy_file_range; sendfile into a pipe or device), so that a spooled
// script never passes through this process's memory; where it cannot, they
// are read and put.
#include "emitter/scriptwriter.hpp"

namespace brelt {

/// Appends everything written to from (its buffer flushed first) after what
/// out holds, and gives out from's origins when out keeps them (from then
/// keeps none). A failed write to from, or a failed copy, leaves out failed.
void appendwritten(scriptwriter& out, scriptwriter& from);

}  // namespace brelt
