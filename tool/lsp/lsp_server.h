#pragma once

// The language server for pickup files: what it answers to each message of the Language Server
// Protocol (3.17). Documents are read with the library's scanner and checked with the checker,
// so that what an editor shows is what `tombolix check` reports.

#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "lsp_document.h"

namespace tombolix {

struct LspServer {
    std::map<std::string, LspDocument> documents;  // by URI
    std::set<std::string> changed;  // documents whose diagnostics are not yet published
    bool shutdown = false;
    bool exited = false;
};

// The messages to send for one message from the editor, in order. A malformed message gets the
// protocol's error where it has an id, and is otherwise ignored.
std::vector<nlohmann::json> HandleLspMessage(LspServer& server, const std::string& body);

// The diagnostics of every changed document, as notifications; the documents then count as
// published.
std::vector<nlohmann::json> PublishDiagnostics(LspServer& server);

}  // namespace tombolix
