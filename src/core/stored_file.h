// Files the program writes (the bar's position, the shortcut's combination,
// the autostart entry): replaced whole, one way for every layer. Reading
// them is core/regular_file.h's.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/regular_file.h"
#include "core/result.h"

namespace pellix {

// Writes `content` to a fresh file beside `path` and renames it over it,
// creating the folder if needed: a reader, or the next start after a kill,
// sees the old content or the new one, never an empty or partial file.
Status replace_file(const std::string& path, std::string_view content);

// Removes from `folder` the temporary files of replace_file whose writer
// no longer runs (killed in the middle of a write); those of a live process
// may still become the file. Answers how many were removed.
int remove_stale_temporaries(const std::string& folder);

} // namespace pellix
