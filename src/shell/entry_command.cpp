/*
 * Expands the Exec key into one shell-style line, then lets GLib split it into words. Inserted
 * values are shell-quoted first, so the split undoes the quoting and a name with spaces stays one
 * argument. The result is empty when Exec is missing or blank, or when the line does not parse.
 */
#include "shell/entry_command.h"

#include "core/glib_ptr.h"

namespace pellix::shell {

std::optional<std::vector<std::string>> command_of(GKeyFile* keys, const char* group, const DesktopFile& entry,
                                                   const std::vector<std::string>& uris) {
  GText exec(g_key_file_get_string(keys, group, "Exec", nullptr));
  if (!exec || !*exec.get()) return std::nullopt;
  auto quoted = [](const std::string& text) {
    GText q(g_shell_quote(text.c_str()));
    return std::string(q.get());
  };
  // A local file is handed as a path, as GIO hands it.
  auto as_file = [](const std::string& uri) {
    GText path(g_filename_from_uri(uri.c_str(), nullptr, nullptr));
    return path ? std::string(path.get()) : uri;
  };
  std::string line;
  for (const char* p = exec.get(); *p; ++p) {
    // A lone % at the end is kept as text; testing p[1] also stops the ++p below from landing on
    // the terminator.
    if (*p != '%' || !p[1]) {
      line += *p;
      continue;
    }
    char code = *++p;
    switch (code) {
    case '%': line += '%'; break;
    case 'f': if (!uris.empty()) line += quoted(as_file(uris[0])); break;
    case 'u': if (!uris.empty()) line += quoted(as_file(uris[0])); break;
    case 'F': for (const auto& uri : uris) line += quoted(as_file(uri)) + " "; break;
    case 'U': for (const auto& uri : uris) line += quoted(as_file(uri)) + " "; break;
    case 'c': {
      GText name(g_key_file_get_locale_string(keys, G_KEY_FILE_DESKTOP_GROUP, "Name", nullptr, nullptr));
      if (name) line += quoted(name.get());
      break;
    }
    case 'k': line += quoted(entry.path); break;
    default: break;  // %i and the deprecated codes: nothing
    }
  }
  int argc = 0;
  gchar** argv = nullptr;
  if (!g_shell_parse_argv(line.c_str(), &argc, &argv, nullptr)) return std::nullopt;
  GStrv owned(argv);
  std::vector<std::string> words(argv, argv + argc);
  if (g_key_file_get_boolean(keys, G_KEY_FILE_DESKTOP_GROUP, "Terminal", nullptr)) {
    GText terminal(g_find_program_in_path("x-terminal-emulator"));
    // An Exec of top becomes the terminal's path, -e, top; with no such terminal found, the words
    // stay unchanged.
    if (terminal) words.insert(words.begin(), {terminal.get(), "-e"});
  }
  return words;
}

} // namespace pellix::shell
