// The allocator WebKit's helper processes use. Unset, WebKit allocates with
// its own allocator, whose scavenger wakes ten times a second for a while
// after every bit of work to hand memory back; for a bar whose page does a
// little work every 5 s that waking costs more than the work itself. With
// `Malloc` set in their environment they use the C library's allocator.
// Our pages are the bar's own, compiled in: the extra hardening of WebKit's
// allocator is for pages from the web, which these views never load.
#pragma once

#include <gio/gio.h>

namespace pellix::shell {

// Sets the variable for the processes WebKit starts from now on. Call it
// first thing in main, while the process has one thread: setenv is not safe
// alongside other threads reading the environment.
void use_system_allocator_in_web_processes();

// Programs the bar starts get the variable as the user had it.
void give_back_user_allocator(GAppLaunchContext* context);
// The same for g_spawn: our environment with the user's value. Free with g_strfreev.
gchar** user_environment();

} // namespace pellix::shell
