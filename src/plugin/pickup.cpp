#include "tombolix.h"

#include "platform/clock.h"
#include "plugin/answer.h"

extern "C" TOMBOLIX_EXPORT void TOMBOLIX_CALL Pickup(char* request, char* reply) {
    if (request == nullptr || reply == nullptr) {
        return;
    }
    tombolix::AnswerRequest(request, reply, tombolix::MillisecondClock());
}
