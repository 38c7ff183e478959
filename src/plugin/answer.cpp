#include "plugin/answer.h"

#include "platform/generator.h"
#include "plugin/reply.h"
#include "plugin/request.h"
#include "tables/pickup_file.h"
#include "tables/template_expansion.h"

namespace tombolix {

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
    if (pickupFile) {
        AnswerFromFile(*pickupFile, parsed->target, parsed->codeKey, seed, reply);
    }
}

}  // namespace tombolix
