// Program buttons start installed desktop entries: a fixed name through its
// role, any other name only when it names an entry the desktop's menus show.
// The page never gets a command line run.
#include "commands/launcher_commands.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "commands/commands.h"
#include "services/app_roles.h"
#include "services/text.h"

namespace pellix {

namespace {

bool is_app_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' || c == '+' ||
         c == '-' || c == '.' || c == '_';
}

} // namespace

std::optional<std::string_view> checked_app_name(std::string_view name) {
  std::string_view trimmed = trim_unicode_space(name);
  if (trimmed.empty() || trimmed.size() > kMaxAppNameBytes) return std::nullopt;
  if (!std::all_of(trimmed.begin(), trimmed.end(), is_app_name_char)) return std::nullopt;
  return trimmed;
}

std::string lower_ascii(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
  return lower;
}

bool is_allowed_app(std::string_view checked_name) {
  return is_role_name(lower_ascii(checked_name));
}

namespace {

// The icon's size in logical pixels; the page scales it to its buttons.
constexpr int kIconSize = 32;

// The entry a page's name stands for: a row of the search list by its
// entry's ID, a fixed name through its role, any other through the
// installed entries; or the error that refuses the name.
std::expected<ResolvedApp, Failure> target_of(DesktopEntries& entries, const Args& args) {
  const std::string& sent = args.str("appName");
  // An ID may be longer, or spelt more freely ("Tom's Game.desktop"), than
  // the names of program buttons; it is only looked up among the shown
  // entries, exactly as listed.
  std::string_view trimmed = trim_unicode_space(sent);
  for (std::string_view id : {std::string_view(sent), trimmed})
    if (is_desktop_id(id))
      if (auto entry = entries.find(id)) return ResolvedApp{entry->id, {}};
  auto name = checked_app_name(sent);
  if (!name) {
    if (is_desktop_id(trimmed)) return fail(ErrorCode::AppNotFound, kAppNotFound);
    return fail(ErrorCode::BadAppName, "application invalide");
  }
  auto app = is_allowed_app(*name) ? entries.resolve_role(lower_ascii(*name)) : entries.resolve_name(*name);
  if (!app) return fail(ErrorCode::AppNotFound, kAppNotFound);
  return *app;
}

int scale_of(Window* caller) {
  if (!caller) return 1;
  auto scale = caller->scale_factor();
  return scale && *scale > 1 ? static_cast<int>(std::ceil(*scale)) : 1;
}

} // namespace

// Each body resolves the name on the task pool once the installed entries
// have been read (DesktopEntries::when_read): resolving calls GIO, whose
// reading of a file that never ends would otherwise hold the main thread.
// What touches the desktop (starting, the icon theme) runs on the main
// thread after.
void register_launcher_commands(Dispatcher& d, std::shared_ptr<DesktopEntries> entries,
                                std::shared_ptr<LaunchHistory> history) {
  if (!entries) entries = std::make_shared<DesktopEntries>();
  // Counts a launch that has started, on the task pool: the record is a
  // file, and programs removed since leave it, which needs a reading.
  auto count = [entries, history](App& app, std::string id) {
    if (!history) return;
    app.tasks().run(
        [entries, history, id = std::move(id)]() -> Answer {
          ShownEntries shown = entries->shown();
          auto installed = [&shown](std::string_view wanted) {
            // A reading is in ID order (DesktopEntries::shown).
            auto it = std::lower_bound(shown->begin(), shown->end(), wanted,
                                       [](const DesktopEntry& e, std::string_view w) { return e.id < w; });
            return it != shown->end() && it->id == wanted;
          };
          if (auto saved = history->record(id, installed); !saved)
            return fail(ErrorCode::Io, "historique des lancements: " + saved.error());
          return Json(nullptr);
        },
        [](Answer saved) {
          // The launch itself succeeded; a record that could not be written costs only ranking.
          if (!saved) std::fprintf(stderr, "pellix-toolbar: %s\n", saved.error().message.c_str());
        });
  };
  // Runs `work` on the task pool once the entries are read, and hands its
  // answer to `done` on the main thread.
  auto resolved = [entries](App& app, std::function<Answer()> work, Reply done) {
    entries->when_read([&app, work = std::move(work), done = std::move(done)]() mutable {
      app.tasks().run(std::move(work), std::move(done));
    });
  };
  // A launch's answer; one that started is counted.
  auto answer_launch = [count](App& app, std::string id, const auto& started, Reply reply) {
    if (!started) return std::move(reply)(fail(ErrorCode::LaunchFailed, started.error()));
    count(app, std::move(id));
    std::move(reply)(Json(nullptr));
  };
  // The user's way to have the bar forget what was launched: memory and file.
  d.add({.name = "forget_launches",
         .args = {},
         .sync = nullptr,
         .async = [history](const Args&) -> Answer {
           if (!history) return Json(nullptr);
           if (auto forgotten = history->forget(); !forgotten)
             return fail(ErrorCode::Io, "historique des lancements: " + forgotten.error());
           return Json(nullptr);
         }});
  d.add({.name = "open_app",
         .args = {{"appName", ArgType::String}},
         .sync = nullptr,
         .async = nullptr,
         .deferred = [entries, resolved, answer_launch](Context& ctx, const Args& args, Reply reply) {
           App& app = ctx.app;
           resolved(
               app,
               [entries, args]() -> Answer {
                 auto target = target_of(*entries, args);
                 if (!target) return std::unexpected(target.error());
                 return Json{{"id", target->id}, {"uris", target->uris}};
               },
               [&app, answer_launch, reply = std::move(reply)](Answer target) mutable {
                 if (!target) return std::move(reply)(std::move(target));
                 auto id = (*target)["id"].get<std::string>();
                 auto started = app.applications().launch(id, (*target)["uris"].get<std::vector<std::string>>());
                 answer_launch(app, std::move(id), started, std::move(reply));
               });
         }});
  // A row of the search list: exactly the entry (and action) it shows, by
  // its ID, never through the resolver of typed names. `action` is a key
  // of the entry's Actions=, or "" for the program itself.
  d.add({.name = "launch_app",
         .args = {{"id", ArgType::String}, {"action", ArgType::String}},
         .sync = nullptr,
         .async = nullptr,
         .deferred = [entries, resolved, answer_launch](Context& ctx, const Args& args, Reply reply) {
           App& app = ctx.app;
           resolved(
               app,
               [entries, args]() -> Answer {
                 const std::string& id = args.str("id");
                 const std::string& action = args.str("action");
                 if (!is_desktop_id(id)) return fail(ErrorCode::BadAppName, "application invalide");
                 if (!action.empty() && !is_action_key(action)) return fail(ErrorCode::BadArgument, "action invalide");
                 auto entry = entries->find(id);
                 if (!entry || entry->id != id || (!action.empty() && !entry->action(action)))
                   return fail(ErrorCode::AppNotFound, kAppNotFound);
                 return Json{{"id", id}, {"action", action}};
               },
               [&app, answer_launch, reply = std::move(reply)](Answer target) mutable {
                 if (!target) return std::move(reply)(std::move(target));
                 auto id = (*target)["id"].get<std::string>();
                 auto action = (*target)["action"].get<std::string>();
                 auto started = action.empty() ? app.applications().launch(id, {})
                                               : app.applications().launch_action(id, action);
                 answer_launch(app, std::move(id), started, std::move(reply));
               });
         }});
  // An icon's file is decoded off the main thread too.
  d.add({.name = "app_icon",
         .args = {{"appName", ArgType::String}},
         .sync = nullptr,
         .async = nullptr,
         .deferred = [entries, resolved](Context& ctx, const Args& args, Reply reply) {
           App& app = ctx.app;
           int scale = scale_of(ctx.caller);
           resolved(
               app,
               [entries, args]() -> Answer {
                 auto target = target_of(*entries, args);
                 if (!target) return std::unexpected(target.error());
                 return Json(target->id);
               },
               [&app, scale, reply = std::move(reply)](Answer id) mutable {
                 if (!id) {
                   // A program that is not there has no icon either.
                   if (id.error().code == ErrorCode::AppNotFound)
                     return std::move(reply)(fail(ErrorCode::IconNotFound, kIconNotFound));
                   return std::move(reply)(std::move(id));
                 }
                 app.applications().icon_png(id->get<std::string>(), kIconSize, scale,
                                             [reply = std::move(reply)](Result<std::string> png) mutable {
                                               if (!png) return std::move(reply)(fail(ErrorCode::IconNotFound, kIconNotFound));
                                               std::move(reply)(Json("data:image/png;base64," + base64(*png)));
                                             });
               });
         }});
  // Whether a program button can start anything: the entry and its name.
  d.add({.name = "find_app",
         .args = {{"appName", ArgType::String}},
         .sync = nullptr,
         .async = nullptr,
         .deferred = [entries, resolved](Context& ctx, const Args& args, Reply reply) {
           resolved(
               ctx.app,
               [entries, args]() -> Answer {
                 auto target = target_of(*entries, args);
                 if (!target) return std::unexpected(target.error());
                 auto entry = entries->find(target->id);
                 if (!entry) return fail(ErrorCode::AppNotFound, kAppNotFound);
                 Json answer = Json::object();
                 answer["id"] = entry->id;
                 answer["name"] = to_valid_utf8(entry->name);
                 return answer;
               },
               std::move(reply));
         }});
}

} // namespace pellix
