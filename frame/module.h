#pragma once

#include <windows.h>

// This plug-in's loaded-library handle; its icons are found through it.
extern HINSTANCE moduleInstance;
