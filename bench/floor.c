// The floor of the whole-program benchmarks: the least a WebKitGTK program
// can be. One window, one web view with the default context and default
// settings, a tiny inline page. Whatever the toolbar costs above this is
// ours to answer for.
//
// Prints "loaded <CLOCK_MONOTONIC ns>" on standard output when the page has
// finished loading, so the benchmark can time it from outside.
//
// Two options make reference points for the toolbar's idle cost, which
// rewrites a text every 5 s: --tick makes the page do the same, --never
// turns hardware acceleration off as the toolbar does.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <stdio.h>
#include <string.h>
#include <time.h>

static const char kPage[] =
    "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>floor</title></head>"
    "<body><p>Hello.</p></body></html>";

static const char kTickingPage[] =
    "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>floor</title></head>"
    "<body><p id=\"t\">Hello.</p><script>"
    "setInterval(() => { document.getElementById('t').textContent = 'CPU ' + Math.floor(Math.random() * 100) + '%'; }, 5000);"
    "</script></body></html>";

static long long monotonic_ns(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (long long)ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

static void load_changed_cb(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  (void)view;
  (void)data;
  if (event != WEBKIT_LOAD_FINISHED) return;
  printf("loaded %lld\n", monotonic_ns());
  fflush(stdout);
}

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  gboolean tick = FALSE, never = FALSE;
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "--tick") == 0) tick = TRUE;
    else if (strcmp(argv[i], "--never") == 0) never = TRUE;
  }
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "floor");
  gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);

  GtkWidget* view = webkit_web_view_new();
  g_signal_connect(view, "load-changed", G_CALLBACK(load_changed_cb), NULL);
  gtk_container_add(GTK_CONTAINER(window), view);
  if (never)
    webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), tick ? kTickingPage : kPage, "about:blank");

  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
