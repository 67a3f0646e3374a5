#pragma once
// The automation types com/ is written against: the system's own on Windows,
// our binding layer elsewhere. Nothing outside com/ includes this.
#ifdef _WIN32
#include <windows.h>
#include <oleauto.h>
#include <unknwn.h>
#else
#include "com/posix/Automation.h"
#endif
