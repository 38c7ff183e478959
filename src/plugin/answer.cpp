#include "plugin/answer.h"

#include <cstring>

#include "platform/generator.h"
#include "plugin/reply.h"
#include "plugin/request.h"
#include "tables/pickup_file.h"
#include "tables/template_expansion.h"
#include "tombolix.h"

namespace tombolix {

namespace {

// How often a call answers while the file keeps being written in place under it; a file written
// faster than that gets no reply.
constexpr int ANSWER_ATTEMPTS = 4;

}  // namespace

bool AnswerFromFile(ProfileFile& pickupFile, std::string_view target, std::string_view codeKey,
                    std::uint32_t seed, char* reply) {
    Generator generator = SeedGenerator(seed);
    const std::string templateText = ReadTemplate(pickupFile, codeKey);
    if (templateText.empty()) {
        return false;
    }
    FormatReply(reply, target, ExpandTemplate(templateText, pickupFile, generator));
    return true;
}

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
            AnswerFromFile(*pickupFile, parsed->target, parsed->codeKey, seed, answer);
        if (!ProfileFileChanged(*pickupFile)) {
            if (answered) {
                std::memcpy(reply, answer, std::strlen(answer) + 1);
            }
            return;
        }
    }
}

}  // namespace tombolix
