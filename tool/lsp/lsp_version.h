#pragma once

// One version of a document, as every request on it until the next change reads it: its text,
// the reader's model of it, and the list tokens of its templates, each found once.

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "lsp_document.h"
#include "pickup/pickup_model.h"

namespace tombolix {

// A list token of a template, where it stands.
struct TokenPlace {
    int line;    // from 1
    int column;  // from 1, in bytes
    std::size_t length;
    std::string listName;
};

// The model's views point into `text`, so a version does not move once read.
struct LspVersion {
    LspText text;
    PickupModel model;
    std::vector<TokenPlace> tokens;  // every list token of every template a request can reach
};

std::shared_ptr<const LspVersion> ReadLspVersion(std::string text);

}  // namespace tombolix
