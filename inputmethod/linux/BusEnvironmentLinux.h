#pragma once

#include <optional>
#include <string>

#include "inputmethod/linux/InputMethodRules.h"

namespace inputmethod {

// This process's environment as the bus rules look at it. With the IBus files, also the machine
// id, a file reader and a liveness check for the daemon named in IBus's address file.
BusEnvironment ProcessEnvironment(bool withIBusFiles);

// The machine's D-Bus id, as libdbus reads it; empty when neither file has one.
std::string MachineId();

}  // namespace inputmethod
