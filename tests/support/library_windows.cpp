#include <windows.h>

#include "support/library.h"

namespace tombolix::testing {

PickupFunction LoadPickup() {
    // The test program lives next to the DLL, where LoadLibrary looks first.
    static const HMODULE module = LoadLibraryA(TOMBOLIX_LIBRARY_NAME);
    if (module == nullptr) {
        return nullptr;
    }
    return reinterpret_cast<PickupFunction>(
        reinterpret_cast<void (*)()>(GetProcAddress(module, "Pickup")));
}

}  // namespace tombolix::testing
