# SPDX-License-Identifier: LGPL-2.1-or-later
# The cross build's way to the host's header-only packages (nlohmann-json,
# CLI11). Find-root mode hides the host's headers and package files from the
# cross compiler, and the host's include folder cannot be added as it stands,
# because its C library headers would come before the target's. So each
# package's own folder of headers is linked into the build tree, and a package
# file in CMake's redirect folder makes find_package(<package>) define the
# package's usual target over it.
set(QTPLUGIN_HOST_HEADERS ${CMAKE_BINARY_DIR}/host-headers)

# qtplugin_host_header_package(PACKAGE TARGET HEADER): HEADER is a header of the
# package below its include folder, such as nlohmann/json.hpp.
function(qtplugin_host_header_package package target header)
  find_path(QTPLUGIN_HOST_${package}_INCLUDE_DIR ${header} NO_CMAKE_FIND_ROOT_PATH REQUIRED)
  string(REGEX REPLACE "/.*" "" folder ${header})
  file(MAKE_DIRECTORY ${QTPLUGIN_HOST_HEADERS})
  file(CREATE_LINK ${QTPLUGIN_HOST_${package}_INCLUDE_DIR}/${folder} ${QTPLUGIN_HOST_HEADERS}/${folder} SYMBOLIC)
  file(WRITE ${CMAKE_FIND_PACKAGE_REDIRECTS_DIR}/${package}Config.cmake "\
if(NOT TARGET ${target})
  add_library(${target} INTERFACE IMPORTED)
  set_target_properties(${target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${QTPLUGIN_HOST_HEADERS})
endif()
")
endfunction()

qtplugin_host_header_package(nlohmann_json nlohmann_json::nlohmann_json nlohmann/json.hpp)
qtplugin_host_header_package(CLI11 CLI11::CLI11 CLI/CLI.hpp)
