#include "pickup/template_expansion.h"

#include "pickup/pickup_file.h"

namespace tombolix {

// The remainder keeps the sign of `value`, which is never negative, so a negative count works
// like its absolute value and no step can overflow, even for the extreme counts.
std::int32_t DrawIndex(int value, std::int32_t count) {
    return value % count + 1;
}

std::int64_t ListLength(std::int32_t count) {
    return count < 0 ? -static_cast<std::int64_t>(count) : count;
}

std::int64_t HighestDraw(std::int32_t count) {
    const std::int64_t size = ListLength(count);
    return size <= GENERATOR_MAX ? size : DrawIndex(GENERATOR_MAX, count);
}

TemplateScan FindListTokens(std::string_view templateText) {
    TemplateScan found;
    std::size_t pos = templateText.find('[');
    while (pos != std::string_view::npos) {
        const std::size_t close = templateText.find(']', pos);
        if (close == std::string_view::npos) {
            found.unterminated = pos;
            break;
        }
        found.tokens.push_back(
            {pos, close - pos + 1, templateText.substr(pos + 1, close - pos - 1)});
        pos = templateText.find('[', close + 1);
    }
    return found;
}

template <typename PickupSource>
std::string ExpandTemplate(std::string_view templateText, PickupSource& source,
                           Generator& generator) {
    // Picks are never scanned, so the tokens are those of the template; each is replaced where
    // it now stands, after the picks before it.
    std::string text(templateText);
    std::size_t shift = 0;
    for (const ListToken& token : FindListTokens(templateText).tokens) {
        const std::int32_t count = ReadListSize(source, token.listName);
        std::string pick;
        if (count != 0) {
            pick = ReadListEntry(source, token.listName, DrawIndex(NextValue(generator), count));
        }
        text = ReplaceFirst(text, templateText.substr(token.position, token.length), pick,
                            token.position + shift);
        shift += pick.size() - token.length;
    }
    return text;
}

template std::string ExpandTemplate(std::string_view, ProfileFile&, Generator&);
template std::string ExpandTemplate(std::string_view, const PickupModel&, Generator&);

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
