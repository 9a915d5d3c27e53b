# Finds every CPython this build serves and builds the extension once for each, into
# build/py<version>/site/tellurix/. The list of builds goes to build/pythons.txt for
# the test driver.
include(${PROJECT_SOURCE_DIR}/siblings/siblings.cmake)
set(TLX_PYTHONS "" CACHE STRING "Interpreters to build for (default: every pyenv 3.x and /usr/bin/python3)")
if(NOT TLX_PYTHONS)
  file(GLOB TLX_PYTHONS /root/.pyenv/versions/3.*/bin/python)
  list(SORT TLX_PYTHONS COMPARE NATURAL)
  if(EXISTS /usr/bin/python3)
    list(APPEND TLX_PYTHONS /usr/bin/python3)
  endif()
endif()

# Every source of the module, runtime and interop folders is built into the module;
# the host start (host/) is in tlx_host, built once.
file(GLOB TLX_MODULE_SOURCES CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/interop/*.cpp
  ${PROJECT_SOURCE_DIR}/module/*.cpp
  ${PROJECT_SOURCE_DIR}/runtime/*.cpp
  ${PROJECT_SOURCE_DIR}/runtime/*/*.cpp)
# The tests' hooks (module/test_hooks*.cpp) are built in only on request: the module
# users import has none.
option(TLX_TEST_HOOKS "Build the test hooks into the module (the tests need them)" OFF)
if(NOT TLX_TEST_HOOKS)
  list(FILTER TLX_MODULE_SOURCES EXCLUDE REGEX "/module/test_hooks[^/]*\\.cpp$")
endif()

set(manifest "")
set(seen_versions "")
foreach(python IN LISTS TLX_PYTHONS)
  execute_process(
    COMMAND "${python}" -c "import sys, sysconfig; print(';'.join(['%d.%d.%d' % sys.version_info[:3], sysconfig.get_paths()['include'], sysconfig.get_config_var('EXT_SUFFIX') or '.so']))"
    OUTPUT_VARIABLE info OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(STATUS "skipped: ${python} does not run")
    continue()
  endif()
  list(GET info 0 version)
  list(GET info 1 include_dir)
  list(GET info 2 ext_suffix)
  if(NOT EXISTS "${include_dir}/Python.h")
    message(STATUS "skipped: ${python} (${version}) has no C headers")
    continue()
  endif()
  if(version IN_LIST seen_versions)
    message(STATUS "skipped: ${python} (${version}) duplicates an interpreter already built for")
    continue()
  endif()
  list(APPEND seen_versions ${version})
  string(REPLACE "." "_" tag "${version}")
  set(site_dir "${CMAKE_BINARY_DIR}/py${version}/site")
  add_library(psd_${tag} MODULE ${TLX_MODULE_SOURCES})
  target_include_directories(psd_${tag} SYSTEM PRIVATE "${include_dir}")
  target_link_libraries(psd_${tag} PRIVATE tlx_host tlx_tables)
  if(TLX_TEST_HOOKS)
    target_compile_definitions(psd_${tag} PRIVATE TLX_TEST_HOOKS=1)
  endif()
  set_target_properties(psd_${tag} PROPERTIES
    OUTPUT_NAME psd PREFIX "" SUFFIX "${ext_suffix}"
    LIBRARY_OUTPUT_DIRECTORY "${site_dir}/tellurix")
  tlx_add_siblings(${tag} "${include_dir}" "${ext_suffix}" "${site_dir}")
  string(APPEND manifest "${version}\t${python}\t${site_dir}\n")
  message(STATUS "building for Python ${version}: ${python}")
endforeach()
file(WRITE "${CMAKE_BINARY_DIR}/pythons.txt" "${manifest}")
