#pragma once
#include <string>

#include "com/ComTypes.h"

// guidToRegistryForm: the GUID as the registry writes it, upper-case
// hexadecimal in braces ("{D7C85FF1-9BF8-4563-8E1E-CAFCD1ECECD0}").
std::string guidToRegistryForm(REFGUID guid);

// guidFromText reads that form (braces required, either case of digits);
// false, with |out| unchanged, for anything else.
bool guidFromText(const char* text, GUID& out);
