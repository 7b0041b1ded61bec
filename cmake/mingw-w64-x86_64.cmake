# Cross-compiling for 64-bit Windows with Debian's mingw-w64 (the POSIX-threads flavour, which
# has std::thread). Used by tools/windows/build.sh, which also names the prefix of the
# cross-built SDL2 and GoogleTest (TANGLEBURR_WINDOWS_PREFIX) and the Wine that runs the tests.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TANGLEBURR_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TANGLEBURR_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TANGLEBURR_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${TANGLEBURR_MINGW_TRIPLET}-windres)
set(CMAKE_AR ${TANGLEBURR_MINGW_TRIPLET}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${TANGLEBURR_MINGW_TRIPLET}-ranlib CACHE FILEPATH "")

# The mingw sysroot (zlib's headers and libraries are there) and the private prefix of what is
# cross-built for it; programs (compilers, wine) are found on the build machine.
set(TANGLEBURR_WINDOWS_PREFIX "" CACHE PATH "Where the cross-built SDL2 and GoogleTest are")
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${TANGLEBURR_MINGW_TRIPLET})
if(TANGLEBURR_WINDOWS_PREFIX)
  list(APPEND CMAKE_FIND_ROOT_PATH ${TANGLEBURR_WINDOWS_PREFIX})
  list(APPEND CMAKE_PREFIX_PATH ${TANGLEBURR_WINDOWS_PREFIX})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# The toolchain file is read again by try_compile: pass the prefix on.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TANGLEBURR_WINDOWS_PREFIX)

# One file that needs nothing but Windows' own DLLs: the C and C++ runtimes and winpthreads
# linked in.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_EXE_LINKER_FLAGS_RELEASE_INIT "-s")

# zlib from libz-mingw-w64-dev, static (its import library would need zlib1.dll); pkg-config
# through Debian's wrapper, which looks in the mingw sysroot and never at the build machine's.
set(ZLIB_USE_STATIC_LIBS ON)
set(PKG_CONFIG_EXECUTABLE ${TANGLEBURR_MINGW_TRIPLET}-pkg-config CACHE FILEPATH "")
