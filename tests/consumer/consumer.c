/* Links the installed library and answers a request from a pickup file it writes itself. */
#include <stdio.h>
#include <string.h>

#include "tombolix.h"

int main(void) {
    FILE* file = fopen("consumer.ini", "w");
    if (file == NULL) {
        return 2;
    }
    fputs("[CODE]\nhi=Hello from the [what].\n[what]\nMax=1\n1=package\n", file);
    fclose(file);

    char request[] = "host you consumer.ini hi";
    char reply[REPLY_CAPACITY] = "";
    Pickup(request, reply);
    puts(reply);
    return strcmp(reply, "NOTICE you Hello from the package.") == 0 ? 0 : 1;
}
