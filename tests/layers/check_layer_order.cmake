# SPDX-License-Identifier: LGPL-2.1-or-later
# Compiles `#include "HEADER"` as a source of LAYER would be compiled, and
# fails the test unless the header is found exactly when EXPECTED says so.
function(check_include layer header expected include_dirs)
  string(MAKE_C_IDENTIFIER "${layer}_${header}" name)
  set(source ${WORK}/${name}.cpp)
  file(WRITE ${source} "#include \"${header}\"\n")
  set(flags -std=c++17 -fsyntax-only)
  foreach(dir IN LISTS include_dirs)
    list(APPEND flags -I${dir})
  endforeach()
  execute_process(COMMAND ${COMPILER} ${flags} ${source} RESULT_VARIABLE result ERROR_VARIABLE errors)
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

file(MAKE_DIRECTORY ${WORK})
include(${CASES})
