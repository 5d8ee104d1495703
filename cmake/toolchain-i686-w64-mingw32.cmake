# The shipped 32-bit program. This CPU cannot run 32-bit code, so its programs run
# under Wine's 32-bit loader emulated by qemu-i386 (script/wine32-setup).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)
set(TOOLCHAIN_PREFIX i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
