#include "platform/tablelib/tablelib.h"
