#include "../ResultCodes.h"
