# libjpeg-turbo (version-62 API), built statically for the current target from the
# Debian source that script/bootstrap unpacks into third_party/.
include(ExternalProject)

set(LIBJPEG_SOURCE_DIR ${PROJECT_SOURCE_DIR}/third_party/libjpeg-turbo)
if(NOT EXISTS ${LIBJPEG_SOURCE_DIR}/CMakeLists.txt)
  message(FATAL_ERROR "libjpeg-turbo source missing: run script/bootstrap")
endif()

set(LIBJPEG_PREFIX ${CMAKE_BINARY_DIR}/libjpeg)
set(LIBJPEG_LIBRARY ${LIBJPEG_PREFIX}/lib/libjpeg.a)

# libjpeg leaves a fatal error by longjmp (vcl/Jpeg.cpp). On 32-bit Windows
# that only restores registers, and C code whose errors leave that way needs no
# unwind tables. On 64-bit Windows the C runtime's longjmp unwinds every frame
# it leaves the Windows way (RtlUnwind, to the frame setjmp recorded), which
# reads each frame's unwind table: libjpeg's frames must have them there.
if(CMAKE_SYSTEM_PROCESSOR STREQUAL "AMD64")
  set(LIBJPEG_UNWIND_FLAGS "")
else()
  set(LIBJPEG_UNWIND_FLAGS "-fno-asynchronous-unwind-tables -fno-unwind-tables")
endif()

# Built from a copy, trimmed to what the program decodes; the unpacked source
# stays as Debian ships it.
ExternalProject_Add(libjpeg_build
  DOWNLOAD_COMMAND ${CMAKE_COMMAND} -E copy_directory ${LIBJPEG_SOURCE_DIR} <SOURCE_DIR>
  PATCH_COMMAND ${CMAKE_COMMAND} -P ${CMAKE_CURRENT_LIST_DIR}/libjpeg-decoder-only.cmake
  SOURCE_DIR ${CMAKE_BINARY_DIR}/libjpeg-src
  BINARY_DIR ${CMAKE_BINARY_DIR}/libjpeg-trimmed-build
  INSTALL_DIR ${LIBJPEG_PREFIX}
  CMAKE_ARGS
    -G ${CMAKE_GENERATOR}
    -DCMAKE_TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE}
    -DCMAKE_BUILD_TYPE=MinSizeRel
    # Small: unwind tables only where longjmp needs them (above); our picture
    # uses Huffman, not arithmetic, coding; no environment lookup (it pulls in
    # sscanf); msvcrt's own printf, not MinGW's large C99 one.
    "-DCMAKE_C_FLAGS=-ffunction-sections -fdata-sections ${LIBJPEG_UNWIND_FLAGS} -DNO_GETENV -D__USE_MINGW_ANSI_STDIO=0"
    -DWITH_ARITH_DEC=OFF
    -DWITH_ARITH_ENC=OFF
    -DCMAKE_INSTALL_PREFIX=<INSTALL_DIR>
    -DENABLE_SHARED=OFF
    -DENABLE_STATIC=ON
    -DWITH_TURBOJPEG=OFF
    -DWITH_SIMD=OFF
    -DWITH_JPEG7=OFF
    -DWITH_JPEG8=OFF
  BUILD_BYPRODUCTS ${LIBJPEG_LIBRARY}
  LOG_CONFIGURE ON LOG_BUILD ON LOG_INSTALL ON LOG_OUTPUT_ON_FAILURE ON
)

file(MAKE_DIRECTORY ${LIBJPEG_PREFIX}/include)
add_library(libjpeg STATIC IMPORTED GLOBAL)
set_target_properties(libjpeg PROPERTIES
  IMPORTED_LOCATION ${LIBJPEG_LIBRARY}
  INTERFACE_INCLUDE_DIRECTORIES ${LIBJPEG_PREFIX}/include)
add_dependencies(libjpeg libjpeg_build)
