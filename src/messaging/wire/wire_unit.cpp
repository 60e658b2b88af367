#include "ResultCodes.h"
