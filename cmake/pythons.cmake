# Finds every CPython this build serves and builds the extension once for each, into
# build/py<version>/site/tellurix/. The list of builds goes to build/pythons.txt for
# the test driver. Debug interpreters (Py_DEBUG, ABI flag "d") are built for apart,
# into build/py<version>d/site/, and listed in build/pythons-debug.txt: only the
# reference pass (tests/refcount.py) runs on them.
include(${PROJECT_SOURCE_DIR}/siblings/siblings.cmake)
set(TLX_PYTHONS "" CACHE STRING "Interpreters to build for (default: every pyenv 3.x and /usr/bin/python3)")
if(NOT TLX_PYTHONS)
  file(GLOB TLX_PYTHONS /root/.pyenv/versions/3.*/bin/python)
  list(SORT TLX_PYTHONS COMPARE NATURAL)
  if(EXISTS /usr/bin/python3)
    list(APPEND TLX_PYTHONS /usr/bin/python3)
  endif()
endif()
set(TLX_DEBUG_PYTHONS "" CACHE STRING "Debug interpreters to build for (default: /usr/bin/python3.*-dbg; NONE for none)")
if(NOT TLX_DEBUG_PYTHONS)
  file(GLOB TLX_DEBUG_PYTHONS /usr/bin/python3.*-dbg)
  list(SORT TLX_DEBUG_PYTHONS COMPARE NATURAL)
elseif(TLX_DEBUG_PYTHONS STREQUAL "NONE")
  set(TLX_DEBUG_PYTHONS "")
endif()

# Every source of the module, runtime, frame, interop and container folders is built into the module;
# the host start (host/) is in tlx_host, built once.
file(GLOB TLX_MODULE_SOURCES CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/containers/*/*.cpp
  ${PROJECT_SOURCE_DIR}/frame/*.cpp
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

# GCC resolves symbolic links in the paths of system headers by default; a debug
# interpreter's header folder links to the release headers, and resolved, their
# "pyconfig.h" would be the release one (no Py_DEBUG, so no reference counting of the
# debug interpreter's kind).
function(tlx_python_include_layout target)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -fno-canonical-system-headers)
  endif()
endfunction()

# Builds the module and the siblings for one interpreter and appends its manifest line
# to manifest_var; skips an interpreter that does not run, has no headers, is no debug
# build where one is wanted, or whose build (version and kind) is there already.
function(tlx_add_python python want_debug manifest_var)
  execute_process(
    COMMAND "${python}" -c "import sys, sysconfig; print(';'.join(['%d.%d.%d' % sys.version_info[:3], sysconfig.get_paths()['include'], sysconfig.get_config_var('EXT_SUFFIX') or '.so', 'd' if hasattr(sys, 'gettotalrefcount') else '']))"
    OUTPUT_VARIABLE info OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(STATUS "skipped: ${python} does not run")
    return()
  endif()
  list(GET info 0 version)
  list(GET info 1 include_dir)
  list(GET info 2 ext_suffix)
  list(LENGTH info fields)
  set(debug "")
  if(fields GREATER 3)
    list(GET info 3 debug)
  endif()
  if(want_debug AND NOT debug)
    message(STATUS "skipped: ${python} (${version}) is not a debug interpreter")
    return()
  endif()
  if(NOT EXISTS "${include_dir}/Python.h")
    message(STATUS "skipped: ${python} (${version}) has no C headers")
    return()
  endif()
  get_property(seen GLOBAL PROPERTY TLX_SEEN_BUILDS)
  if("${version}${debug}" IN_LIST seen)
    message(STATUS "skipped: ${python} (${version}) duplicates an interpreter already built for")
    return()
  endif()
  set_property(GLOBAL APPEND PROPERTY TLX_SEEN_BUILDS "${version}${debug}")
  string(REPLACE "." "_" tag "${version}${debug}")
  set(site_dir "${CMAKE_BINARY_DIR}/py${version}${debug}/site")
  # The number readers read ints as the interpreter lays them out: built per module.
  add_library(psd_${tag} MODULE ${TLX_MODULE_SOURCES} "${TLX_GENERATED_DIR}/number_readers.cpp")
  target_include_directories(psd_${tag} SYSTEM PRIVATE "${include_dir}")
  tlx_python_include_layout(psd_${tag})
  target_link_libraries(psd_${tag} PRIVATE tlx_host tlx_tables)
  if(TLX_TEST_HOOKS)
    target_compile_definitions(psd_${tag} PRIVATE TLX_TEST_HOOKS=1)
  endif()
  set_target_properties(psd_${tag} PROPERTIES
    OUTPUT_NAME psd PREFIX "" SUFFIX "${ext_suffix}"
    LIBRARY_OUTPUT_DIRECTORY "${site_dir}/tellurix")
  tlx_add_siblings(${tag} "${include_dir}" "${ext_suffix}" "${site_dir}")
  set(${manifest_var} "${${manifest_var}}${version}\t${python}\t${site_dir}\n" PARENT_SCOPE)
  if(debug)
    message(STATUS "building for debug Python ${version}: ${python}")
  else()
    message(STATUS "building for Python ${version}: ${python}")
  endif()
endfunction()

set(manifest "")
foreach(python IN LISTS TLX_PYTHONS)
  tlx_add_python("${python}" FALSE manifest)
endforeach()
file(WRITE "${CMAKE_BINARY_DIR}/pythons.txt" "${manifest}")
set(debug_manifest "")
foreach(python IN LISTS TLX_DEBUG_PYTHONS)
  tlx_add_python("${python}" TRUE debug_manifest)
endforeach()
file(WRITE "${CMAKE_BINARY_DIR}/pythons-debug.txt" "${debug_manifest}")
