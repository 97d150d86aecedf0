# SPDX-License-Identifier: LGPL-2.1-or-later
# The cross build's test programs run under wine, the toolchain's emulator, in
# one wine prefix per build tree. wine_up starts a persistent wineserver and
# wine's helper processes with their output on /dev/null: started by the first
# test instead, they would hold that test's output pipe open and ctest would
# wait for them.
find_program(QTPLUGIN_WINESERVER wineserver REQUIRED)
# C.UTF-8: wine takes its ANSI code page (1252) and the encoding of the Unix
# file names and command lines from the locale.
set(QTPLUGIN_WINE_ENVIRONMENT WINEDEBUG=-all WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix LC_ALL=C.UTF-8)

add_test(NAME wine_up
         COMMAND sh -c "{ \"$0\" -p; \"$1\" cmd /c exit; } </dev/null >/dev/null 2>&1"
                 ${QTPLUGIN_WINESERVER} ${CMAKE_CROSSCOMPILING_EMULATOR})
# Ending the server is clean-up, not a check: a server that has already gone
# (wine ends it on its own at times) leaves nothing to end.
add_test(NAME wine_down COMMAND sh -c "\"$0\" -k 2>/dev/null; exit 0" ${QTPLUGIN_WINESERVER})
set_tests_properties(wine_up PROPERTIES FIXTURES_SETUP wine ENVIRONMENT "${QTPLUGIN_WINE_ENVIRONMENT}")
set_tests_properties(wine_down PROPERTIES FIXTURES_CLEANUP wine ENVIRONMENT "${QTPLUGIN_WINE_ENVIRONMENT}")

# qtplugin_run_under_wine(TEST...): for every test that starts a Windows program.
function(qtplugin_run_under_wine)
  set_property(TEST ${ARGN} APPEND PROPERTY ENVIRONMENT ${QTPLUGIN_WINE_ENVIRONMENT})
  set_property(TEST ${ARGN} APPEND PROPERTY FIXTURES_REQUIRED wine)
endfunction()
