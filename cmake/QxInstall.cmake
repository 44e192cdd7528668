# Install rules: headers, the library with its SOVERSION, a CMake package
# (find_package(qxcommon CONFIG)) and a pkg-config file.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

install(TARGETS qxcommon EXPORT qxcommonTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/qxcommon/include/qxcommon
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} FILES_MATCHING PATTERN "*.h")
install(EXPORT qxcommonTargets NAMESPACE qxcommon::
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/qxcommon)

configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/qxcommonConfig.cmake.in
  ${PROJECT_BINARY_DIR}/qxcommonConfig.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/qxcommon)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/qxcommonConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/qxcommonConfig.cmake ${PROJECT_BINARY_DIR}/qxcommonConfigVersion.cmake
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/qxcommon)

configure_file(${PROJECT_SOURCE_DIR}/cmake/qxcommon.pc.in ${PROJECT_BINARY_DIR}/qxcommon.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/qxcommon.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

if(QX_BUILD_TOOLS)
  install(TARGETS qxtool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
