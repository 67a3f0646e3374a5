# Cross build for 32-bit Windows (tools/build-windows drives it).
set(CMAKE_SYSTEM_PROCESSOR i686)
set(PELMORA_WIN_TRIPLET i686-w64-mingw32)
set(PELMORA_WIDL_FLAGS -m32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
