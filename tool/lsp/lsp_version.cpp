#include "lsp_version.h"

#include "pickup/pickup_file.h"
#include "pickup/template_expansion.h"
#include "profile/profile_reader.h"
#include "tombolix.h"

namespace tombolix {

namespace {

// Every list token of every template that a request can reach.
std::vector<TokenPlace> FindTokenPlaces(const PickupModel& model) {
    std::vector<TokenPlace> places;
    const Section* code = FindSection(model, TEMPLATE_SECTION);
    if (code == nullptr) {
        return places;
    }
    for (const Key& key : code->keys) {
        if (FindKey(*code, KeyName(key).kept) != &key) {
            continue;
        }
        const std::string_view text =
            ProfileValueAnswer(KeyValue(key), REPLY_CAPACITY, model.encoding);
        for (const ListToken& token : FindListTokens(text).tokens) {
            places.push_back({key.line,
                              ValueColumn(KeyValue(key)) + static_cast<int>(token.position),
                              token.length, std::string(token.listName)});
        }
    }
    return places;
}

}  // namespace

std::shared_ptr<const LspVersion> ReadLspVersion(std::string text) {
    auto version = std::make_shared<LspVersion>();
    version->text = MakeLspText(std::move(text));
    version->model = ReadPickupModel(version->text.text);
    version->tokens = FindTokenPlaces(version->model);
    return version;
}

}  // namespace tombolix
