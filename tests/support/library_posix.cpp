#include <dlfcn.h>

#include "support/library.h"

namespace tombolix::testing {

PickupFunction LoadPickup() {
    static void* const handle = dlopen(TOMBOLIX_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        return nullptr;
    }
    return reinterpret_cast<PickupFunction>(dlsym(handle, "Pickup"));
}

}  // namespace tombolix::testing
