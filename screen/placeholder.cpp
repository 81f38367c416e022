#include "screen/keyboard.h"
#include "screen/utilities.h"
#include "screen/video.h"
