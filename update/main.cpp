// Entry point of the tobrevin update. Command-line arguments are ignored.
#include "update/update_run.h"

int main() { return tobrevin::run_update(); }
