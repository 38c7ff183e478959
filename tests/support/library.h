#pragma once

#include "tombolix.h"

namespace tombolix::testing {

using PickupFunction = void(TOMBOLIX_CALL*)(char* request, char* reply);

// Pickup from the built shared library, loaded at run time as a host loads it; nullptr when the
// library or the export cannot be found.
PickupFunction LoadPickup();

}  // namespace tombolix::testing
