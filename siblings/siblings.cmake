# The sibling packages tellurix.pymirror, tellurix.pycanvas, tellurix.pyheap and
# tellurix.pyframe: one native extension (tellurix/_siblings<EXT_SUFFIX>) per interpreter
# and the packages' Python files, installed beside psd in each interpreter's site tree.
# tellurix stays a namespace package: nothing here writes tellurix/__init__.py.
set(TLX_SIBLINGS_DIR "${CMAKE_CURRENT_LIST_DIR}")
set(TLX_SIBLING_SOURCES
  "${TLX_SIBLINGS_DIR}/src/engine_release.cpp"
  "${TLX_SIBLINGS_DIR}/src/handles.cpp"
  "${TLX_SIBLINGS_DIR}/src/module.cpp"
  "${TLX_SIBLINGS_DIR}/src/version.cpp")
file(GLOB_RECURSE TLX_SIBLING_PY_FILES RELATIVE "${TLX_SIBLINGS_DIR}/tellurix" CONFIGURE_DEPENDS
  "${TLX_SIBLINGS_DIR}/tellurix/*.py")

function(tlx_add_siblings tag include_dir ext_suffix site_dir)
  add_library(siblings_${tag} MODULE ${TLX_SIBLING_SOURCES})
  target_include_directories(siblings_${tag} SYSTEM PRIVATE "${include_dir}")
  tlx_python_include_layout(siblings_${tag})
  target_link_libraries(siblings_${tag} PRIVATE ${CMAKE_DL_LIBS})
  set_target_properties(siblings_${tag} PROPERTIES
    OUTPUT_NAME _siblings PREFIX "" SUFFIX "${ext_suffix}"
    LIBRARY_OUTPUT_DIRECTORY "${site_dir}/tellurix")

  # Copied at build time, so that every build refreshes an edited file.
  set(installed "")
  foreach(file IN LISTS TLX_SIBLING_PY_FILES)
    set(source "${TLX_SIBLINGS_DIR}/tellurix/${file}")
    set(target "${site_dir}/tellurix/${file}")
    add_custom_command(OUTPUT "${target}"
      COMMAND "${CMAKE_COMMAND}" -E copy "${source}" "${target}"
      DEPENDS "${source}" VERBATIM)
    list(APPEND installed "${target}")
  endforeach()
  add_custom_target(siblings_py_${tag} ALL DEPENDS ${installed})
endfunction()
