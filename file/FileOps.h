#pragma once
#include <cstdint>

#include "platform/FileSystem.h"

class LogBase;
class XString;

// File operations by XString name. A name goes to the narrow (ANSI) system
// call when the ANSI code page holds it exactly or the system is version 4,
// else to the wide call; foreign path separators become the system's first.
// A null log means nothing is logged.

using platform::FileHandle;
using platform::kInvalidFileHandle;

// createFileRetry opens name, retrying a sharing violation (50 ms apart, at
// most 3 more times). On failure: kInvalidFileHandle, the system error code
// in *error, and with a log "Failed to open file (2)" (narrow) or "(3)"
// (wide) with the name and "osErrorInfo".
FileHandle createFileRetry(const XString& name, uint32_t access, uint32_t sharing,
                           uint32_t creation, uint32_t attributes, uint32_t* error, LogBase* log);
// fileOpenForRead opens an existing file for reading, shared for reading and
// writing. Failure (kInvalidFileHandle) adds "CurrentDir" and "LoggedOnUser".
FileHandle fileOpenForRead(const XString& name, LogBase* log);
// fileCreateForWrite creates or truncates a file for writing, not shared; a
// read-only file is made writable and tried once more. Failure
// (kInvalidFileHandle) adds "CurrentDir", "LoggedOnUser" and "Filename".
FileHandle fileCreateForWrite(const XString& name, LogBase* log);
// fileGetAttributes: false for an empty name (logged) or with the system
// error code in *error.
bool fileGetAttributes(const XString& name, uint32_t* attributes, uint32_t* error, LogBase* log);
bool fileSetAttributes(const XString& name, uint32_t attributes);
// fileGetSize64: the file's size, or -1 (logged "Failed to get file size (64)").
int64_t fileGetSize64(FileHandle h, LogBase* log);
// fileClose closes h unless it is kInvalidFileHandle.
void fileClose(FileHandle h);
// currentDirectory replaces out with the process's current directory.
void currentDirectory(XString& out);
