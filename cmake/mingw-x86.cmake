# Cross build for 32-bit Windows (tools/build-windows drives it).
set(CMAKE_SYSTEM_PROCESSOR i686)
set(PELMORA_WIN_TRIPLET i686-w64-mingw32)
set(PELMORA_WIDL_FLAGS -m32 -L /usr/lib/i386-linux-gnu/wine/i386-windows)
# The 32-bit exports are named without decoration through the .def file.
set(PELMORA_DLL_LINK_FLAGS -Wl,--enable-stdcall-fixup)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
