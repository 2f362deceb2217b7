# Fails when a source of one layer includes a folder the layer may not use. Run by the build
# (cmake/layers.cmake) with:
#   LAYER    the library's name, for the message
#   FILES    the sources and headers to read
#   ALLOWED  the folders their includes may name ("core/config", "core", "platform")
#   EXCEPT   "file>include" pairs that are let through for now
#   ROOT     the source root; FILES are read below it and named relative to it
#   STAMP    written when every include is allowed
cmake_policy(VERSION 3.25)

# The lists come joined by commas. Only includes of the project's own folders are judged; system
# and library headers pass.
foreach(list_name FILES ALLOWED EXCEPT)
  string(REPLACE "," ";" ${list_name} "${${list_name}}")
endforeach()
set(own_roots bench bridge cli core desktop httppost platform server tests)
set(faults "")
set(excepted_seen "")
foreach(file IN LISTS FILES)
  file(STRINGS "${ROOT}/${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "#[ \t]*include[ \t]*[\"<]([^\">]+)[\">]")
      continue()
    endif()
    set(included "${CMAKE_MATCH_1}")
    string(REGEX MATCH "^[^/]+" first "${included}")
    if(NOT first IN_LIST own_roots OR NOT included MATCHES "/")
      continue()
    endif()
    get_filename_component(folder "${included}" DIRECTORY)
    if(folder IN_LIST ALLOWED)
      continue()
    endif()
    if("${file}>${included}" IN_LIST EXCEPT)
      list(APPEND excepted_seen "${file}>${included}")
      continue()
    endif()
    list(APPEND faults "  ${file} includes \"${included}\"")
  endforeach()
endforeach()

foreach(pair IN LISTS EXCEPT)
  if(NOT pair IN_LIST excepted_seen)
    message(WARNING "${LAYER}: the exception ${pair} no longer occurs; remove it from the list")
  endif()
endforeach()

if(faults)
  list(JOIN faults "\n" fault_lines)
  list(JOIN ALLOWED ", " allowed_text)
  message(FATAL_ERROR "${LAYER} may include only ${allowed_text}:\n${fault_lines}\n"
                      "Move what both need down a layer, or pass it in from above.")
endif()
file(WRITE "${STAMP}" "")
