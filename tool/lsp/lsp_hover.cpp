#include <algorithm>
#include <cstdio>
#include <string_view>
#include <unordered_set>

#include "draw_odds.h"
#include "lsp_features.h"
#include "lsp_params.h"
#include "lsp_places.h"
#include "pickup/generator.h"
#include "pickup/pickup_file.h"
#include "pickup/template_expansion.h"
#include "pickup_check.h"
#include "profile/profile_reader.h"
#include "sample_replies.h"
#include "tombolix.h"

namespace tombolix {

namespace {

using json = nlohmann::json;

// How many entries, names of keys never drawn and sample replies a hover shows.
constexpr std::size_t HOVER_ENTRIES = 3;
constexpr std::size_t HOVER_NAMES = 10;
constexpr std::uint32_t HOVER_SAMPLES = 3;

std::string MaxReading(const Key& max) {
    const std::string_view text = ProfileValueInBuffer(KeyValue(max), PROFILE_INTEGER_CAPACITY);
    const std::optional<std::int32_t> number = ProfileIntOfValue(KeyValue(max));
    if (!number) {
        return "`Max` is empty: the reader takes it for absent, so the list gives nothing";
    }
    std::string reading = "`Max` = `" + std::string(text) + "` reads as " + std::to_string(*number);
    const ProfileInteger integer = ReadProfileInteger(text);
    if (integer.base != 10) {
        reading += " (base " + std::to_string(integer.base) + ")";
    }
    if (integer.wrapped) {
        reading += ", wrapped modulo 2^32";
    }
    if (*number == 0) {
        reading += ": the list gives nothing";
    } else if (*number < 0) {
        reading += ": negative, so draws take entries 1 to " + std::to_string(HighestDraw(*number));
    } else {
        reading += ": draws take entries 1 to " + std::to_string(HighestDraw(*number));
    }
    return reading;
}

// "2 in 32768 (0.0061 %)": the odds of `share` of the generator's values.
std::string Odds(std::int64_t share) {
    constexpr std::int64_t VALUES = std::int64_t{GENERATOR_MAX} + 1;
    char percent[32];
    std::snprintf(percent, sizeof percent, "%.4g",
                  100.0 * static_cast<double>(share) / static_cast<double>(VALUES));
    return std::to_string(share) + " in " + std::to_string(VALUES) + " (" + percent + " %)";
}

// The odds of each entry number, as runs of numbers with the same odds.
std::string OddsByRuns(const std::vector<std::int64_t>& shares) {
    std::string text;
    for (const ShareRun& run : ShareRuns(shares)) {
        text += std::string(text.empty() ? "" : "; ") +
                (run.first == run.last ? "entry " + std::to_string(run.first)
                                       : "entries " + std::to_string(run.first) + " to " +
                                             std::to_string(run.last) + ", each") +
                " " + Odds(run.share);
    }
    return text;
}

// The hover on a token that draws from `list`, whose entries are `entries`: its "Max", its
// entries, the odds of each.
std::string ListHover(const PickupModel& model, const Section& list, const ListEntries& entries) {
    std::string text = "**list [" + std::string(SectionName(list).kept) + "]**";
    if (list.line > 0) {
        text += ", line " + std::to_string(list.line);
    }
    const Key* max = FindKey(list, LIST_SIZE_KEY);
    if (max == nullptr) {
        return text + "\n\nIt has no `Max`: the token is replaced by nothing.";
    }
    text += "\n\n" + MaxReading(*max) + "\n\n" + std::to_string(entries.entries.size()) +
            (entries.entries.size() == 1 ? " entry" : " entries") + " stored";
    if (!entries.missing.empty()) {
        text += "; missing, so empty picks: " + NumberRanges(entries.missing);
    }
    if (!entries.unreachable.empty()) {
        text += "; never drawn: ";
        const std::size_t named = std::min(entries.unreachable.size(), HOVER_NAMES);
        for (std::size_t i = 0; i < named; ++i) {
            text += (i == 0 ? "" : ", ") + std::string(KeyName(*entries.unreachable[i]).kept);
        }
        if (named < entries.unreachable.size()) {
            text += " and " + std::to_string(entries.unreachable.size() - named) + " more";
        }
    }
    if (entries.count == 0) {
        return text;
    }
    const std::vector<std::int64_t> shares = DrawShares(entries.count);
    text += "\n\nOdds of a draw: " + OddsByRuns(shares);
    std::size_t shown = 0;
    for (const auto& [number, key] : entries.entries) {
        if (shown++ == HOVER_ENTRIES) {
            text += "\n- ...";
            break;
        }
        text += "\n- " + std::to_string(number) + " = " +
                std::string(ProfileValueAnswer(KeyValue(*key), REPLY_CAPACITY, model.encoding)) +
                ", odds " + Odds(shares[static_cast<std::size_t>(number)]);
    }
    return text;
}

// How many different picks a token that draws from a list of `entries` gives at most: 1 for a
// list that gives nothing.
std::uint64_t DistinctPicks(const PickupModel& model, const ListEntries& entries) {
    if (entries.count == 0) {
        return 1;
    }
    std::unordered_set<std::string_view> picks;
    for (const auto& [number, key] : entries.entries) {
        picks.insert(ProfileValueAnswer(KeyValue(*key), REPLY_CAPACITY, model.encoding));
    }
    if (!entries.missing.empty()) {
        picks.insert("");
    }
    return picks.size();
}

// What the version knows of the list that `token` draws from, worked out on the first request
// that needs it; nullptr when no section answers the token's name.
const ListFacts* FactsOf(const LspVersion& version, const TokenPlace& token) {
    if (token.list == nullptr) {
        return nullptr;
    }
    const auto [found, added] = version.lists.try_emplace(token.list);
    if (added) {
        const ListEntries entries = DescribeList(*token.list);
        found->second.hover = ListHover(version.model, *token.list, entries);
        found->second.distinctPicks = DistinctPicks(version.model, entries);
    }
    return &found->second;
}

std::string TemplateHover(const LspVersion& version, const Key& code) {
    std::uint64_t replies = 1;
    bool many = false;
    for (const TokenPlace& token : TokensOnLine(version.tokens, code.line)) {
        const ListFacts* facts = FactsOf(version, token);
        const std::uint64_t picks = facts == nullptr ? 1 : facts->distinctPicks;
        many = many || replies > UINT64_MAX / std::max<std::uint64_t>(picks, 1);
        replies = many ? replies : replies * picks;
    }
    std::string text = "**code " + std::string(KeyName(code).kept) +
                       "**: " + (many ? "more than 10^19" : "at most " + std::to_string(replies)) +
                       (replies == 1 && !many ? " reply" : " different replies");
    // Samples come from the library's own rules, answering from the text as the editor has it.
    // A key's name holds no "=", so it is the code word that asks for it.
    text += "\n";
    SampleReplies(version.model, "nick", KeyName(code).kept, std::nullopt, HOVER_SAMPLES,
                  [&](std::uint32_t seed, const char* reply) {
                      text += "\n    seed " + std::to_string(seed) + ": " + reply;
                  });
    return text;
}

}  // namespace

LspAnswer AnswerHover(const LspRequest& request) {
    const LspVersion& version = request.version;
    const LspText& document = version.text;
    const PickupModel& model = version.model;
    const LspPosition position = PositionMember(request.params, "position");
    const std::int64_t line = position.line + 1;
    const std::int64_t column = ByteColumn(document, position);
    if (const TokenPlace* token = TokenAt(version.tokens, line, column)) {
        const ListFacts* facts = FactsOf(version, *token);
        const std::string text =
            facts != nullptr ? facts->hover
                             : "**list [" + std::string(TokenListName(*token)) +
                                   "]**\n\nNo section has this name: the token is replaced by "
                                   "nothing.";
        return json{{"contents", {{"kind", "markdown"}, {"value", text}}},
                    {"range", Range(document, token->line, token->column, token->length)}};
    }
    const Section* section = SectionAt(model, line);
    const Key* key = section ? KeyAt(*section, line) : nullptr;
    if (key == nullptr) {
        return nullptr;
    }
    if (section == FindSection(model, TEMPLATE_SECTION) &&
        FindKey(*section, KeyName(*key).kept) == key) {
        return json{{"contents", {{"kind", "markdown"}, {"value", TemplateHover(version, *key)}}}};
    }
    if (ProfileNamesEqual(KeyName(*key).kept, LIST_SIZE_KEY) &&
        FindKey(*section, LIST_SIZE_KEY) == key) {
        return json{{"contents", {{"kind", "markdown"}, {"value", MaxReading(*key)}}}};
    }
    return nullptr;
}

}  // namespace tombolix
