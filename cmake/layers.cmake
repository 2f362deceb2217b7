# brisken_layer(TARGET FOLDER folder USES folder... [EXCEPT "file>include"...])
#
# Declares that the library TARGET holds the sources of FOLDER and may include only FOLDER and
# the folders listed in USES. Before TARGET compiles, every .h and .cc of FOLDER (not its
# subfolders) is read, and an include of any other folder of the project fails the build with
# the file and the include named. EXCEPT lets named includes through while they are moved out.
function(brisken_layer target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "FOLDER" "USES;EXCEPT")
  file(GLOB sources CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR}
       ${PROJECT_SOURCE_DIR}/${arg_FOLDER}/*.h ${PROJECT_SOURCE_DIR}/${arg_FOLDER}/*.cc)
  set(script ${PROJECT_SOURCE_DIR}/cmake/check_layer.cmake)
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}.layer_checked)
  list(TRANSFORM sources PREPEND ${PROJECT_SOURCE_DIR}/ OUTPUT_VARIABLE source_paths)
  # Lists go to the script joined by commas: a semicolon would split the command line.
  string(REPLACE ";" "," files "${sources}")
  string(REPLACE ";" "," allowed "${arg_FOLDER};${arg_USES}")
  string(REPLACE ";" "," except "${arg_EXCEPT}")
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} "-DLAYER=${target}" "-DFILES=${files}" "-DALLOWED=${allowed}"
            "-DEXCEPT=${except}"
            "-DROOT=${PROJECT_SOURCE_DIR}" "-DSTAMP=${stamp}" -P ${script}
    DEPENDS ${source_paths} ${script}
    COMMENT "Checking the includes of ${target}"
    VERBATIM)
  add_custom_target(${target}_layer DEPENDS ${stamp})
  add_dependencies(${target} ${target}_layer)
endfunction()
