// What the service asks of the editor's windows (core/ageviews.h), defined in this room.
#pragma once

#include "tweakdock/age/core/ageviews.h"
