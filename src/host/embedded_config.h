// The embedded configuration: product information, the two windows and
// where the page files and the icon live inside the program.
#pragma once

#include "core/product.h"
#include "shell/app_config.h"

namespace pellix {

shell::AppConfig embedded_config();

} // namespace pellix
