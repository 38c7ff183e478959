#include "plugin/answer.h"

#include <cstring>

#include "pickup/pickup_answer.h"
#include "platform/profile_file.h"
#include "plugin/pickup_path.h"
#include "plugin/request.h"
#include "tombolix.h"

namespace tombolix {

namespace {

// How often a call answers while the file keeps being written in place under it; a file written
// faster than that gets no reply.
constexpr int ANSWER_ATTEMPTS = 4;

}  // namespace

void AnswerRequest(char* request, char* reply, std::uint32_t seed) {
    const std::optional<PickupRequest> parsed = ParseRequest(request);
    if (!parsed) {
        return;
    }
    // One open file serves every lookup of the call, so the reply comes from one version of it.
    const ProfileFileHandle pickupFile = OpenPickupFile(parsed->fileName);
    if (!pickupFile) {
        return;
    }
    // A write in place during the call may have mixed two versions into the answer, so the call
    // answers again from the new one. A file that changes under every attempt gets no reply
    // rather than a mix.
    char answer[REPLY_CAPACITY];
    for (int attempt = 1; attempt <= ANSWER_ATTEMPTS; ++attempt) {
        if (attempt == ANSWER_ATTEMPTS) {
            HoldProfileFile(*pickupFile);
        }
        const bool answered =
            AnswerFrom(*pickupFile, parsed->target, parsed->codeKey, seed, answer);
        if (!ProfileFileChanged(*pickupFile)) {
            if (answered) {
                std::memcpy(reply, answer, std::strlen(answer) + 1);
            }
            return;
        }
    }
}

}  // namespace tombolix
