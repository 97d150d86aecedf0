# SPDX-License-Identifier: LGPL-2.1-or-later
# The layers of the library, each a static library that links only layers below
# it; each links these directly (its target_link_libraries):
#   core
#   memory          -> core
#   file            -> core
#   codecs          -> memory, core
#   image, sound    -> file, codecs, memory, core
#   movies          -> image, sound, file, memory, core
#   reader, writer  -> movies, image, sound, memory, core
#   plugin          -> reader, writer
# So only image and sound see the codecs' headers, and only they and movies the file layer's.
# A source names a header by its folder ("quicktime/movies/movies.h"). Each layer
# publishes an include root that holds only its own folder (a link into the
# source tree), so a layer finds exactly the headers of the layers it links:
# an include that reaches past what a layer links finds no header. A path that
# climbs ("../") would be looked up next to the including file first and get
# past this, so the layer test fails on any.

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
