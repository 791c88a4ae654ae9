// Windows keeps its message crackers (GET_X_LPARAM and the like) in windowsx.h; this layer
// defines them in windows.h, so code written for both includes this too.
#pragma once

#include <windows.h>
