// A header as a lower layer must not write it, for the test of the layer check: read, never built.
#pragma once

#include <vector>

#include "core/automation/io.h"
#include "core/config/settings.h"
#include "platform/env.h"
