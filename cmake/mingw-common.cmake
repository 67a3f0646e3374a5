# Shared by mingw-x64.cmake and mingw-x86.cmake, which name the target first.
set(CMAKE_SYSTEM_NAME Windows)

# The posix thread model gives the C++ library its threads, mutexes and
# once-flags; the winpthreads it needs is linked statically like the rest.
set(CMAKE_C_COMPILER ${PELMORA_WIN_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${PELMORA_WIN_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${PELMORA_WIN_TRIPLET}-windres)
set(CMAKE_AR ${PELMORA_WIN_TRIPLET}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${PELMORA_WIN_TRIPLET}-ranlib CACHE FILEPATH "")
set(PELMORA_WIDL ${PELMORA_WIN_TRIPLET}-widl)

set(CMAKE_FIND_ROOT_PATH /usr/${PELMORA_WIN_TRIPLET} ${PELMORA_WIN_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# No runtime DLLs beside ours: everything but the system libraries is static.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# The IDL compiler: Wine's IDL files (oaidl.idl) and its stdole2.tlb.
set(PELMORA_WIDL_INCLUDE /usr/include/wine/wine/windows)
