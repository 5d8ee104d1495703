#pragma once
// Work that may take seconds (a command over a hosts file of many megabytes)
// runs on a thread of its own while the calling thread goes on handling its
// windows' messages: the window repaints, moves and answers throughout. The
// calling thread's windows are disabled meanwhile (WindowDisabler), so that no
// click or key starts anything; they come back, and the window that was active
// is active again, once the work is done.

namespace vcl {

// Runs work(context) and returns when it is done, raising again whatever it
// raised. Raises EOSError, running nothing, when the thread cannot be started.
// Once the program is asked to end meanwhile, it only waits for the work (a
// command is never left half done) and answers false: the request to end
// stays queued.
bool RunWhileAnswering(void (*work)(void* context), void* context);

} // namespace vcl
