#pragma once

namespace pellix {

// Builds the application and runs it; answers the process's exit code.
// Fatal start-up errors are printed on standard error.
int run(int argc, char** argv);

} // namespace pellix
