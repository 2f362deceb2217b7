# Cross-compiling for 64-bit Windows with MinGW-w64's posix-threads compiler (std::thread and
# std::mutex need it). Everything links statically: no MinGW runtime DLL goes beside the programs.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(BRISKEN_MINGW_TRIPLE x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${BRISKEN_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${BRISKEN_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${BRISKEN_MINGW_TRIPLE}-windres)
set(CMAKE_AR ${BRISKEN_MINGW_TRIPLE}-gcc-ar-posix)
set(CMAKE_RANLIB ${BRISKEN_MINGW_TRIPLE}-gcc-ranlib-posix)

# The libraries built for Windows (libjpeg-turbo, lcms2) live in one prefix; the host's own
# headers and libraries are never taken by mistake.
set(CMAKE_FIND_ROOT_PATH /usr/${BRISKEN_MINGW_TRIPLE} ${BRISKEN_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

# Test programs run under Wine, through the harness that keeps one prefix for the run.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../tests/windows/wine_run.sh)

# pkg-config answers from the Windows libraries only.
set(ENV{PKG_CONFIG_LIBDIR} ${BRISKEN_WINDOWS_DEPS}/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
