#include "shell/web_window.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/args.h"
#include "core/geometry.h"
#include "core/url_policy.h"
#include "shell/application.h"
#include "shell/bridge_message.h"

namespace pellix::shell {

namespace {

// The DOM event that tells a page that monitors came or went.
constexpr const char* kMonitorsChangedEvent = "pellix:monitors-changed";

Monitor physical(GdkMonitor* monitor) {
  GdkRectangle area;
  gdk_monitor_get_geometry(monitor, &area);
  int scale = gdk_monitor_get_scale_factor(monitor);
  double s = scale;
  return Monitor{{area.x * s, area.y * s, area.width * s, area.height * s}, s};
}

using ScriptReplyPtr = Owned<WebKitScriptMessageReply, webkit_script_message_reply_unref>;

// JSON text for the page. Texts from outside (file names, desktop entries,
// the locale's and the desktop's names) that are not UTF-8 are written with
// U+FFFD, never refused: the strict writer would throw.
std::string page_json(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

// Answers one bridge request on the main thread: the page's promise resolves
// with the JSON text or rejects with the error text. Never throws: anything
// that fails answers with an error.
// An answer crosses as JSON text; a failure as the JSON text of
// {"code", "message"} in WebKit's error message, which the injected script
// turns back into an object (shell/bridge_script.h).
void settle(WebKitScriptMessageReply* reply, JSCContext* context, const Answer& answer) noexcept {
  std::string text;
  try {
    // An error text may carry a file name too: replaced, not refused.
    text = page_json(answer ? *answer : failure_json(answer.error()));
  } catch (...) {
    webkit_script_message_reply_return_error_message(reply, R"({"code":"internal","message":"réponse illisible"})");
    return;
  }
  if (answer) {
    auto value = take_ref(jsc_value_new_string(context, text.c_str()));
    webkit_script_message_reply_return_value(reply, value.get());
  } else {
    webkit_script_message_reply_return_error_message(reply, text.c_str());
  }
}

} // namespace

WebWindow::WebWindow(Application& app, const WindowConfig& config, WebKitWebContext* context,
                     const std::string& origin, const std::string& bridge_script, const std::string& token,
                     GdkPixbuf* icon, WebKitWebView* related)
    : app_(app), label_(config.label), origin_(origin), token_(token),
      shape_{config.width, config.height, config.resizable} {
  window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  surface_ = make_window_surface(window_, config, shape_);
  gtk_window_set_title(window_, config.title.c_str());
  // The label as the window's role lets tools and tests tell windows apart.
  gtk_window_set_role(window_, config.label.c_str());
  gtk_window_set_decorated(window_, config.decorations);
  gtk_window_set_skip_taskbar_hint(window_, config.skip_taskbar);
  gtk_window_set_keep_above(window_, config.always_on_top);
  gtk_window_set_accept_focus(window_, TRUE);
  gtk_window_set_focus_on_map(window_, config.focused);
  if (icon) gtk_window_set_icon(window_, icon);
  gtk_window_set_default_size(window_, config.width, config.height);
  if (config.centered)
    gtk_window_set_position(window_, GTK_WIN_POS_CENTER);
  else if (config.position)
    gtk_window_move(window_, config.position->first, config.position->second);

  if (config.transparent) {
    GdkScreen* screen = gtk_widget_get_screen(GTK_WIDGET(window_));
    if (GdkVisual* rgba = gdk_screen_get_rgba_visual(screen)) gtk_widget_set_visual(GTK_WIDGET(window_), rgba);
    gtk_widget_set_app_paintable(GTK_WIDGET(window_), TRUE);
  }

  content_ = take_ref(webkit_user_content_manager_new());
  WebKitUserContentManager* content = content_.get();
  // Our interface is injected at document start, in the top frame, and only
  // into pages of our own origin.
  const char* allow[] = {nullptr, nullptr};
  std::string pattern = origin_ + "/*";
  allow[0] = pattern.c_str();
  Owned<WebKitUserScript, webkit_user_script_unref> script(webkit_user_script_new(
      bridge_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow,
      nullptr));
  webkit_user_content_manager_add_script(content, script.get());
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "pellix", nullptr);
  g_signal_connect(content, "script-message-with-reply-received::pellix", G_CALLBACK(message_cb), this);

  auto settings = take_ref(webkit_settings_new());
  webkit_settings_set_enable_developer_extras(settings.get(), FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings.get(), FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings.get(), FALSE);
  webkit_settings_set_hardware_acceleration_policy(settings.get(), WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);

  // A related view takes its web context from that view; WebKit refuses
  // (with a critical warning) a context given beside it.
  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, related ? "related-view" : "web-context",
                                       related ? static_cast<gpointer>(related) : static_cast<gpointer>(context),
                                       "user-content-manager", content, "settings", settings.get(), nullptr));
  if (config.transparent) {
    GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(view_, &clear);
  }
  g_signal_connect(view_, "decide-policy", G_CALLBACK(decide_policy_cb), this);
  g_signal_connect(view_, "create", G_CALLBACK(create_cb), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(web_process_terminated_cb), this);
  g_signal_connect(view_, "context-menu", G_CALLBACK(context_menu_cb), this);

  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  set_resizable(config.resizable);
  g_signal_connect(window_, "destroy", G_CALLBACK(destroy_cb), this);
  // Realized now, so that a hidden window already knows its monitor.
  gtk_widget_show(GTK_WIDGET(view_));
  gtk_widget_realize(GTK_WIDGET(window_));
  // The page places itself again when a monitor comes, goes or moves in the
  // layout (its stored position may be on a monitor plugged back in, and
  // the others may shift when one is plugged in).
  display_ = gtk_widget_get_display(GTK_WIDGET(window_));
  g_signal_connect(gdk_display_get_default_screen(display_), "monitors-changed", G_CALLBACK(monitors_changed_cb),
                   this);
}

WebWindow::~WebWindow() {
  *alive_ = false;
  page_scale_.reset();
  if (display_) g_signal_handlers_disconnect_by_data(gdk_display_get_default_screen(display_), this);
  if (window_) {
    g_signal_handlers_disconnect_by_data(window_, this);
    gtk_widget_destroy(GTK_WIDGET(window_));
  }
  if (content_) g_signal_handlers_disconnect_by_data(content_.get(), this);
}

void WebWindow::load(const std::string& uri) {
  page_uri_ = uri;
  webkit_web_view_load_uri(view_, uri.c_str());
}

void WebWindow::set_page_scale(double scale) {
  if (!view_) return;
  if (!page_scale_) page_scale_ = std::make_unique<PageScale>(view_);
  page_scale_->set(scale);
}

// A web process that crashed or was killed leaves the last picture and
// dead buttons: the page is loaded again (it finds its settings in the
// storage and its place in the position file). A page that keeps killing
// its process ends the program rather than looping.
void WebWindow::web_process_terminated_cb(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                          gpointer self) noexcept {
  auto* w = static_cast<WebWindow*>(self);
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API || w->closing_ || w->page_uri_.empty()) return;
  if (w->restarts_.allow(RestartBudget::Clock::now())) {
    webkit_web_view_load_uri(w->view_, w->page_uri_.c_str());
    return;
  }
  std::fprintf(stderr, "le processus web de la fenêtre %s s'est arrêté trop souvent, fin du programme\n",
               w->label_.c_str());
  w->app_.exit(1);
}

void WebWindow::destroy_cb(GtkWidget*, gpointer self) noexcept {
  auto* w = static_cast<WebWindow*>(self);
  *w->alive_ = false;
  w->page_scale_.reset();
  w->window_ = nullptr;
  w->view_ = nullptr;
  // The application drops this object; nothing of it may be used after.
  w->app_.forget_window(w->label_);
}

Status WebWindow::show() {
  gtk_widget_show(GTK_WIDGET(window_));
  return {};
}

Status WebWindow::hide() {
  gtk_widget_hide(GTK_WIDGET(window_));
  return {};
}

Status WebWindow::focus() {
  surface_->focus();
  return {};
}

Status WebWindow::close() {
  if (closing_) return {};
  closing_ = true;
  // Hidden at once and destroyed from the loop: the request that closes a
  // window may come from that window's own page, which is still answering.
  gtk_widget_hide(GTK_WIDGET(window_));
  Application::post_to_main([this, alive = alive_] {
    if (*alive && window_) gtk_widget_destroy(GTK_WIDGET(window_));
  });
  return {};
}

// GTK sizes a non-resizable window to its content's natural size, and a
// web view's natural size is the page it last laid out: such a window could
// grow but never shrink. So GTK keeps the window resizable and "not
// resizable" is a minimum equal to the maximum, which window managers obey.
void WebWindow::apply_size_hints() {
  if (shape_.resizable) {
    gtk_window_set_geometry_hints(window_, nullptr, nullptr, static_cast<GdkWindowHints>(0));
    return;
  }
  GdkGeometry fixed{};
  fixed.min_width = fixed.max_width = shape_.width;
  fixed.min_height = fixed.max_height = shape_.height;
  gtk_window_set_geometry_hints(window_, nullptr, &fixed, static_cast<GdkWindowHints>(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
}

Status WebWindow::set_resizable(bool resizable) {
  shape_.resizable = resizable;
  apply_size_hints();
  return {};
}

Status WebWindow::set_size(double width, double height) {
  shape_.width = std::max(1, whole_pixels(width));
  shape_.height = std::max(1, whole_pixels(height));
  apply_size_hints();
  gtk_window_resize(window_, shape_.width, shape_.height);
  surface_->resized();
  return {};
}

Status WebWindow::set_position(double x, double y) {
  surface_->move_to(x, y);
  return {};
}

Result<bool> WebWindow::is_always_on_top() { return surface_->on_top(); }

Status WebWindow::set_always_on_top(bool on_top) {
  surface_->set_on_top(on_top);
  return {};
}

bool WebWindow::is_visible() const { return window_ && gtk_widget_get_visible(GTK_WIDGET(window_)); }

std::pair<int, int> WebWindow::view_size() const {
  GtkAllocation a{};
  if (view_) gtk_widget_get_allocation(GTK_WIDGET(view_), &a);
  return {a.width, a.height};
}

std::optional<Rect> WebWindow::desktop_area() const {
  GdkDisplay* display = window_ ? gtk_widget_get_display(GTK_WIDGET(window_)) : nullptr;
  int count = display ? gdk_display_get_n_monitors(display) : 0;
  if (count <= 0) return std::nullopt;
  GdkRectangle all{};
  for (int i = 0; i < count; ++i) {
    GdkRectangle one;
    gdk_monitor_get_geometry(gdk_display_get_monitor(display, i), &one);
    if (i == 0)
      all = one;
    else
      gdk_rectangle_union(&all, &one, &all);
  }
  return Rect{double(all.x), double(all.y), double(all.width), double(all.height)};
}

Result<std::optional<Monitor>> WebWindow::current_monitor() {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window_));
  if (!gdk) return fail("fenêtre non réalisée");
  GdkMonitor* monitor = surface_->monitor();
  if (!monitor) return std::optional<Monitor>();
  return std::optional<Monitor>(physical(monitor));
}

Result<std::optional<Monitor>> WebWindow::monitor_at(double x, double y) {
  if (!display_) return fail("fenêtre non réalisée");
  // Not gdk_display_get_monitor_at_point, which answers the nearest
  // monitor for a point on none.
  for (int i = 0, count = gdk_display_get_n_monitors(display_); i < count; ++i) {
    GdkMonitor* monitor = gdk_display_get_monitor(display_, i);
    GdkRectangle area;
    gdk_monitor_get_geometry(monitor, &area);
    if (x >= area.x && x < area.x + area.width && y >= area.y && y < area.y + area.height)
      return std::optional<Monitor>(physical(monitor));
  }
  return std::optional<Monitor>();
}

Result<std::vector<Monitor>> WebWindow::all_monitors() {
  if (!display_) return fail("fenêtre non réalisée");
  std::vector<Monitor> all;
  for (GdkMonitor* monitor : surface_->monitors()) all.push_back(physical(monitor));
  return all;
}

Status WebWindow::set_raised(bool raised) {
  surface_->set_raised(raised);
  return {};
}

void WebWindow::monitors_changed_cb(GdkScreen*, gpointer self) noexcept {
  auto* w = static_cast<WebWindow*>(self);
  // Told from the loop: GDK may still be filling in a new monitor.
  Application::post_to_main([w, alive = w->alive_] {
    if (*alive) w->notify_page(kMonitorsChangedEvent, Json::object());
  });
}

Result<PhysicalPoint> WebWindow::outer_position() {
  int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window_));
  auto [x, y] = surface_->position();
  return PhysicalPoint{x * scale, y * scale};
}

bool WebWindow::has_keyboard() {
  if (!window_ || !gtk_widget_get_visible(GTK_WIDGET(window_))) return false;
  return surface_->has_keyboard();
}

Status WebWindow::take_keyboard() {
  if (!window_) return fail("fenêtre fermée");
  gtk_widget_show(GTK_WIDGET(window_));
  surface_->take_keyboard();
  return {};
}

Status WebWindow::release_keyboard() {
  if (window_) surface_->release_keyboard();
  return {};
}

void WebWindow::notify_page(const std::string& name, const Json& detail) {
  if (!view_ || !shows_our_origin()) return;
  std::string script;
  // Called from GLib's callbacks (the desktop's look, the shortcut), which
  // nothing may leave by an exception.
  try {
    script = "window.dispatchEvent(new CustomEvent(" + page_json(Json(name)) + ", {detail: " + page_json(detail) +
             "}));";
  } catch (...) {
    return;
  }
  webkit_web_view_evaluate_javascript(view_, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

Result<double> WebWindow::scale_factor() { return static_cast<double>(gtk_widget_get_scale_factor(GTK_WIDGET(window_))); }

bool WebWindow::shows_our_origin() const {
  const char* uri = view_ ? webkit_web_view_get_uri(view_) : nullptr;
  std::string prefix = origin_ + "/";
  return uri != nullptr && std::string_view(uri).substr(0, prefix.size()) == prefix;
}

gboolean WebWindow::message_cb(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                               gpointer self) noexcept {
  auto* w = static_cast<WebWindow*>(self);
  try {
    // From here on the reply settles exactly once, whatever happens below.
    Reply answer = w->reply_to(reply, jsc_value_get_context(value));
    GText text(jsc_value_is_string(value) ? jsc_value_to_string(value) : nullptr);
    w->handle_message(text ? text.get() : "", std::move(answer));
  } catch (...) {
    // Nothing to add: a reply dropped on the way has answered with an error.
  }
  return TRUE;
}

Reply WebWindow::reply_to(WebKitScriptMessageReply* reply, JSCContext* context) const {
  return [reply = ScriptReplyPtr(webkit_script_message_reply_ref(reply)), context = make_ref(context),
          alive = alive_](Answer answer) {
    // A page that went away meanwhile has no promise left to settle.
    if (*alive) settle(reply.get(), context.get(), answer);
  };
}

void WebWindow::handle_message(const std::string& text, Reply reply) {
  // Only our own page, holding this run's token, reaches the host.
  if (!shows_our_origin()) {
    std::move(reply)(fail(ErrorCode::NotAllowed, "origine non autorisée"));
    return;
  }
  auto message = read_bridge_message(text, token_);
  if (!message) {
    // A message without this run's token comes from elsewhere: not_allowed.
    std::move(reply)(std::unexpected(std::move(message.error())));
    return;
  }
  // Everything a page may ask goes through the dispatcher's one table.
  if (message->op != kInvoke) {
    std::move(reply)(fail(ErrorCode::NotAllowed, "opération non autorisée: " + quoted_name(message->op)));
    return;
  }
  app_.invoke(this, message->command, message->args, std::move(reply));
}

gboolean WebWindow::decide_policy_cb(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                     gpointer self) noexcept {
  auto* w = static_cast<WebWindow*>(self);
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  std::string target = uri ? uri : "";
  std::string prefix = w->origin_ + "/";
  bool ours = target.compare(0, prefix.size(), prefix) == 0 || target == w->origin_;
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && ours) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  // Nothing of another origin is ever shown in our views; a link the user
  // clicked goes to the desktop's browser instead. A frame's load or a
  // form's target that happens during a click is not the user's choice of
  // address, so it is only refused.
  bool clicked_link = webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED &&
                      webkit_navigation_action_is_user_gesture(action);
  if (clicked_link && judge_url(target, UrlRoad::Link) == UrlVerdict::Open) (void)w->app_.opener().open_url(target);
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

GtkWidget* WebWindow::create_cb(WebKitWebView*, WebKitNavigationAction*, gpointer) noexcept { return nullptr; }

gboolean WebWindow::context_menu_cb(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult* hit,
                                    gpointer) noexcept {
  // A bar has no browser menu; text fields keep theirs (copy, paste).
  return webkit_hit_test_result_context_is_editable(hit) ? FALSE : TRUE;
}

} // namespace pellix::shell
