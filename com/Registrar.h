#pragma once
#include <vector>

#include "com/RegistryKeys.h"
#include "com/RegistryScript.h"

// registerScript writes what |roots| describe into |keys|; unregisterScript
// removes it (see RegistryScript.h for the meaning of the flags). Both may
// throw std::bad_alloc.
void registerScript(const std::vector<RegistryScriptRoot>& roots, RegistryKeys& keys);
void unregisterScript(const std::vector<RegistryScriptRoot>& roots, RegistryKeys& keys);
