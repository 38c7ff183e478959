#include <algorithm>

#include "lsp_features.h"
#include "lsp_jsonrpc.h"
#include "lsp_navigation.h"
#include "lsp_params.h"
#include "lsp_places.h"
#include "pickup/pickup_file.h"
#include "profile/profile_reader.h"
#include "tombolix.h"

namespace tombolix {

namespace {

using json = nlohmann::json;

// The protocol's kinds of symbols used here.
constexpr int SYMBOL_NAMESPACE = 3;
constexpr int SYMBOL_ARRAY = 18;
constexpr int SYMBOL_STRING = 15;
constexpr int SYMBOL_FIELD = 8;
constexpr int SYMBOL_NULL = 21;

// A symbol that stands for `count` more of what the outline leaves out, from line `first` (from
// 1) to the end of line `last`.
json SymbolsLeftOut(const LspText& document, std::size_t count, const char* what, int first,
                    int last) {
    const json range = {
        {"start", Position({first - 1, 0})},
        {"end", Position(PositionInText(document, last - 1, TextLine(document, last - 1).size()))}};
    return {{"name", "(" + std::to_string(count) + " more " + what + " not shown)"},
            {"kind", SYMBOL_NULL},
            {"range", range},
            {"selectionRange", {{"start", range["start"]}, {"end", range["start"]}}}};
}

}  // namespace

const Section* ListAt(const LspVersion& version, LspPosition position) {
    const std::int64_t line = position.line + 1;
    if (const TokenPlace* token =
            TokenAt(version.tokens, line, ByteColumn(version.text, position))) {
        return token->list;
    }
    const Section* section = SectionAt(version.model, line);
    return section != nullptr && section->line == line && line > 0 ? section : nullptr;
}

std::vector<ListPlace> ListPlaces(const LspVersion& version, const Section& list,
                                  std::size_t most) {
    std::vector<ListPlace> places;
    if (list.line > 0) {
        places.push_back({list.line, NameColumn(SectionName(list)), SectionName(list).kept.size()});
    }
    for (const TokenPlace& token : version.tokens) {
        if (places.size() > most) {
            break;
        }
        if (token.list == &list) {
            // The name, inside the token's brackets.
            places.push_back({token.line, token.column + 1, token.length - 2});
        }
    }
    return places;
}

LspAnswer AnswerDefinition(const LspRequest& request) {
    const LspPosition position = PositionMember(request.params, "position");
    const LspVersion& version = request.version;
    const TokenPlace* token =
        TokenAt(version.tokens, position.line + 1, ByteColumn(version.text, position));
    const Section* list = token ? token->list : nullptr;
    if (list == nullptr || list->line == 0) {
        return nullptr;
    }
    return Location(request.uri, version.text, list->line, NameColumn(SectionName(*list)),
                    SectionName(*list).kept.size());
}

LspAnswer AnswerReferences(const LspRequest& request) {
    const LspPosition position = PositionMember(request.params, "position");
    const json* context = FindMember(request.params, "context");
    const bool withDeclaration =
        context != nullptr && BoolMember(*context, "includeDeclaration", false);
    const LspVersion& version = request.version;
    LspJsonArray found;
    const Section* list = ListAt(version, position);
    if (list == nullptr) {
        return LspAnswer::Text(found.Take());
    }
    if (withDeclaration && list->line > 0) {
        found.Add(Location(request.uri, version.text, list->line, NameColumn(SectionName(*list)),
                           SectionName(*list).kept.size()));
    }
    std::size_t left = 0;
    RangesInOrder ranges(version.text);
    for (const TokenPlace& token : version.tokens) {
        if (token.list != list) {
            continue;
        }
        if (found.size() == LSP_ANSWER_ITEMS) {
            ++left;
        } else {
            found.Add({{"uri", request.uri},
                       {"range", ranges.Range(token.line, token.column, token.length)}});
        }
    }
    if (left > 0) {
        request.notices.push_back(ShowMessage(
            MESSAGE_INFO, "[" + std::string(SectionName(*list).kept) + "] is named in " +
                              std::to_string(found.size() + left) + " places; the first " +
                              std::to_string(found.size()) + " are listed"));
    }
    return LspAnswer::Text(found.Take());
}

LspAnswer AnswerSymbols(const LspRequest& request) {
    const LspText& document = request.version.text;
    const PickupModel& model = request.version.model;
    LspJsonArray symbols;
    std::size_t shown = 0;
    const Section* code = FindSection(model, TEMPLATE_SECTION);
    for (std::size_t i = 0; i < model.sections.size(); ++i) {
        const Section& section = model.sections[i];
        if (section.line == 0 && section.keys.empty()) {
            continue;
        }
        const int first = std::max(section.line, 1);
        const int last = i + 1 < model.sections.size()
                             ? std::max(first, model.sections[i + 1].line - 1)
                             : static_cast<int>(LineCount(document));
        if (shown == LSP_ANSWER_ITEMS) {
            symbols.Add(SymbolsLeftOut(document, model.sections.size() - i, "sections", first,
                                       static_cast<int>(LineCount(document))));
            break;
        }
        ++shown;
        const bool isList = FindKey(section, LIST_SIZE_KEY) != nullptr;
        LspJsonArray children;
        for (const Key& key : section.keys) {
            if (shown == LSP_ANSWER_ITEMS) {
                children.Add(SymbolsLeftOut(document, section.keys.size() - children.size(), "keys",
                                            key.line, last));
                break;
            }
            ++shown;
            children.Add(
                {{"name", KeyName(key).kept.empty() ? std::string("(empty)")
                                                    : std::string(KeyName(key).kept)},
                 {"detail", std::string(ProfileValueAnswer(KeyValue(key), 80, model.encoding))},
                 {"kind", &section == code ? SYMBOL_STRING : SYMBOL_FIELD},
                 {"range", Range(document, key.line, 1, TextLine(document, key.line - 1).size())},
                 {"selectionRange",
                  Range(document, key.line, NameColumn(KeyName(key)), KeyName(key).kept.size())}});
        }
        const std::string name = section.line == 0
                                     ? "(before the first section)"
                                     : "[" + std::string(SectionName(section).kept) + "]";
        const json symbol = {
            {"name", name},
            {"detail", &section == code ? "templates"
                       : isList         ? "list"
                                        : ""},
            {"kind", &section == code ? SYMBOL_NAMESPACE : SYMBOL_ARRAY},
            {"range",
             {{"start", Position({first - 1, 0})},
              {"end",
               Position(PositionInText(document, last - 1, TextLine(document, last - 1).size()))}}},
            {"selectionRange", section.line == 0
                                   ? Range(document, first, 1, 0)
                                   : Range(document, section.line, NameColumn(SectionName(section)),
                                           SectionName(section).kept.size())}};
        // The children go in as the text they already are: "{" and the children, then the rest of
        // the symbol's members.
        symbols.AddText(R"({"children":)" + children.Take() + "," +
                        LspMessageText(symbol).substr(1));
    }
    return LspAnswer::Text(symbols.Take());
}

}  // namespace tombolix
