# The resource files, read back by tests/test_resources.py: the compound
# document through olefile (Debian: python3-olefile), an implementation
# independent of our writer. One ctest test per group of checks.
set(KORVEL_RESOURCE_PYTHON "" CACHE FILEPATH "Python 3 interpreter that has olefile")
if(NOT KORVEL_RESOURCE_PYTHON)
  find_program(_kv_python3 NAMES python3)
  foreach(_kv_py IN ITEMS ${_kv_python3} /usr/bin/python3)
    if(_kv_py)
      execute_process(COMMAND ${_kv_py} -c "import olefile"
                      RESULT_VARIABLE _kv_rc OUTPUT_QUIET ERROR_QUIET)
      if(_kv_rc EQUAL 0)
        set(KORVEL_RESOURCE_PYTHON ${_kv_py} CACHE FILEPATH "Python 3 interpreter that has olefile" FORCE)
        break()
      endif()
    endif()
  endforeach()
endif()
# Without olefile the tests still run, and fail saying what is missing.
set(_kv_python ${KORVEL_RESOURCE_PYTHON})
if(NOT _kv_python)
  set(_kv_python python3)
endif()

# Where src/boundary/resources/resources.cmake generates them.
set(_kv_resource_dir ${CMAKE_BINARY_DIR}/resources)
set(_kv_resource_sources ${PROJECT_SOURCE_DIR}/src/boundary/resources)
set(_kv_resource_test ${_kv_python} ${CMAKE_CURRENT_SOURCE_DIR}/test_resources.py
    --resources ${_kv_resource_dir} --sources ${_kv_resource_sources})
foreach(_kv_group IN ITEMS ResourceIndex Stylesheets ResourceScript BlockDocument BlockDocumentStreams)
  add_test(NAME resources.${_kv_group} COMMAND ${_kv_resource_test} ${_kv_group})
endforeach()
# The writer's own corner cases run the generator directly, so only where it
# runs natively.
if(NOT CMAKE_CROSSCOMPILING)
  add_test(NAME resources.CompoundWriter
           COMMAND ${_kv_resource_test} --mkresources $<TARGET_FILE:mkresources> CompoundWriter)
endif()

# A Windows build: the resources linked into Korvel.dll.
if(WIN32 AND CMAKE_CROSSCOMPILING)
  add_test(NAME resources.dll
           COMMAND bash ${PROJECT_SOURCE_DIR}/tools/check-resources.sh $<TARGET_FILE:Korvel> ${_kv_resource_dir})
  set_tests_properties(resources.dll PROPERTIES ENVIRONMENT "PYTHON=${_kv_python}")
endif()
