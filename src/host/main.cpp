#include "host/run.h"
#include "shell/allocator_environment.h"

int main(int argc, char** argv) {
  pellix::shell::use_system_allocator_in_web_processes();
  return pellix::run(argc, argv);
}
