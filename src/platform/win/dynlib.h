// Loading a shared library by name at run time and resolving its functions.
#pragma once

using HMODULE = void*;
using FARPROC = void*;

// Loads the library by file name through the dynamic linker's search (LD_LIBRARY_PATH, the cache, the system
// folders); 0 when it cannot be found or loaded.
HMODULE LoadLibraryA(const char* name);
// The address of a function the library exports; nullptr when the module is 0 or the name is not exported.
FARPROC GetProcAddress(HMODULE module, const char* name);
// Drops one reference to the library; true on success. A module of 0 is refused.
bool FreeLibrary(HMODULE module);
