// The public header compiles on its own as C++17.
#include "qtplugin.h"

static_assert(QTPLUGIN_FOURCC('y', '4', '2', '0') == 0x79343230u, "FourCC order");
