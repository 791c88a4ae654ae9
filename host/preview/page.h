// index.html: the report as one page that needs nothing but its folder: no network, no
// script from elsewhere. Pictures open at full size through links to their own section.
#pragma once

#include <string>

#include "host/preview/report.h"

namespace inspect {

std::string pageOf(const Json& report, const std::string& title);

}  // namespace inspect
