# SPDX-License-Identifier: LGPL-2.1-or-later
# The layers of the library, each a static library linked downward only:
#   plugin -> reader, writer -> movies -> image, sound -> file, codecs -> memory -> core
# A source names a header by its folder ("quicktime/movies/movies.h"). Each layer
# publishes an include root that holds only its own folder (a link into the
# source tree), so a layer finds exactly the headers of the layers it links:
# an include that climbs up, or reaches past what a layer links, finds no header.

# qtplugin_add_layer(NAME FOLDER): the static library NAME for the sources in FOLDER.
function(qtplugin_add_layer name folder)
  add_library(${name} STATIC)
  qtplugin_publish_headers(${name} ${folder})
endfunction()

# qtplugin_publish_headers(TARGET FOLDER): the include root of FOLDER, for
# TARGET and for what links it.
function(qtplugin_publish_headers target folder)
  string(REPLACE "/" "_" key ${folder})
  set(root ${PROJECT_BINARY_DIR}/include_roots/${key})
  get_filename_component(parent ${root}/${folder} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
  target_include_directories(${target} PUBLIC $<BUILD_INTERFACE:${root}>)
endfunction()
