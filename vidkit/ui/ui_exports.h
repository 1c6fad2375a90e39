// The status window, dialog frame and question exports are declared in the public header.
#pragma once

#include "vidkit/vidkit.h"
