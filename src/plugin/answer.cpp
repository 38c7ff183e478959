#include "plugin/answer.h"

#include "platform/generator.h"
#include "plugin/reply.h"
#include "plugin/request.h"
#include "tables/pickup_file.h"
#include "tables/template_expansion.h"

namespace tombolix {

void AnswerRequest(char* request, char* reply, std::uint32_t seed) {
    Generator generator = SeedGenerator(seed);
    const std::optional<PickupRequest> parsed = ParseRequest(request);
    if (!parsed) {
        return;
    }
    // One open file serves every lookup of the call, so the reply comes from one version of it.
    const ProfileFileHandle pickupFile = OpenPickupFile(parsed->fileName);
    if (!pickupFile) {
        return;
    }
    const std::string templateText = ReadTemplate(*pickupFile, parsed->codeKey);
    if (templateText.empty()) {
        return;
    }
    FormatReply(reply, parsed->target, ExpandTemplate(templateText, *pickupFile, generator));
}

}  // namespace tombolix
