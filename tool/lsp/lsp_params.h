#pragma once

// Reading the params of a message: each member is looked up and its type checked before it is
// used, and one that is missing or of the wrong type throws LspParamsError, which the server
// answers with INVALID_PARAMS.

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

#include "lsp_document.h"

namespace tombolix {

struct LspParamsError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A request that is well formed but cannot be done, such as a rename to a name that is taken;
// the server answers it with REQUEST_FAILED.
struct LspRequestError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The member `name` of `object`, which must be an object; nullptr when it has none.
const nlohmann::json* FindMember(const nlohmann::json& object, const char* name);

const nlohmann::json& ObjectMember(const nlohmann::json& object, const char* name);
const nlohmann::json& ArrayMember(const nlohmann::json& object, const char* name);
const std::string& StringMember(const nlohmann::json& object, const char* name);

// A member that may be missing, or null, in which case it is `absent`.
bool BoolMember(const nlohmann::json& object, const char* name, bool absent);

// A position: a line and a character, each an integer from 0 to 2^31 - 1, as the protocol's
// unsigned integers are.
LspPosition PositionMember(const nlohmann::json& object, const char* name);

// The URI of the params' "textDocument".
const std::string& DocumentUri(const nlohmann::json& params);

}  // namespace tombolix
