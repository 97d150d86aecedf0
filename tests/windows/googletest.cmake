# SPDX-License-Identifier: LGPL-2.1-or-later
# GoogleTest for the cross build, compiled from the host's source package
# (libgtest-dev installs it beside the Linux libraries, which are of no use here).
find_path(QTPLUGIN_GOOGLETEST_SOURCE_DIR googletest/CMakeLists.txt PATH_SUFFIXES src/googletest
          NO_CMAKE_FIND_ROOT_PATH REQUIRED)
set(INSTALL_GTEST OFF CACHE BOOL "")
# It defines the GTest:: targets that find_package(GTest) would.
add_subdirectory(${QTPLUGIN_GOOGLETEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
