// What the library asks of the process it runs in.
#pragma once

#include <string>

namespace tweaklink::detail {

// The program's file name without its folder (and without ".exe"); "game" when unknown.
std::string programName();

}  // namespace tweaklink::detail
