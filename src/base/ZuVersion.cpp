// The product's name and version.
#include "base/ZuVersion.h"
