// One top-level window holding one web view that shows a page of ours.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <string>

#include "core/platform.h"
#include "shell/app_config.h"
#include "core/glib_ptr.h"
#include "shell/page_scale.h"
#include "shell/restart_budget.h"
#include "shell/window_surface.h"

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
  Result<std::pair<double, double>> inner_size() override {
    return std::make_pair<double, double>(shape_.width, shape_.height);
  }
  bool has_keyboard() override;
  Status take_keyboard() override;
  Status release_keyboard() override;
  void notify_page(const std::string& name, const Json& detail) override;
  bool is_visible() const override;
  std::pair<int, int> view_size() const override;
  bool global_pointer() const override { return surface_->global_pointer(); }
  std::optional<Rect> desktop_area() const override;

  void load(const std::string& uri);
  // The page drawn `scale` times its natural size in all (see page_scale.h).
  void set_page_scale(double scale);
  // A window being closed is no longer found by its label.
  bool closing() const { return closing_; }
  WebKitWebView* view() const { return view_; }
  GtkWindow* gtk_window() const { return window_; }

private:
  static void destroy_cb(GtkWidget*, gpointer self) noexcept;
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
  WindowShape shape_;
  bool closing_ = false;
  // The back end's side of the window: declared after the shape it reads.
  std::unique_ptr<WindowSurface> surface_;
  // Made on the first set_page_scale: until then WebKit's own scale stands.
  std::unique_ptr<PageScale> page_scale_;
  // The page this window shows, loaded again when its web process dies.
  std::string page_uri_;
  RestartBudget restarts_{3, std::chrono::minutes(1)};
  // Cleared when the window is destroyed, so that late task answers for
  // this page are dropped instead of touching a dead view.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace pellix::shell
