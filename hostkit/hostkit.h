// Everything of the core library that plug-ins use.
#pragma once

#include "hostkit/app.h"
#include "hostkit/cmdstream.h"
#include "hostkit/dialogs.h"
#include "hostkit/editbox.h"
#include "hostkit/geometry.h"
#include "hostkit/module.h"
#include "hostkit/node.h"
#include "hostkit/socket.h"
#include "hostkit/stream.h"
#include "hostkit/string.h"
#include "hostkit/system.h"
#include "hostkit/window.h"
