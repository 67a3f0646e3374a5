#pragma once
#include <string>

// The per-user registry store off Windows: one file holding a RegistryTree
// in its text form. Its path is $PELMORA_REGISTRY when that is set and not
// empty, else $XDG_DATA_HOME/pelmora/registry (an absolute XDG_DATA_HOME
// only), else $HOME/.local/share/pelmora/registry. A missing file is an
// empty registry. Changes (withRegistry, com/RegistryKeys.h) hold an
// exclusive lock on "<path>.lock" while they read and write, and write a
// temporary file beside the store that replaces it by rename, so readers
// see the old or the new store, never a part.

// registryStorePath: the store's path; empty when no home can be found.
std::string registryStorePath();
