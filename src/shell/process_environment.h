// What the bar changes in its own environment at start, and gives back to
// the programs it starts.
//
// - `Malloc=1`: WebKit's web and network processes use the C library's
//   allocator. WebKit's own allocator has a scavenger that wakes ten times a
//   second for a while after every bit of work to hand memory back; for a bar
//   whose page does a little work every 5 s that waking costs more than the
//   work. Its extra hardening is for pages from the web, which these views
//   never load: they show the bar's own compiled-in pages.
// - `GDK_GL=disable`, and no EGL vendor in this process: every view draws
//   with hardware acceleration off, so the host never uses GL; yet GDK, when
//   it opens an X display, and WebKit, when it creates the web context, both
//   load the GL driver, about 20 MiB of memory (mostly the relocated data of
//   the LLVM it links) and time at start. The web processes still get GL:
//   they draw the pages and do not start without it.
//
// - Locale variables whose value is not UTF-8 (`LANGUAGE=fr\xe9`) name no
//   locale, and the libraries that read the language list (librsvg, at the
//   first SVG icon) abort on them: the bar runs without them, with the next
//   of LANGUAGE, LC_ALL, LC_MESSAGES, LANG that is sound.
//
// `GDK_BACKEND` is not set by us, but the launch paths give it back as well,
// so a program we start gets the user's choice and never one made for the bar.
//
// The startup id and activation token the bar was started with (and its
// session-restore id) are never handed on: they name the bar's own start.
#pragma once

#include <gio/gio.h>

namespace pellix::shell {

// Call first thing in main, while the process has one thread: setenv is not
// safe alongside other threads reading the environment.
void prepare_process_environment();

// Programs the bar starts get every one of these variables as the user had
// it, and none of the bar's own start.
void give_back_user_environment(GAppLaunchContext* context);
// The same for g_spawn: our environment with the user's values, to hold in a GStrv.
gchar** user_environment();

} // namespace pellix::shell
