# Install rules: headers, the library with its SOVERSION, a CMake package
# (find_package(qxcommon CONFIG)) and a pkg-config file. The components are
# the Debian packages of cmake/QxPackage.cmake: lib (the shared library), dev
# (headers, CMake and pkg-config files) and tools (qxtool, its man page and
# completion).
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

install(TARGETS qxcommon EXPORT qxcommonTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT lib NAMELINK_COMPONENT dev
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT lib)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/qxcommon/include/qxcommon
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT dev FILES_MATCHING PATTERN "*.h")
install(EXPORT qxcommonTargets NAMESPACE qxcommon::
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/qxcommon COMPONENT dev)

configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/qxcommonConfig.cmake.in
  ${PROJECT_BINARY_DIR}/qxcommonConfig.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/qxcommon)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/qxcommonConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/qxcommonConfig.cmake ${PROJECT_BINARY_DIR}/qxcommonConfigVersion.cmake
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/qxcommon COMPONENT dev)

# The .pc file finds its prefix from where it lies, however deep the library
# directory is (lib, or Debian's lib/x86_64-linux-gnu).
file(RELATIVE_PATH QX_PC_TO_PREFIX "/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/")
string(REGEX REPLACE "/$" "" QX_PC_TO_PREFIX "${QX_PC_TO_PREFIX}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/qxcommon.pc.in ${PROJECT_BINARY_DIR}/qxcommon.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/qxcommon.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT dev)

if(QX_BUILD_TOOLS)
  install(TARGETS qxtool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tools)
  install(FILES ${QXTOOL_COMPLETION} RENAME qxtool
          DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions COMPONENT tools)
  if(QXTOOL_MANPAGE)
    install(FILES ${QXTOOL_MANPAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tools)
  endif()
endif()
