// The entry of TOBREVIN.COM: the update run over the DOS port.
#include "platform/port.h"
#include "update/update_run.h"

extern "C" int tobrevin_run() { return tobrevin::run_update(tobrevin::system_port()); }
