# SPDX-License-Identifier: LGPL-2.1-or-later
# CPack: the zip for Windows hosts from the cross build. The Debian packages
# are made with dpkg-deb by cmake/package/debian/make-packages.sh.
set(CPACK_PACKAGE_NAME qtplugin)
set(CPACK_PACKAGE_VENDOR "qtplugin developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Read and write QuickTime movies through 32 plain C functions")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
  set(CPACK_SYSTEM_NAME win32)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(CPACK_SYSTEM_NAME win64)
  endif()
endif()
include(CPack)
