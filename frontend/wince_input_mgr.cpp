#include "frontend/wince_input_mgr.h"
