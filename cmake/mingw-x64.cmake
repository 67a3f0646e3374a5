# Cross build for 64-bit Windows (tools/build-windows drives it).
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(PELMORA_WIN_TRIPLET x86_64-w64-mingw32)
set(PELMORA_WIDL_FLAGS -m64 -L /usr/lib/x86_64-linux-gnu/wine/x86_64-windows)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
