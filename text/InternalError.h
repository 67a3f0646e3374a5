#pragma once

// fatalInternalError reports a broken invariant (an object used after its
// destruction, or memory that is not such an object) and stops the process at
// once. No input to the component can reach it.
[[noreturn]] void fatalInternalError(const char* what);
