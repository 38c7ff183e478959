#include "lsp_params.h"

namespace tombolix {

namespace {

using json = nlohmann::json;

// The protocol's `uinteger`.
constexpr std::int64_t UINTEGER_MAX = 2147483647;

const json& Member(const json& object, const char* name) {
    const json* member = FindMember(object, name);
    if (member == nullptr) {
        throw LspParamsError(std::string("\"") + name + "\" is missing");
    }
    return *member;
}

std::int64_t UnsignedMember(const json& object, const char* name) {
    const json& member = Member(object, name);
    const bool inRange =
        member.is_number_unsigned()
            ? member.get<std::uint64_t>() <= static_cast<std::uint64_t>(UINTEGER_MAX)
            : member.is_number_integer() && member.get<std::int64_t>() >= 0;
    if (!inRange) {
        throw LspParamsError(std::string("\"") + name + "\" is not an integer from 0 to " +
                             std::to_string(UINTEGER_MAX));
    }
    return member.get<std::int64_t>();
}

}  // namespace

const json* FindMember(const json& object, const char* name) {
    if (!object.is_object()) {
        throw LspParamsError(std::string("\"") + name + "\" is looked for in what is no object");
    }
    const auto found = object.find(name);
    return found == object.end() ? nullptr : &*found;
}

const json& ObjectMember(const json& object, const char* name) {
    const json& member = Member(object, name);
    if (!member.is_object()) {
        throw LspParamsError(std::string("\"") + name + "\" is not an object");
    }
    return member;
}

const json& ArrayMember(const json& object, const char* name) {
    const json& member = Member(object, name);
    if (!member.is_array()) {
        throw LspParamsError(std::string("\"") + name + "\" is not an array");
    }
    return member;
}

const std::string& StringMember(const json& object, const char* name) {
    const json& member = Member(object, name);
    if (!member.is_string()) {
        throw LspParamsError(std::string("\"") + name + "\" is not a string");
    }
    return member.get_ref<const std::string&>();
}

bool BoolMember(const json& object, const char* name, bool absent) {
    const json* member = FindMember(object, name);
    if (member == nullptr || member->is_null()) {
        return absent;
    }
    if (!member->is_boolean()) {
        throw LspParamsError(std::string("\"") + name + "\" is not true or false");
    }
    return member->get<bool>();
}

LspPosition PositionMember(const json& object, const char* name) {
    const json& position = ObjectMember(object, name);
    return {UnsignedMember(position, "line"), UnsignedMember(position, "character")};
}

const std::string& DocumentUri(const json& params) {
    return StringMember(ObjectMember(params, "textDocument"), "uri");
}

}  // namespace tombolix
