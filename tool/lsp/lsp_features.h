#pragma once

// The language server's features, each in a file of its own: what it answers to a request about
// one version of a document. Each reads the params it needs through lsp_params.h, so that a
// member missing or of the wrong type throws LspParamsError.

#include <nlohmann/json.hpp>
#include <string>

#include "lsp_version.h"

namespace tombolix {

struct LspRequest {
    const std::string& uri;
    const LspVersion& version;
    const nlohmann::json& params;
};

// lsp_hover.cpp: the list of a token, a template's replies, how a "Max" reads.
nlohmann::json AnswerHover(const LspRequest& request);

// lsp_navigation.cpp: from a token to its list, from a list to its tokens, the outline.
nlohmann::json AnswerDefinition(const LspRequest& request);
nlohmann::json AnswerReferences(const LspRequest& request);
nlohmann::json AnswerSymbols(const LspRequest& request);

// lsp_rename.cpp: a list's new name in its header and in every token that draws from it, found
// by the reader's name rules.
nlohmann::json AnswerPrepareRename(const LspRequest& request);
nlohmann::json AnswerRename(const LspRequest& request);

// lsp_completion.cpp: list names inside "[", the next entry number in a list.
nlohmann::json AnswerCompletion(const LspRequest& request);

// lsp_code_actions.cpp: the fixes for a "Max" that counts missing entries.
nlohmann::json AnswerCodeActions(const LspRequest& request);

// lsp_diagnostics.cpp: the checker's findings, the first `shown` of them, and a last one that
// counts the rest.
nlohmann::json Diagnostics(const std::string& uri, const LspVersion& version, std::size_t shown);

}  // namespace tombolix
