#pragma once
// Hands the heap's free pages back to the system. The C library keeps memory that the program has freed
// (a closed game window's pictures, the temporaries of a large database read) resident for later use; at
// the few points where a burst of work has just ended the program gives it back.
namespace port {

// Answers whether any memory was given back (always false where the C library cannot do it).
bool releaseFreeHeap();

} // namespace port
