# What the Windows build takes from this Linux machine besides the cross compiler: the header-only
# libraries of the Debian packages, GoogleTest built from its sources, and widl for type libraries.

set(BRISKEN_HOST_BUILD_DIR "" CACHE PATH
    "The Linux build tree whose reference server the Windows tests post to")

# pkg-config answers from the Windows libraries only. The toolchain file says so too, but a first
# configure loses what it set: CMake gives the environment back after each compiler check.
set(ENV{PKG_CONFIG_LIBDIR} ${BRISKEN_WINDOWS_DEPS}/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")

# Header-only packages are reached through links to their own folders, never through /usr/include
# (which holds the Linux C library's headers).
set(_host_headers ${CMAKE_BINARY_DIR}/host-headers)
file(MAKE_DIRECTORY ${_host_headers})
foreach(dir nlohmann boost)
  if(NOT EXISTS ${_host_headers}/${dir})
    file(CREATE_LINK /usr/include/${dir} ${_host_headers}/${dir} SYMBOLIC)
  endif()
endforeach()
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED GLOBAL)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
  INTERFACE_SYSTEM_INCLUDE_DIRECTORIES ${_host_headers}
  INTERFACE_INCLUDE_DIRECTORIES ${_host_headers})
add_library(Boost::headers INTERFACE IMPORTED GLOBAL)
set_target_properties(Boost::headers PROPERTIES
  INTERFACE_SYSTEM_INCLUDE_DIRECTORIES ${_host_headers}
  INTERFACE_INCLUDE_DIRECTORIES ${_host_headers}
  INTERFACE_LINK_LIBRARIES "ws2_32;mswsock")

# The programs and Pellam.dll land in one folder, the way they are shipped.
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)

# widl: MinGW-w64 in Debian ships no IDL files; Wine's development package has them, and its
# type libraries (stdole2.tlb) are what an importlib() finds.
find_program(WIDL NAMES x86_64-w64-mingw32-widl REQUIRED)
set(BRISKEN_WINE_IDL_DIR /usr/include/wine/wine/windows)
set(BRISKEN_WINE_TLB_DIR /usr/lib/x86_64-linux-gnu/wine/x86_64-windows)

# brisken_widl(NAME IDL): compiles IDL into NAME.h, its identifiers and NAME.tlb in the current
# binary folder, and makes NAME a static library of the identifiers whose users find the header.
# A resource script embeds the type library with: 1 TYPELIB "NAME.tlb".
function(brisken_widl name idl)
  set(out ${CMAKE_CURRENT_BINARY_DIR})
  add_custom_command(
    OUTPUT ${out}/${name}.h ${out}/${name}_i.c ${out}/${name}.tlb
    COMMAND ${WIDL} -m64 --win64 -I${BRISKEN_WINE_IDL_DIR} -L${BRISKEN_WINE_TLB_DIR}
            -h -H ${out}/${name}.h -u -U ${out}/${name}_i.c -t -T ${out}/${name}.tlb
            ${CMAKE_CURRENT_SOURCE_DIR}/${idl}
    DEPENDS ${idl}
    COMMENT "widl ${idl}")
  add_library(${name} STATIC ${out}/${name}_i.c ${out}/${name}.h ${out}/${name}.tlb)
  target_include_directories(${name} PUBLIC ${out})
endfunction()

# Tests run under Wine (label "windows"), all in one throw-away prefix with one wineserver, made by
# the fixture "wine" (tests/windows) for the run and removed after it.
set(BRISKEN_WINEPREFIX ${CMAKE_BINARY_DIR}/wine-prefix)
set(BRISKEN_WINE_RUN ${CMAKE_SOURCE_DIR}/tests/windows/wine_run.sh)
# Put before a command, runs it beside a fresh reference server of the Linux build: "@SERVER@" in
# its arguments is the server's name (see tests/windows/with_dataup.sh).
set(BRISKEN_WITH_DATAUP ${CMAKE_SOURCE_DIR}/tests/windows/with_dataup.sh
    ${BRISKEN_HOST_BUILD_DIR}/server/dataup-server --)

# brisken_windows_test(NAME [FIXTURES fixture...] COMMAND...): a test in the run's prefix. A command
# that names a Windows program target runs it under Wine by itself (the toolchain's emulator).
function(brisken_windows_test name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "FIXTURES;COMMAND")
  add_test(NAME ${name} COMMAND ${arg_COMMAND})
  set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED "wine;${arg_FIXTURES}" LABELS windows
    ENVIRONMENT "WINEPREFIX=${BRISKEN_WINEPREFIX}")
endfunction()

# brisken_windows_gtest(NAME SOURCES... [LIBRARIES lib...] [FIXTURES fixture...]): a GoogleTest
# program built for Windows and run under Wine as one test.
function(brisken_windows_gtest name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "LIBRARIES;FIXTURES")
  add_executable(${name} ${arg_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${arg_LIBRARIES} GTest::gtest_main)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  brisken_windows_test(${name} FIXTURES ${arg_FIXTURES} COMMAND ${name})
endfunction()

# GoogleTest from the sources the Debian package ships, built with this toolchain.
if(BRISKEN_TESTS)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  # It names its targets GTest::gtest and GTest::gtest_main, as the Linux package's do.
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
endif()
