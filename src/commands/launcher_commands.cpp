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

// The entry a body found, as the pool handed it to the main thread.
DesktopFile file_of(const Json& target) {
  return {target["id"].get<std::string>(), target["path"].get<std::string>()};
}

int scale_of(Window* caller) {
  if (!caller) return 1;
  auto scale = caller->scale_factor();
  return scale && *scale > 1 ? static_cast<int>(std::ceil(*scale)) : 1;
}

} // namespace

// Each body resolves the name on the task pool (DesktopEntries::known waits
// there for a reading, a bounded time), and names the entry to the shell
// by its ID and the file a reading found it in. What touches the desktop
// (starting, the icon theme) runs on the main thread after, from that one file.
void register_launcher_commands(Dispatcher& d, std::shared_ptr<DesktopEntries> entries,
                                std::shared_ptr<LaunchHistory> history) {
  if (!entries) entries = std::make_shared<DesktopEntries>();
  // Counts a launch that has started, on the task pool: the record is a
  // file, and programs removed since leave it, which needs a reading.
  auto count = [entries, history](App& app, std::string id) {
    if (!history) return;
    app.tasks().run(
        [entries, history, id = std::move(id)]() -> Answer {
          KnownEntries known = entries->known();
          ShownEntries shown = known.entries;
          auto installed = [&shown, &known](std::string_view wanted) {
            // While a reading goes on, nothing counts as removed.
            if (known.reading) return true;
            // A reading is in ID order (DesktopEntries::known).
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
         .deferred = [entries, answer_launch](Context& ctx, const Args& args, Reply reply) {
           App& app = ctx.app;
           app.tasks().run(
               [entries, args]() -> Answer {
                 auto target = target_of(*entries, args);
                 if (!target) return std::unexpected(target.error());
                 auto entry = entries->find(target->id);
                 if (!entry) return fail(ErrorCode::AppNotFound, kAppNotFound);
                 return Json{{"id", entry->id}, {"path", entry->path}, {"uris", target->uris}};
               },
               [&app, answer_launch, reply = std::move(reply)](Answer target) mutable {
                 if (!target) return std::move(reply)(std::move(target));
                 DesktopFile file = file_of(*target);
                 app.applications().launch(file, (*target)["uris"].get<std::vector<std::string>>(),
                                           [&app, answer_launch, id = file.id, reply = std::move(reply)](Status started) mutable {
                                             answer_launch(app, std::move(id), started, std::move(reply));
                                           });
               });
         }});
  // A row of the search list: exactly the entry (and action) it shows, by
  // its ID, never through the resolver of typed names. `action` is a key
  // of the entry's Actions=, or "" for the program itself.
  d.add({.name = "launch_app",
         .args = {{"id", ArgType::String}, {"action", ArgType::String}},
         .sync = nullptr,
         .async = nullptr,
         .deferred = [entries, answer_launch](Context& ctx, const Args& args, Reply reply) {
           App& app = ctx.app;
           app.tasks().run(
               [entries, args]() -> Answer {
                 const std::string& id = args.str("id");
                 const std::string& action = args.str("action");
                 if (!is_desktop_id(id)) return fail(ErrorCode::BadAppName, "application invalide");
                 if (!action.empty() && !is_action_key(action)) return fail(ErrorCode::BadArgument, "action invalide");
                 auto entry = entries->find(id);
                 if (!entry || entry->id != id || (!action.empty() && !entry->action(action)))
                   return fail(ErrorCode::AppNotFound, kAppNotFound);
                 return Json{{"id", id}, {"path", entry->path}, {"action", action}};
               },
               [&app, answer_launch, reply = std::move(reply)](Answer target) mutable {
                 if (!target) return std::move(reply)(std::move(target));
                 DesktopFile file = file_of(*target);
                 auto action = (*target)["action"].get<std::string>();
                 if (action.empty())
                   return app.applications().launch(
                       file, {}, [&app, answer_launch, id = file.id, reply = std::move(reply)](Status started) mutable {
                         answer_launch(app, std::move(id), started, std::move(reply));
                       });
                 app.applications().launch_action(
                     file, action,
                     [&app, answer_launch, id = file.id, reply = std::move(reply)](std::expected<void, Failure> started) mutable {
                       if (!started) return std::move(reply)(std::unexpected(std::move(started.error())));
                       answer_launch(app, std::move(id), Status{}, std::move(reply));
                     });
               });
         }});
  // An icon's file is decoded off the main thread too.
  d.add({.name = "app_icon",
         .args = {{"appName", ArgType::String}},
         .sync = nullptr,
         .async = nullptr,
         .deferred = [entries](Context& ctx, const Args& args, Reply reply) {
           App& app = ctx.app;
           int scale = scale_of(ctx.caller);
           app.tasks().run(
               [entries, args]() -> Answer {
                 auto target = target_of(*entries, args);
                 if (!target) return std::unexpected(target.error());
                 auto entry = entries->find(target->id);
                 if (!entry) return fail(ErrorCode::AppNotFound, kAppNotFound);
                 return Json{{"id", entry->id}, {"path", entry->path}};
               },
               [&app, scale, reply = std::move(reply)](Answer target) mutable {
                 if (!target) {
                   // A program that is not there has no icon either.
                   if (target.error().code == ErrorCode::AppNotFound)
                     return std::move(reply)(fail(ErrorCode::IconNotFound, kIconNotFound));
                   return std::move(reply)(std::move(target));
                 }
                 app.applications().icon_png(file_of(*target), kIconSize, scale,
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
         .deferred = [entries](Context& ctx, const Args& args, Reply reply) {
           ctx.app.tasks().run(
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
