/*
 * Prepares the process environment first, then answers run()'s exit code.
 */
#include "host/run.h"
#include "shell/process_environment.h"

int main(int argc, char** argv) {
  pellix::shell::prepare_process_environment();
  return pellix::run(argc, argv);
}
