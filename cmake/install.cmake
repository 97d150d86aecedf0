# SPDX-License-Identifier: LGPL-2.1-or-later
# What `cmake --install` puts in place: the plug-in with its SONAME, the
# public header, qtplug and its manual page, a pkg-config file and a CMake
# package, the README and the licence. The static layer libraries stay inside
# the build. Each file belongs to the component of the Debian package that
# ships it (cmake/package/debian): runtime (libqtplugin0), development
# (libqtplugin-dev), tool (qtplug); documentation goes with a plain install
# and the Windows zip.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(QTPLUGIN_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/qtplugin)

install(TARGETS qtplugin EXPORT qtpluginTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT development
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES include/qtplugin.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development)
install(TARGETS qtplug RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tool)
if(NOT WIN32)
  install(FILES ${PROJECT_BINARY_DIR}/qtplug.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tool)
endif()
install(FILES README.md COPYING DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT documentation)

install(EXPORT qtpluginTargets NAMESPACE qtplugin:: DESTINATION ${QTPLUGIN_CMAKE_DIR} COMPONENT development)
configure_package_config_file(cmake/package/qtpluginConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/qtpluginConfig.cmake
                              INSTALL_DESTINATION ${QTPLUGIN_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/qtpluginConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/qtpluginConfig.cmake ${PROJECT_BINARY_DIR}/qtpluginConfigVersion.cmake
        DESTINATION ${QTPLUGIN_CMAKE_DIR} COMPONENT development)

if(NOT WIN32)
  # Relative to the file itself, so that the package can be installed under any prefix.
  file(RELATIVE_PATH QTPLUGIN_PC_TO_PREFIX /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
  string(REGEX REPLACE "/$" "" QTPLUGIN_PC_TO_PREFIX "${QTPLUGIN_PC_TO_PREFIX}")
  configure_file(cmake/package/qtplugin.pc.in ${PROJECT_BINARY_DIR}/qtplugin.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/qtplugin.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT development)
endif()

if(NOT WIN32)
  set_target_properties(qtplugin PROPERTIES VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})
  # The installed qtplug finds the installed library from where it lies, whatever the prefix.
  file(RELATIVE_PATH QTPLUG_TO_LIBDIR /${CMAKE_INSTALL_BINDIR} /${CMAKE_INSTALL_LIBDIR})
  target_compile_definitions(pluginloader PRIVATE
    QTPLUGIN_INSTALLED_LIBRARY="${QTPLUG_TO_LIBDIR}/$<TARGET_SONAME_FILE_NAME:qtplugin>"
    QTPLUGIN_LIBRARY_SONAME="$<TARGET_SONAME_FILE_NAME:qtplugin>")
endif()

if(WIN32)
  # The Windows package links everything statically, so it carries the
  # licence texts of what is linked in: FFmpeg's (with its configuration, from
  # cmake/windows/build-ffmpeg.sh), libjpeg-turbo's (BSD-style and IJG, from
  # cmake/windows/build-libjpeg-turbo.sh) and the Debian copyright files of zlib, the
  # mingw-w64 runtime, GCC's runtime libraries and the header-only CLI11 and
  # nlohmann-json that qtplug is built with.
  install(DIRECTORY ${QTPLUGIN_FFMPEG_PREFIX}/share/licenses/ffmpeg DESTINATION licenses COMPONENT documentation)
  install(DIRECTORY ${QTPLUGIN_TURBOJPEG_PREFIX}/share/licenses/libjpeg-turbo DESTINATION licenses
          COMPONENT documentation)
  string(REPLACE "_" "-" _qtplugin_arch ${QTPLUGIN_MINGW_ARCH})
  foreach(package libz-mingw-w64 mingw-w64-common gcc-mingw-w64-base libcli11-dev nlohmann-json3-dev)
    execute_process(COMMAND dpkg-query -L ${package} OUTPUT_VARIABLE files RESULT_VARIABLE failed ERROR_QUIET)
    string(REGEX MATCH "[^\n]*/share/doc/${package}/copyright" copyright "${files}")
    if(failed OR NOT copyright)
      message(FATAL_ERROR "the Debian package ${package} and its copyright file are needed for the Windows package")
    endif()
    install(FILES ${copyright} DESTINATION licenses/${package} COMPONENT documentation)
  endforeach()
  install(FILES cmake/package/RELINKING.txt DESTINATION . COMPONENT documentation)
endif()
