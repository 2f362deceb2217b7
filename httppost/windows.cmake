# Pellam.dll: AsyncCtl as an in-process COM server over WinInet, with its type library embedded.
# The request record, reply buffer, server-name checks and registration table are the Linux
# library's own sources.
add_library(pellam SHARED
  com_async_ctl.cc
  com_module.cc
  http_post_wininet.cc
  module_counts.cc
  post_record.cc
  registration.cc
  reply_buffer.cc
  server_name.cc
  step_timeout.cc
  pellam.def
  pellam.rc
)
# pellam_lib: the type library's interfaces and identifiers, also for the programs that create
# AsyncCtl.
brisken_widl(pellam_lib pellam_lib.idl)
set_target_properties(pellam PROPERTIES OUTPUT_NAME Pellam PREFIX "")
# The resource compiler finds the type library in the binary folder.
set_source_files_properties(pellam.rc PROPERTIES
  OBJECT_DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/pellam_lib.tlb
  INCLUDE_DIRECTORIES ${CMAKE_CURRENT_BINARY_DIR})
target_link_libraries(pellam PRIVATE pellam_lib wininet oleaut32 ole32 uuid advapi32)

# pellam_com_client: AsyncCtl created through COM for the programs, with pellam.h's interface.
add_library(pellam_com_client STATIC com_client.cc)
target_link_libraries(pellam_com_client PUBLIC pellam_lib ole32 oleaut32 uuid)
