// One running window per user: the hand-over of each platform behind one name.
#pragma once

#ifdef _WIN32
#include "platform/win/single_instance.h"
#else
#include "platform/linux/single_instance.h"
#endif
