/*
 * A minimal host: loads the Tombolix library at run time, as a plug-in host does, joins its
 * arguments into one request line, calls Pickup and prints the reply.
 *
 *     pickup_host LIBRARY WORD1 TARGET FILE CODE [WORDS...]
 *
 * Exit status: 0 with a reply, 1 without one, 2 when the library cannot be used.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "tombolix.h"

typedef void(TOMBOLIX_CALL* PickupFunction)(char* request, char* reply);

#if defined(_WIN32)
#include <windows.h>

static PickupFunction LoadPickup(const char* library) {
    HMODULE module = LoadLibraryA(library);
    return module ? (PickupFunction)(void (*)(void))GetProcAddress(module, "Pickup") : NULL;
}
#else
#include <dlfcn.h>

static PickupFunction LoadPickup(const char* library) {
    void* handle = dlopen(library, RTLD_NOW | RTLD_LOCAL);
    PickupFunction pickup = NULL;
    if (handle != NULL) {
        /* The object pointer from dlsym is a function pointer on every POSIX system. */
        *(void**)&pickup = dlsym(handle, "Pickup");
    }
    return pickup;
}
#endif

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: %s LIBRARY WORD1 TARGET FILE CODE [WORDS...]\n", argv[0]);
        return 2;
    }
    PickupFunction pickup = LoadPickup(argv[1]);
    if (pickup == NULL) {
        fprintf(stderr, "%s: cannot load Pickup from %s\n", argv[0], argv[1]);
        return 2;
    }

    size_t length = 1;
    for (int i = 2; i < argc; ++i) {
        length += strlen(argv[i]) + 1;
    }
    char* request = calloc(length, 1);
    if (request == NULL) {
        return 2;
    }
    for (int i = 2; i < argc; ++i) {
        if (i > 2) {
            strcat(request, " ");
        }
        strcat(request, argv[i]);
    }

    char reply[REPLY_CAPACITY] = "";
    pickup(request, reply);
    free(request);
    if (reply[0] == '\0') {
        puts("(no reply)");
        return 1;
    }
    puts(reply);
    return 0;
}
