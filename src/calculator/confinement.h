// What the calculator's helper process gives up before it reads any text:
// limits on its memory and time, file descriptors, privileges, and the
// system calls a calculation never needs.
#pragma once

namespace pellix::calculation {

// Limits, descriptors but standard input, output and error closed, no new
// privileges, and a filter refusing new processes, programs, sockets and
// any change to files. Before the library's definitions are read: they
// are read, never written. False when the filter could not be set.
bool confine_before_loading();

// Once the definitions are read: no file opens at all.
bool confine_after_loading();

// Ends the process when the program that started it closes its standard
// input (a socket) or is gone, even while a calculation runs.
void exit_with_parent();

} // namespace pellix::calculation
