# The library's resources. mkresources writes the resource files into the
# build tree from the data in this directory (on every platform, so that the
# tests read the very bytes a Windows build embeds); a Windows build links
# them into Korvel.dll through korvel.rc.
#
# When cross-compiling, mkresources runs through CMAKE_CROSSCOMPILING_EMULATOR;
# without one, set KORVEL_MKRESOURCES to a generator built for the build host.
set(KORVEL_RESOURCE_SOURCE_DIR ${CMAKE_CURRENT_LIST_DIR})
set(KORVEL_RESOURCE_DIR ${CMAKE_BINARY_DIR}/resources)
set(KORVEL_RESOURCE_FILES
  ${KORVEL_RESOURCE_DIR}/index.xml
  ${KORVEL_RESOURCE_DIR}/korvel.tarvo
  ${KORVEL_RESOURCE_DIR}/stylesheets.xml)
file(MAKE_DIRECTORY ${KORVEL_RESOURCE_DIR})

add_executable(mkresources
  ${KORVEL_RESOURCE_SOURCE_DIR}/mkresources.cpp
  ${KORVEL_RESOURCE_SOURCE_DIR}/compound_file.cpp)

set(KORVEL_MKRESOURCES "" CACHE FILEPATH "mkresources built for the build host (cross builds without an emulator)")
if(KORVEL_MKRESOURCES)
  set(_kv_mkresources ${KORVEL_MKRESOURCES})
else()
  set(_kv_mkresources mkresources)
endif()

# icons.txt holds the whole icon table; mkresources composes the scripts.
set(_kv_resource_inputs
  ${KORVEL_RESOURCE_SOURCE_DIR}/index.xml
  ${KORVEL_RESOURCE_SOURCE_DIR}/stylesheets.xml
  ${KORVEL_RESOURCE_SOURCE_DIR}/portdef.xml
  ${KORVEL_RESOURCE_SOURCE_DIR}/template.txt
  ${KORVEL_RESOURCE_SOURCE_DIR}/icons.txt)

add_custom_command(OUTPUT ${KORVEL_RESOURCE_FILES}
  COMMAND ${_kv_mkresources} ${KORVEL_RESOURCE_SOURCE_DIR} ${KORVEL_RESOURCE_DIR}
  DEPENDS mkresources ${_kv_resource_inputs}
  COMMENT "Generating the library's resource files"
  VERBATIM)
add_custom_target(korvel_resources ALL DEPENDS ${KORVEL_RESOURCE_FILES})

if(WIN32)
  enable_language(RC)
  target_sources(Korvel PRIVATE ${KORVEL_RESOURCE_SOURCE_DIR}/korvel.rc)
  set_source_files_properties(${KORVEL_RESOURCE_SOURCE_DIR}/korvel.rc PROPERTIES
    INCLUDE_DIRECTORIES ${KORVEL_RESOURCE_DIR}
    OBJECT_DEPENDS "${KORVEL_RESOURCE_FILES}")
  add_dependencies(Korvel korvel_resources)
endif()
