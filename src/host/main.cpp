#include "host/run.h"

int main(int argc, char** argv) { return pellix::run(argc, argv); }
