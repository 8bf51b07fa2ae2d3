// The product's name and version.
#include "base/util/ZuVersion.h"
