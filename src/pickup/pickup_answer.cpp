#include "pickup/pickup_answer.h"

#include <string>

#include "pickup/generator.h"
#include "pickup/pickup_file.h"
#include "pickup/reply.h"
#include "pickup/template_expansion.h"

namespace tombolix {

template <typename PickupSource>
bool AnswerFrom(PickupSource& source, std::string_view target, std::string_view codeKey,
                std::uint32_t seed, char* reply) {
    Generator generator = SeedGenerator(seed);
    const std::string templateText = ReadTemplate(source, codeKey);
    if (templateText.empty()) {
        return false;
    }
    FormatReply(reply, target, ExpandTemplate(templateText, source, generator));
    return true;
}

template bool AnswerFrom(ProfileFile&, std::string_view, std::string_view, std::uint32_t, char*);
template bool AnswerFrom(const PickupModel&, std::string_view, std::string_view, std::uint32_t,
                         char*);

}  // namespace tombolix
