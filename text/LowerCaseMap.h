#pragma once
#include <cstdint>

class HashTableI;

// lowerCaseUnit returns the lower-case form of one UTF-16 unit: A-Z become
// a-z, a unit with a simple lower-case mapping (Unicode 4.1 letters) becomes
// its mapping, every other unit (0 included) is returned unchanged.
uint16_t lowerCaseUnit(uint16_t unit);

// lowerCaseMap: the process-wide table of simple upper-to-lower pairs, built
// on first use (safe when threads race to it) and kept until the process ends.
const HashTableI& lowerCaseMap();
