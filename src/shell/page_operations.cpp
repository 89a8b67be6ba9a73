/*
 * Answers the named calls a page makes on the shell. A name is looked up in one static table, the
 * target window is chosen, the arguments are decoded against that entry's specs, and the entry's
 * function runs on a PageContext holding all three references. The functions read the window or
 * the configuration, or act on them, and return JSON or an error. page_may consults the same table
 * but also admits kInvoke, which has no entry there: run_page_operation refuses it, so it has to
 * be handled before that call.
 */
#include "shell/page_operations.h"

#include <algorithm>
#include <cmath>
#include <tuple>

namespace pellix::shell {

namespace {

template <typename T> Result<Json> answer(const Result<T>& value) {
  if (!value) return fail(value.error());
  return Json(*value);
}

// For operations with nothing to return: success becomes JSON null, so the page can tell it from
// an error.
Result<Json> done(const Status& status) {
  if (!status) return fail(status.error());
  return Json(nullptr);
}

Result<Json> outer_position(PageContext& ctx, const Args&) {
  auto p = ctx.target.outer_position();
  if (!p) return fail(p.error());
  return Json{{"x", p->x}, {"y", p->y}};
}

Result<Json> scale_factor(PageContext& ctx, const Args&) { return answer(ctx.target.scale_factor()); }

Result<Json> set_position(PageContext& ctx, const Args& args) {
  double x = args.num("x"), y = args.num("y");
  // Checked before clamping, since std::clamp lets a NaN through unchanged.
  if (!std::isfinite(x) || !std::isfinite(y)) return fail("window.set_position: position non finie");
  // With no known desktop area the position goes to the window as asked.
  if (auto area = ctx.target.desktop_area()) std::tie(x, y) = keep_in_area(x, y, ctx.target.view_size(), *area);
  return done(ctx.target.set_position(x, y));
}

} // namespace

std::pair<double, double> keep_in_area(double x, double y, std::pair<int, int> size, const Rect& area) {
  // On an area 1920 wide starting at 0, a window 400 wide may go no further than 1520. One 2500
  // wide would give -580, so max brings the limit back to 0: the window keeps to the left edge,
  // and std::clamp never gets an upper bound below its lower one.
  double right = std::max(area.x, area.x + area.width - size.first);
  double bottom = std::max(area.y, area.y + area.height - size.second);
  return {std::clamp(x, area.x, right), std::clamp(y, area.y, bottom)};
}

namespace {

Result<Json> is_always_on_top(PageContext& ctx, const Args&) { return answer(ctx.target.is_always_on_top()); }

Result<Json> is_visible(PageContext& ctx, const Args&) { return Json(ctx.target.is_visible()); }

Result<Json> global_pointer(PageContext& ctx, const Args&) { return Json(ctx.target.global_pointer()); }

Result<Json> inner_size(PageContext& ctx, const Args&) {
  auto [width, height] = ctx.target.view_size();
  return Json{{"width", width}, {"height", height}};
}

Result<Json> app_name(PageContext& ctx, const Args&) { return Json(ctx.config.product_name); }
Result<Json> app_version(PageContext& ctx, const Args&) { return Json(ctx.config.version); }
Result<Json> app_identifier(PageContext& ctx, const Args&) { return Json(ctx.config.identifier); }

Result<Json> open_url(PageContext& ctx, const Args& args) { return done(ctx.app.opener().open_url(args.str("url"))); }

// Built on first use and never changed after, so the pointers from find and the span from
// page_operations stay valid.
const std::vector<PageOperation>& table() {
  static const std::vector<PageOperation> operations = {
      {"window.outer_position", {}, outer_position},
      {"window.scale_factor", {}, scale_factor},
      {"window.set_position", {{"x", ArgType::Number}, {"y", ArgType::Number}}, set_position},
      {"window.is_always_on_top", {}, is_always_on_top},
      {"window.is_visible", {}, is_visible},
      {"window.inner_size", {}, inner_size},
      {"window.global_pointer", {}, global_pointer},
      {"app.name", {}, app_name},
      {"app.version", {}, app_version},
      {"app.identifier", {}, app_identifier},
      {"opener.open_url", {{"url", ArgType::String}}, open_url},
  };
  return operations;
}

const PageOperation* find(std::string_view name) {
  const auto& operations = table();
  auto it = std::find_if(operations.begin(), operations.end(), [&](const auto& op) { return op.name == name; });
  return it == operations.end() ? nullptr : &*it;
}

} // namespace

std::span<const PageOperation> page_operations() { return table(); }

bool page_may(std::string_view operation) { return operation == kInvoke || find(operation) != nullptr; }

Result<Json> run_page_operation(std::string_view name, const Json& message, App& app, const AppConfig& config,
                                PageWindow& caller) {
  const PageOperation* operation = find(name);
  if (operation == nullptr) return fail("opération non autorisée: " + quoted_name(name));
  PageWindow* target = &caller;
  // A label that is absent or not a string leaves the caller as the target.
  if (auto label = message.find("label"); label != message.end() && label->is_string()) {
    // The cast gives null both for an unknown label and for a window that is not a PageWindow;
    // both are answered alike.
    target = dynamic_cast<PageWindow*>(app.window(label->get<std::string>()));
    if (target == nullptr) return fail("fenêtre introuvable");
  }
  auto args = decode_args(name, operation->args, message);
  if (!args) return fail(args.error());
  PageContext context{app, config, *target};
  return operation->run(context, *args);
}

} // namespace pellix::shell
