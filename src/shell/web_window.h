// One top-level window holding one web view that shows a page of ours.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <string>

#include "core/platform.h"
#include "shell/app_config.h"
#include "core/glib_ptr.h"
#include "shell/layer_surface.h"
#include "shell/restart_budget.h"

namespace pellix::shell {

class Application;

class WebWindow final : public Window {
public:
  // With `related`, the page runs in that view's web process instead of a new one.
  WebWindow(Application& app, const WindowConfig& config, WebKitWebContext* context, const std::string& origin,
            const std::string& bridge_script, const std::string& token, GdkPixbuf* icon,
            WebKitWebView* related = nullptr);
  ~WebWindow() override;
  WebWindow(const WebWindow&) = delete;
  WebWindow& operator=(const WebWindow&) = delete;

  const std::string& label() const override { return label_; }
  Status show() override;
  Status hide() override;
  Status focus() override;
  Status close() override;
  Status set_resizable(bool resizable) override;
  Status set_size(double width, double height) override;
  Status set_position(double x, double y) override;
  Result<bool> is_always_on_top() override;
  Status set_always_on_top(bool on_top) override;
  Result<std::optional<Monitor>> current_monitor() override;
  Result<std::optional<Monitor>> monitor_at(double x, double y) override;
  Result<std::vector<Monitor>> all_monitors() override;
  Status set_raised(bool raised) override;
  Result<PhysicalPoint> outer_position() override;
  Result<double> scale_factor() override;
  Result<std::pair<double, double>> inner_size() override { return std::make_pair<double, double>(width_, height_); }
  bool has_keyboard() override;
  Status take_keyboard() override;
  Status release_keyboard() override;
  void notify_page(const std::string& name, const Json& detail) override;
  bool is_visible() const override;
  std::pair<int, int> view_size() const override;
  bool global_pointer() const override { return layer_ == nullptr; }
  std::optional<Rect> desktop_area() const override;

  void load(const std::string& uri);
  // A window being closed is no longer found by its label.
  bool closing() const { return closing_; }
  WebKitWebView* view() const { return view_; }
  GtkWindow* gtk_window() const { return window_; }

private:
  static void destroy_cb(GtkWidget*, gpointer self) noexcept;
  static gboolean configure_cb(GtkWidget*, GdkEventConfigure* event, gpointer self) noexcept;
  static gboolean map_cb(GtkWidget*, GdkEvent*, gpointer self) noexcept;
  static gboolean converge_cb(gpointer self) noexcept;
  static gboolean property_cb(GtkWidget*, GdkEventProperty* event, gpointer self) noexcept;
  static void monitors_changed_cb(GdkScreen*, gpointer self) noexcept;
  static gboolean message_cb(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                             gpointer self) noexcept;
  static gboolean decide_policy_cb(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer self) noexcept;
  static void web_process_terminated_cb(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                        gpointer self) noexcept;
  static GtkWidget* create_cb(WebKitWebView*, WebKitNavigationAction*, gpointer) noexcept;
  static gboolean context_menu_cb(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult* hit,
                                  gpointer) noexcept;

  bool shows_our_origin() const;
  void apply_size_hints();
  // Checks the window's shape against the last one asked after `delay_ms`.
  void check_geometry_later(guint delay_ms);
  bool geometry_as_asked(GdkWindow* gdk) const;
  Reply reply_to(WebKitScriptMessageReply* reply, JSCContext* context) const;
  void handle_message(const std::string& text, Reply reply);

  Application& app_;
  GdkDisplay* display_ = nullptr;
  std::string label_;
  std::string origin_;
  std::string token_;
  GtkWindow* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  RefPtr<WebKitUserContentManager> content_;
  // The keep-above state last asked for or read; a request is pending until
  // the window manager changes the window's state property.
  bool always_on_top_ = false;
  bool always_on_top_pending_ = false;
  bool resizable_ = true;
  int width_;   // logical size last asked for
  int height_;
  // The position last asked; the window manager may place a window against
  // an older shape or request, so until the X server shows the last asked
  // shape, it is asked again, a bounded number of times.
  std::optional<std::pair<int, int>> position_;
  int geometry_tries_ = 0;
  SourceId geometry_check_;
  bool closing_ = false;
  // Set on the native Wayland back end: the compositor places the window.
  std::unique_ptr<LayerSurface> layer_;
  // The window that had the keyboard before the shortcut gave it to us.
  RefPtr<GdkWindow> keyboard_before_;
  // The page this window shows, loaded again when its web process dies.
  std::string page_uri_;
  RestartBudget restarts_{3, std::chrono::minutes(1)};
  // Cleared when the window is destroyed, so that late task answers for
  // this page are dropped instead of touching a dead view.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace pellix::shell
