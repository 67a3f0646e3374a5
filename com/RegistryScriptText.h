#pragma once

// kPelmoraRsaRegistryScript: the text of com/PelmoraRsa.rgs, the class's
// registry entries, with %MODULE% for the library's path.
extern const char kPelmoraRsaRegistryScript[];
