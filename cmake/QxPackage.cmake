# Debian packages, `cpack -G DEB` in a build directory:
#   libqxcommon      the shared library
#   libqxcommon-dev  headers, the CMake package and the pkg-config file
#   qxcommon-tools   qxtool, its man page and bash completion
# versioned like DllGetVersion (4.2.2406). The components come from the
# install rules of QxInstall.cmake.
if(NOT QX_INSTALL)
  return()
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME qxcommon)
set(CPACK_PACKAGE_VENDOR "qxcommon")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "qxcommon maintainers <qxcommon@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "C++ foundation library for server programs, services and tools")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES OFF)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL lib dev tools)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)

# The runtime dependencies are the C and C++ runtimes the library is built
# against (glibc, libstdc++) and PAM, which logon checks passwords with.
set(CPACK_DEBIAN_LIB_PACKAGE_NAME libqxcommon)
set(CPACK_DEBIAN_LIB_PACKAGE_DEPENDS "libc6 (>= 2.34), libstdc++6 (>= 12), libgcc-s1, libpam0g")
set(CPACK_COMPONENT_LIB_DESCRIPTION "C++ foundation library for server programs, services and tools
 Strings and a printf engine, character sets, containers, paths and shared
 files, a settings-file cache, traces, threads and a thread pool, a
 persistent scheduler, GIF/BMP/ICO images, codecs and in-process tunnels.")

set(CPACK_DEBIAN_DEV_PACKAGE_NAME libqxcommon-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "libqxcommon (= ${PROJECT_VERSION})")
set(CPACK_COMPONENT_DEV_DESCRIPTION "qxcommon development files
 The public headers, the CMake package (find_package(qxcommon CONFIG)) and
 the pkg-config file of qxcommon.")

set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME qxcommon-tools)
set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_TOOLS_PACKAGE_DEPENDS "libqxcommon (= ${PROJECT_VERSION})")
set(CPACK_COMPONENT_TOOLS_DESCRIPTION "qxtool, the qxcommon library from a shell
 Settings files, images, codecs, credentials, process locks and a demo of
 the library, with a man page and bash completion.")

include(CPack)
