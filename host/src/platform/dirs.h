// The application's per-user folders, by each platform's own rules.
#pragma once

#ifdef _WIN32
#include "platform/win/dirs.h"
#else
#include "platform/linux/dirs.h"
#endif
