#include "tables/template_expansion.h"

#include "tables/pickup_file.h"

namespace tombolix {

namespace {

// An entry number from 1 to |count|. The remainder keeps the sign of `value`, which is never
// negative, so a negative count works like its absolute value and no step can overflow, even for
// the extreme counts.
std::int32_t DrawIndex(int value, std::int32_t count) {
    return value % count + 1;
}

}  // namespace

std::string ExpandTemplate(std::string_view templateText, ProfileFile& pickupFile,
                           Generator& generator) {
    std::string text(templateText);
    std::size_t pos = text.find('[');
    while (pos != std::string::npos) {
        const std::size_t close = text.find(']', pos);
        if (close == std::string::npos) {
            break;
        }
        const std::string token = text.substr(pos, close - pos + 1);
        const std::string_view listName = std::string_view(token).substr(1, token.size() - 2);
        const std::int32_t count = ReadListSize(pickupFile, listName);
        std::string pick;
        if (count != 0) {
            pick = ReadListEntry(pickupFile, listName, DrawIndex(NextValue(generator), count));
        }
        text = ReplaceFirst(text, token, pick, pos);
        pos = text.find('[', pos + pick.size());
    }
    return text;
}

std::string ReplaceFirst(std::string_view text, std::string_view from, std::string_view to,
                         std::size_t start) {
    std::string result(text);
    const std::size_t at = result.find(from, start);
    if (at != std::string::npos) {
        result.replace(at, from.size(), to);
    }
    return result;
}

}  // namespace tombolix
