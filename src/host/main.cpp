#include "host/run.h"

int main() { return pellix::run(); }
