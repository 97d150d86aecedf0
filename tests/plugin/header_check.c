/* The public header compiles on its own as C99. */
#include "qtplugin.h"

int qtpluginHeaderCheck(void) { return QTPLUGIN_FOURCC('y', '4', '2', '0') == 0x79343230u ? 0 : 1; }
