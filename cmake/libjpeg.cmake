# libjpeg-turbo (version-62 API), built statically for the current target from the
# Debian source that script/bootstrap unpacks into third_party/.
include(ExternalProject)

set(LIBJPEG_SOURCE_DIR ${PROJECT_SOURCE_DIR}/third_party/libjpeg-turbo)
if(NOT EXISTS ${LIBJPEG_SOURCE_DIR}/CMakeLists.txt)
  message(FATAL_ERROR "libjpeg-turbo source missing: run script/bootstrap")
endif()

set(LIBJPEG_PREFIX ${CMAKE_BINARY_DIR}/libjpeg)
set(LIBJPEG_LIBRARY ${LIBJPEG_PREFIX}/lib/libjpeg.a)

ExternalProject_Add(libjpeg_build
  SOURCE_DIR ${LIBJPEG_SOURCE_DIR}
  BINARY_DIR ${CMAKE_BINARY_DIR}/libjpeg-build
  INSTALL_DIR ${LIBJPEG_PREFIX}
  CMAKE_ARGS
    -G ${CMAKE_GENERATOR}
    -DCMAKE_TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE}
    -DCMAKE_BUILD_TYPE=Release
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
