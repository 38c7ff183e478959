#include "commands.h"

namespace tombolix {

bool HasLanguageServer() {
    return false;
}

int LspCommand(const std::vector<std::string>&) {
    return Complain(
        "lsp: this tombolix was built without nlohmann-json, so without the "
        "language server",
        2);
}

}  // namespace tombolix
