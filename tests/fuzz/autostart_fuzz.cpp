// Any content of our autostart entry and of a system entry of the same
// name: reading it never crashes, and turning start at login on or off is
// what a read sees next, whatever was there before.
#include <glib.h>
#include <glib/gstdio.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "services/autostart.h"

using namespace pellix;

namespace {

// Outlives every static, for the clean-up at exit.
char root_path[4096];

struct Folders {
  std::string root, home, system;
};

// The folder goes when the run ends; what is in it has fixed names.
void remove_folders() {
  const std::string root = root_path;
  for (const char* sub : {"/home/autostart", "/system/autostart"}) {
    std::string dir = root + sub;
    if (GDir* d = g_dir_open(dir.c_str(), 0, nullptr)) {
      while (const char* name = g_dir_read_name(d)) g_unlink((dir + "/" + name).c_str());
      g_dir_close(d);
    }
    g_rmdir(dir.c_str());
  }
  g_rmdir((root + "/home").c_str());
  g_rmdir((root + "/system").c_str());
  g_rmdir(root.c_str());
}

const Folders& folders() {
  static const Folders made = [] {
    char* root = g_dir_make_tmp("pellix-autostart-fuzz-XXXXXX", nullptr);
    if (!root) std::abort();
    Folders f{root, std::string(root) + "/home", std::string(root) + "/system"};
    g_strlcpy(root_path, root, sizeof root_path);
    g_free(root);
    std::atexit(remove_folders);
    g_mkdir_with_parents((f.home + "/autostart").c_str(), 0700);
    g_mkdir_with_parents((f.system + "/autostart").c_str(), 0700);
    return f;
  }();
  return made;
}

void put(const std::string& path, std::string_view content, bool present) {
  g_unlink(path.c_str());
  if (present && !g_file_set_contents(path.c_str(), content.data(), static_cast<gssize>(content.size()), nullptr))
    std::abort();
}

} // namespace

// The input is "<user entry>\0<system entry>"; without a NUL there is no
// system entry.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  auto nul = input.find('\0');
  std::string_view user = input.substr(0, nul);
  std::string_view system = nul == std::string_view::npos ? std::string_view() : input.substr(nul + 1);

  const Folders& f = folders();
  AutostartFiles files(f.home, {f.system}, "/usr/bin/pellix-toolbar");
  std::string name = files.user_file().substr(files.user_file().rfind('/'));
  put(files.user_file(), user, true);
  put(f.system + "/autostart" + name, system, nul != std::string_view::npos);

  (void)files.enabled();
  for (bool on : {true, false, true}) {
    if (!files.set_enabled(on)) std::abort();
    auto seen = files.enabled();
    if (!seen || *seen != on) std::abort();
  }
  return 0;
}
