#include "tombolix.h"

#include "platform/clock.h"
#include "plugin/answer.h"

extern "C" TOMBOLIX_EXPORT void TOMBOLIX_CALL Pickup(char* request, char* reply) {
    if (request == nullptr || reply == nullptr) {
        return;
    }
    // The host may be written in C: no exception may cross into it. The only ones possible are
    // failed allocations, which all come before the reply is written, so it stays untouched.
    try {
        tombolix::AnswerRequest(request, reply, tombolix::MillisecondClock());
    } catch (...) {
    }
}
