# `cmake --build --preset default --target docs`: the API documentation from
# the public headers, in <build>/docs/html. Only when Doxygen is installed
# (Debian's doxygen); nothing else depends on it.
find_package(Doxygen QUIET)
if(NOT DOXYGEN_FOUND)
  message(STATUS "Doxygen not found: no docs target (apt-get install doxygen)")
  return()
endif()
set(QX_DOCS_OUTPUT ${PROJECT_BINARY_DIR}/docs)
configure_file(${PROJECT_SOURCE_DIR}/docs/Doxyfile.in ${PROJECT_BINARY_DIR}/Doxyfile @ONLY)
file(GLOB _qx_public_headers CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/qxcommon/include/qxcommon/*.h)
add_custom_command(OUTPUT ${QX_DOCS_OUTPUT}/html/index.html
  COMMAND ${CMAKE_COMMAND} -E make_directory ${QX_DOCS_OUTPUT}
  COMMAND Doxygen::doxygen ${PROJECT_BINARY_DIR}/Doxyfile
  DEPENDS ${PROJECT_BINARY_DIR}/Doxyfile ${_qx_public_headers} ${PROJECT_SOURCE_DIR}/README.md
  COMMENT "Generating the API documentation in ${QX_DOCS_OUTPUT}/html")
add_custom_target(docs DEPENDS ${QX_DOCS_OUTPUT}/html/index.html)
