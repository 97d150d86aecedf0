# SPDX-License-Identifier: LGPL-2.1-or-later
# Compiles `#include "HEADER"` as a source of LAYER would be compiled, and
# fails the test unless the header is found exactly when EXPECTED says so.
function(check_include layer header expected include_dirs)
  string(MAKE_C_IDENTIFIER "${layer}_${header}" name)
  set(source ${WORK}/${name}.cpp)
  file(WRITE ${source} "#include \"${header}\"\n")
  compile_probe(${source} "${include_dirs}" result errors)
  # GCC: "HEADER: No such file or directory"; clang: "'HEADER' file not found".
  string(REGEX MATCH "${header}'?:? (No such file or directory|file not found)" not_found "${errors}")
  if(expected STREQUAL "found" AND NOT result EQUAL 0)
    message(SEND_ERROR "${layer} cannot include ${header}, which lies below it:\n${errors}")
  elseif(expected STREQUAL "missing" AND NOT not_found)
    message(SEND_ERROR "${layer} can include ${header}, which it must not see")
  else()
    message(STATUS "${layer}: ${header} ${expected}")
  endif()
endfunction()

function(compile_probe source include_dirs result_var errors_var)
  set(flags -std=c++17 -fsyntax-only)
  foreach(dir IN LISTS include_dirs)
    list(APPEND flags -I${dir})
  endforeach()
  execute_process(COMMAND ${COMPILER} ${flags} ${source} RESULT_VARIABLE result ERROR_VARIABLE errors)
  set(${result_var} ${result} PARENT_SCOPE)
  set(${errors_var} "${errors}" PARENT_SCOPE)
endfunction()

# The include lines of the sources under ROOT whose path climbs with "..", as
# "file: line". The compiler looks such a path up next to the including file
# (or next to an include root) before the layers' roots, so it reaches headers
# that the including layer does not link and the probes above cannot catch it.
function(climbing_includes root out_var)
  file(GLOB folders LIST_DIRECTORIES true RELATIVE ${root} ${root}/*)
  set(found "")
  foreach(folder IN LISTS folders)
    # Build trees (which may hold fetched sources) and hidden folders are not ours.
    if(NOT IS_DIRECTORY ${root}/${folder} OR folder MATCHES "^\\." OR EXISTS ${root}/${folder}/CMakeCache.txt)
      continue()
    endif()
    set(patterns "")
    foreach(extension c cc cpp cxx h hh hpp inc mm)
      list(APPEND patterns ${root}/${folder}/*.${extension})
    endforeach()
    file(GLOB_RECURSE sources RELATIVE ${root} ${patterns})
    foreach(source IN LISTS sources)
      file(STRINGS ${root}/${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]([^\">]*/)?\\.\\./")
      foreach(line IN LISTS lines)
        list(APPEND found "${source}: ${line}")
      endforeach()
    endforeach()
  endforeach()
  set(${out_var} "${found}" PARENT_SCOPE)
endfunction()

# A reader source with a climbing include compiles, and the check names it
# (and only the include lines that climb).
function(check_climbing_include_is_caught include_dirs)
  set(tree ${WORK}/climbing)
  file(REMOVE_RECURSE ${tree})
  file(MAKE_DIRECTORY ${tree}/reader)
  file(CREATE_LINK ${SOURCE}/quicktime ${tree}/quicktime SYMBOLIC)
  set(probe ${tree}/reader/probe.cpp)
  file(WRITE ${probe} "#include \"../quicktime/codecs/codec_threads.h\"\n")
  compile_probe(${probe} "${include_dirs}" result errors)
  if(NOT result EQUAL 0)
    message(SEND_ERROR "a climbing include from reader/ should compile, which is why it is searched for:\n${errors}")
  endif()
  file(REMOVE ${tree}/quicktime)
  file(APPEND ${probe}
       "  #  include <../reader/movie_reader.h>\n"
       "#include \"quicktime/../reader/movie_reader.h\"\n"
       "#include \"quicktime/codecs/codec_threads.h\"\n"
       "#include \"quicktime/codecs/..hidden.h\"\n"
       "// #include is not \"../here\"\n")
  climbing_includes(${tree} found)
  set(expected
      "reader/probe.cpp: #include \"../quicktime/codecs/codec_threads.h\""
      "reader/probe.cpp:   #  include <../reader/movie_reader.h>"
      "reader/probe.cpp: #include \"quicktime/../reader/movie_reader.h\"")
  if(NOT found STREQUAL expected)
    message(SEND_ERROR "the search for climbing includes found\n  ${found}\ninstead of\n  ${expected}")
  endif()
endfunction()

file(MAKE_DIRECTORY ${WORK})
include(${CASES})
climbing_includes(${SOURCE} climbing)
foreach(line IN LISTS climbing)
  message(SEND_ERROR "an include climbs out of its folder, past the layer rules; name the header from its layer's root: ${line}")
endforeach()
