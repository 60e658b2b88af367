#include "BcdNumber.h"
#include "FormatText.h"
#include "PackedTime.h"
