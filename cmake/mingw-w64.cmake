# Cross build for 64-bit Windows with Debian's mingw-w64 compiler (posix
# threads), against the libraries that scripts/windows-sdk.sh makes: Qt in
# <sdk>/qt, libjpeg-turbo, GoogleTest and Google Benchmark in <sdk>/prefix.
# The SDK folder is VENDROLA_WINDOWS_SDK (a cache variable or the environment);
# without it, the folder that the script's present recipe makes in the cache.
# The script builds those libraries with this same file, with
# VENDROLA_WINDOWS_SDK_BUILD on: the folder is then being made, not used.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(VENDROLA_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VENDROLA_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VENDROLA_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${VENDROLA_MINGW_TRIPLE}-windres)
# libjpeg-turbo's SIMD code.
set(CMAKE_ASM_NASM_COMPILER nasm)

if(VENDROLA_WINDOWS_SDK_BUILD)
  set(ENV{VENDROLA_WINDOWS_SDK_BUILD} 1)
elseif(DEFINED ENV{VENDROLA_WINDOWS_SDK_BUILD})
  set(VENDROLA_WINDOWS_SDK_BUILD ON)
endif()

# The environment's folder wins over one a build folder remembers, which an
# older recipe may have named.
if(DEFINED ENV{VENDROLA_WINDOWS_SDK} AND NOT "$ENV{VENDROLA_WINDOWS_SDK}" STREQUAL "")
  set(VENDROLA_WINDOWS_SDK "$ENV{VENDROLA_WINDOWS_SDK}")
endif()
if(NOT VENDROLA_WINDOWS_SDK)
  # The script names its folder by the two source versions and the hash of
  # its recipe: the script and this file.
  set(sdk_script "${CMAKE_CURRENT_LIST_DIR}/../scripts/windows-sdk.sh")
  file(STRINGS "${sdk_script}" qt_version REGEX "^qt_version=")
  file(STRINGS "${sdk_script}" jpeg_version REGEX "^jpeg_version=")
  string(REPLACE "qt_version=" "" qt_version "${qt_version}")
  string(REPLACE "jpeg_version=" "" jpeg_version "${jpeg_version}")
  file(READ "${sdk_script}" sdk_recipe)
  file(READ "${CMAKE_CURRENT_LIST_FILE}" sdk_toolchain)
  string(SHA256 sdk_hash "${sdk_recipe}${sdk_toolchain}")
  string(SUBSTRING "${sdk_hash}" 0 16 sdk_hash)
  if(DEFINED ENV{XDG_CACHE_HOME} AND NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
    set(sdk_cache "$ENV{XDG_CACHE_HOME}")
  else()
    set(sdk_cache "$ENV{HOME}/.cache")
  endif()
  set(VENDROLA_WINDOWS_SDK "${sdk_cache}/vendrola/windows-sdk/qt${qt_version}-jpeg${jpeg_version}-${sdk_hash}")
endif()
if(NOT VENDROLA_WINDOWS_SDK_BUILD AND NOT EXISTS "${VENDROLA_WINDOWS_SDK}/.complete")
  message(FATAL_ERROR "No Windows SDK in ${VENDROLA_WINDOWS_SDK}: run scripts/windows-sdk.sh first.")
endif()
# Kept for the try_compile projects, which read this file again.
set(VENDROLA_WINDOWS_SDK "${VENDROLA_WINDOWS_SDK}" CACHE PATH "Libraries cross-built for Windows" FORCE)
set(ENV{VENDROLA_WINDOWS_SDK} "${VENDROLA_WINDOWS_SDK}")

set(CMAKE_FIND_ROOT_PATH "/usr/${VENDROLA_MINGW_TRIPLE}" "${VENDROLA_WINDOWS_SDK}/qt"
    "${VENDROLA_WINDOWS_SDK}/prefix")
set(CMAKE_PREFIX_PATH "${VENDROLA_WINDOWS_SDK}/qt" "${VENDROLA_WINDOWS_SDK}/prefix")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The same sources give the same programs and libraries, byte for byte: the
# linker leaves out the time of the link.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-Wl,--no-insert-timestamp")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-Wl,--no-insert-timestamp")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-Wl,--no-insert-timestamp")

# moc, rcc and uic come from the build machine's own Qt of the same version.
set(QT_HOST_PATH /usr)
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake)

# ctest runs the Windows programs under wine.
if(NOT VENDROLA_WINDOWS_SDK_BUILD)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run.sh;--sdk;${VENDROLA_WINDOWS_SDK}")
endif()
