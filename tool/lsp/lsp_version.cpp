#include "lsp_version.h"

#include <algorithm>

#include "pickup/pickup_file.h"
#include "pickup/template_expansion.h"
#include "pickup_check.h"
#include "profile/profile_reader.h"
#include "tombolix.h"

namespace tombolix {

namespace {

// Every list token of every template that a request can reach, with the list it draws from.
std::vector<TokenPlace> FindTokenPlaces(const PickupModel& model) {
    std::vector<TokenPlace> places;
    const Section* code = FindSection(model, TEMPLATE_SECTION);
    if (code == nullptr) {
        return places;
    }
    // Each token opens with a "[", so their count bounds how many there are: a vector that grew
    // to hold a million would take three times their size while it moved.
    const auto reachable = [&](const Key& key) {
        return FindKey(*code, KeyName(key).kept) == &key;
    };
    const auto templateText = [&](const Key& key) {
        return ProfileValueAnswer(KeyValue(key), REPLY_CAPACITY, model.encoding);
    };
    std::size_t opens = 0;
    for (const Key& key : code->keys) {
        if (reachable(key)) {
            const std::string_view text = templateText(key);
            opens += static_cast<std::size_t>(std::count(text.begin(), text.end(), '['));
        }
    }
    places.reserve(opens);
    for (const Key& key : code->keys) {
        if (!reachable(key)) {
            continue;
        }
        const std::string_view text = templateText(key);
        for (const ListToken& token : FindListTokens(text).tokens) {
            places.push_back({ListSection(model, token.listName), token.listName.data(), key.line,
                              ValueColumn(KeyValue(key)) + static_cast<int>(token.position),
                              static_cast<std::uint32_t>(token.length)});
        }
    }
    return places;
}

bool IsPickupFile(const PickupModel& model) {
    if (FindSection(model, TEMPLATE_SECTION) != nullptr) {
        return true;
    }
    for (const Section& section : model.sections) {
        if (FindKey(section, LIST_SIZE_KEY) != nullptr) {
            return true;
        }
    }
    return false;
}

}  // namespace

std::shared_ptr<const LspVersion> ReadLspVersion(std::string text) {
    auto version = std::make_shared<LspVersion>();
    version->text = MakeLspText(std::move(text));
    version->model = ReadPickupModel(version->text.text);
    version->tokens = FindTokenPlaces(version->model);
    version->pickupFile = IsPickupFile(version->model);
    return version;
}

std::string_view TokenListName(const TokenPlace& token) {
    return {token.name, token.length - 2};
}

}  // namespace tombolix
