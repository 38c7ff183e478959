#include "lsp_server.h"

#include <algorithm>
#include <random>

#include "pickup/pickup_answer.h"
#include "pickup/pickup_file.h"
#include "pickup/pickup_model.h"
#include "pickup/template_expansion.h"
#include "pickup_check.h"
#include "profile/profile_reader.h"
#include "tombolix.h"

namespace tombolix {

namespace {

using json = nlohmann::json;

// JSON-RPC's and the protocol's error codes.
constexpr int PARSE_ERROR = -32700;
constexpr int INVALID_REQUEST = -32600;
constexpr int METHOD_NOT_FOUND = -32601;
constexpr int INVALID_PARAMS = -32602;
constexpr int REQUEST_FAILED = -32803;

// How many entries and sample replies a hover shows.
constexpr std::size_t HOVER_ENTRIES = 3;
constexpr int HOVER_SAMPLES = 3;

// The protocol's kinds of symbols and completion items used here.
constexpr int SYMBOL_NAMESPACE = 3;
constexpr int SYMBOL_ARRAY = 18;
constexpr int SYMBOL_STRING = 15;
constexpr int SYMBOL_FIELD = 8;
constexpr int COMPLETION_REFERENCE = 18;
constexpr int COMPLETION_VALUE = 12;

json Response(const json& id, json result) {
    return {{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}};
}

json Error(const json& id, int code, const std::string& message) {
    return {{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}};
}

json Position(LspPosition position) {
    return {{"line", position.line}, {"character", position.character}};
}

// The range of `length` bytes from `column` (both counted from 1) in line `line` (from 1).
json Range(const LspDocument& document, int line, int column, std::size_t length) {
    const auto start = static_cast<std::size_t>(std::max(column, 1) - 1);
    return {{"start", Position(DocumentPosition(document, line - 1, start))},
            {"end", Position(DocumentPosition(document, line - 1, start + length))}};
}

json Location(const std::string& uri, const LspDocument& document, int line, int column,
              std::size_t length) {
    return {{"uri", uri}, {"range", Range(document, line, column, length)}};
}

// A list token of a template, where it stands.
struct TokenPlace {
    int line;
    int column;  // from 1
    std::size_t length;
    std::string listName;
};

// Every list token of every template that a request can reach.
std::vector<TokenPlace> TemplateTokens(const PickupModel& model) {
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

// The byte column (from 1) of `position` in its line.
int ByteColumn(const LspDocument& document, LspPosition position) {
    const std::size_t offset = DocumentOffset(document, position);
    const std::size_t line = static_cast<std::size_t>(
        std::clamp<int>(position.line, 0, static_cast<int>(document.lineStarts.size()) - 1));
    return static_cast<int>(offset - document.lineStarts[line]) + 1;
}

const TokenPlace* TokenAt(const std::vector<TokenPlace>& tokens, int line, int column) {
    for (const TokenPlace& token : tokens) {
        if (token.line == line && column >= token.column &&
            column < token.column + static_cast<int>(token.length)) {
            return &token;
        }
    }
    return nullptr;
}

const Section* SectionAt(const PickupModel& model, int line) {
    const Section* found = nullptr;
    for (const Section& section : model.sections) {
        if (section.line <= line) {
            found = &section;
        }
    }
    return found;
}

const Key* KeyAt(const Section& section, int line) {
    for (const Key& key : section.keys) {
        if (key.line == line) {
            return &key;
        }
    }
    return nullptr;
}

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

std::string ListHover(const PickupModel& model, const std::string& listName) {
    const Section* list = FindSection(model, listName);
    std::string text = "**list [" + listName + "]**";
    if (list == nullptr) {
        return text + "\n\nNo section has this name: the token is replaced by nothing.";
    }
    if (list->line > 0) {
        text += ", line " + std::to_string(list->line);
    }
    const Key* max = FindKey(*list, LIST_SIZE_KEY);
    if (max == nullptr) {
        return text + "\n\nIt has no `Max`: the token is replaced by nothing.";
    }
    const ListEntries entries = DescribeList(*list);
    text += "\n\n" + MaxReading(*max) + "\n\n" + std::to_string(entries.entries.size()) +
            (entries.entries.size() == 1 ? " entry" : " entries") + " stored";
    if (!entries.missing.empty()) {
        text += "; missing, so empty picks: " + NumberRanges(entries.missing);
    }
    if (!entries.unreachable.empty()) {
        text += "; never drawn: ";
        for (std::size_t i = 0; i < entries.unreachable.size(); ++i) {
            text += (i == 0 ? "" : ", ") + std::string(KeyName(*entries.unreachable[i]).kept);
        }
    }
    std::size_t shown = 0;
    for (const auto& [number, key] : entries.entries) {
        if (shown++ == HOVER_ENTRIES) {
            text += "\n- ...";
            break;
        }
        text += "\n- " + std::to_string(number) + " = " +
                std::string(ProfileValueAnswer(KeyValue(*key), REPLY_CAPACITY, model.encoding));
    }
    return text;
}

// How many different picks a list token gives at most: 1 for a list that gives nothing.
std::uint64_t DistinctPicks(const PickupModel& model, const std::string& listName) {
    const Section* list = FindSection(model, listName);
    if (list == nullptr) {
        return 1;
    }
    const ListEntries entries = DescribeList(*list);
    if (entries.count == 0) {
        return 1;
    }
    std::set<std::string_view> picks;
    for (const auto& [number, key] : entries.entries) {
        picks.insert(ProfileValueAnswer(KeyValue(*key), REPLY_CAPACITY, model.encoding));
    }
    if (!entries.missing.empty()) {
        picks.insert("");
    }
    return picks.size();
}

std::string TemplateHover(const PickupModel& model, const Key& code,
                          const std::vector<TokenPlace>& tokens) {
    std::uint64_t replies = 1;
    bool many = false;
    for (const TokenPlace& token : tokens) {
        if (token.line != code.line) {
            continue;
        }
        const std::uint64_t picks = DistinctPicks(model, token.listName);
        many = many || replies > UINT64_MAX / std::max<std::uint64_t>(picks, 1);
        replies = many ? replies : replies * picks;
    }
    std::string text = "**code " + std::string(KeyName(code).kept) +
                       "**: " + (many ? "more than 10^19" : "at most " + std::to_string(replies)) +
                       (replies == 1 && !many ? " reply" : " different replies");
    // Samples come from the library's own rules, answering from the text as the editor has it.
    std::random_device entropy;
    text += "\n";
    for (int i = 0; i < HOVER_SAMPLES; ++i) {
        const std::uint32_t seed = static_cast<std::uint32_t>(entropy());
        char reply[REPLY_CAPACITY];
        if (AnswerFrom(model, "nick", KeyName(code).kept, seed, reply)) {
            text += "\n    seed " + std::to_string(seed) + ": " + reply;
        }
    }
    return text;
}

json Hover(const LspDocument& document, const PickupModel& model, LspPosition position) {
    const int line = position.line + 1;
    const int column = ByteColumn(document, position);
    const std::vector<TokenPlace> tokens = TemplateTokens(model);
    if (const TokenPlace* token = TokenAt(tokens, line, column)) {
        return {{"contents", {{"kind", "markdown"}, {"value", ListHover(model, token->listName)}}},
                {"range", Range(document, token->line, token->column, token->length)}};
    }
    const Section* section = SectionAt(model, line);
    const Key* key = section ? KeyAt(*section, line) : nullptr;
    if (key == nullptr) {
        return nullptr;
    }
    if (section == FindSection(model, TEMPLATE_SECTION) &&
        FindKey(*section, KeyName(*key).kept) == key) {
        return {
            {"contents", {{"kind", "markdown"}, {"value", TemplateHover(model, *key, tokens)}}}};
    }
    if (ProfileNamesEqual(KeyName(*key).kept, LIST_SIZE_KEY) &&
        FindKey(*section, LIST_SIZE_KEY) == key) {
        return {{"contents", {{"kind", "markdown"}, {"value", MaxReading(*key)}}}};
    }
    return nullptr;
}

json Definition(const std::string& uri, const LspDocument& document, const PickupModel& model,
                LspPosition position) {
    const std::vector<TokenPlace> tokens = TemplateTokens(model);
    const TokenPlace* token = TokenAt(tokens, position.line + 1, ByteColumn(document, position));
    const Section* list = token ? FindSection(model, token->listName) : nullptr;
    if (list == nullptr || list->line == 0) {
        return nullptr;
    }
    return Location(uri, document, list->line, NameColumn(list->name), list->name.kept.size());
}

json References(const std::string& uri, const LspDocument& document, const PickupModel& model,
                LspPosition position, bool withDeclaration) {
    const int line = position.line + 1;
    const std::vector<TokenPlace> tokens = TemplateTokens(model);
    const Section* list = nullptr;
    if (const TokenPlace* token = TokenAt(tokens, line, ByteColumn(document, position))) {
        list = FindSection(model, token->listName);
    } else {
        for (const Section& section : model.sections) {
            if (section.line == line && section.line > 0) {
                list = &section;
            }
        }
    }
    json found = json::array();
    if (list == nullptr) {
        return found;
    }
    if (withDeclaration && list->line > 0) {
        found.push_back(
            Location(uri, document, list->line, NameColumn(list->name), list->name.kept.size()));
    }
    for (const TokenPlace& token : tokens) {
        if (FindSection(model, token.listName) == list) {
            found.push_back(Location(uri, document, token.line, token.column, token.length));
        }
    }
    return found;
}

json Symbols(const LspDocument& document, const PickupModel& model) {
    json symbols = json::array();
    const Section* code = FindSection(model, TEMPLATE_SECTION);
    for (std::size_t i = 0; i < model.sections.size(); ++i) {
        const Section& section = model.sections[i];
        if (section.line == 0 && section.keys.empty()) {
            continue;
        }
        const bool isList = FindKey(section, LIST_SIZE_KEY) != nullptr;
        const int first = std::max(section.line, 1);
        const int last = i + 1 < model.sections.size()
                             ? std::max(first, model.sections[i + 1].line - 1)
                             : static_cast<int>(document.lineStarts.size());
        json children = json::array();
        for (const Key& key : section.keys) {
            children.push_back(
                {{"name", KeyName(key).kept.empty() ? std::string("(empty)")
                                                    : std::string(KeyName(key).kept)},
                 {"detail", std::string(ProfileValueAnswer(KeyValue(key), 80, model.encoding))},
                 {"kind", &section == code ? SYMBOL_STRING : SYMBOL_FIELD},
                 {"range",
                  Range(document, key.line, 1, DocumentLine(document, key.line - 1).size())},
                 {"selectionRange",
                  Range(document, key.line, NameColumn(KeyName(key)), KeyName(key).kept.size())}});
        }
        const std::string name = section.line == 0 ? "(before the first section)"
                                                   : "[" + std::string(section.name.kept) + "]";
        symbols.push_back(
            {{"name", name},
             {"detail", &section == code ? "templates"
                        : isList         ? "list"
                                         : ""},
             {"kind", &section == code ? SYMBOL_NAMESPACE : SYMBOL_ARRAY},
             {"range",
              {{"start", Position({first - 1, 0})},
               {"end", Position(DocumentPosition(document, last - 1,
                                                 DocumentLine(document, last - 1).size()))}}},
             {"selectionRange", section.line == 0
                                    ? Range(document, first, 1, 0)
                                    : Range(document, section.line, NameColumn(section.name),
                                            section.name.kept.size())},
             {"children", children}});
    }
    return symbols;
}

json Completion(const LspDocument& document, const PickupModel& model, LspPosition position) {
    json items = json::array();
    const int line = position.line + 1;
    const std::string_view text = DocumentLine(document, position.line);
    const std::string_view before =
        text.substr(0, static_cast<std::size_t>(ByteColumn(document, position) - 1));
    const Section* section = SectionAt(model, line);
    const std::size_t open = before.rfind('[');
    const std::size_t equals = before.find('=');
    if (open != std::string_view::npos && equals != std::string_view::npos && open > equals &&
        before.find(']', open) == std::string_view::npos) {
        // A list name inside "[" in a value.
        for (const Section& list : model.sections) {
            if (list.line > 0 && FindSection(model, list.name.kept) == &list &&
                FindKey(list, LIST_SIZE_KEY) != nullptr) {
                items.push_back({{"label", std::string(list.name.kept)},
                                 {"kind", COMPLETION_REFERENCE},
                                 {"detail", "list, line " + std::to_string(list.line)}});
            }
        }
        return items;
    }
    if (section != nullptr && section->line > 0 && equals == std::string_view::npos &&
        FindKey(*section, LIST_SIZE_KEY) != nullptr) {
        // The next free entry number after the last entry of the list.
        const ListEntries entries = DescribeList(*section);
        const std::int64_t next = entries.entries.empty() ? 1 : entries.entries.rbegin()->first + 1;
        items.push_back(
            {{"label", std::to_string(next) + "="},
             {"kind", COMPLETION_VALUE},
             {"detail", "the next entry of [" + std::string(section->name.kept) + "]"}});
    }
    return items;
}

json CodeActions(const std::string& uri, const LspDocument& document, const PickupModel& model,
                 const json& context) {
    json actions = json::array();
    if (!context.is_object() || !context.contains("diagnostics") ||
        !context["diagnostics"].is_array()) {
        return actions;
    }
    for (const json& diagnostic : context["diagnostics"]) {
        if (diagnostic.value("code", "") != "missing-entries") {
            continue;
        }
        const int line = diagnostic["range"]["start"].value("line", -1) + 1;
        const Section* list = SectionAt(model, line);
        const Key* max = list ? FindKey(*list, LIST_SIZE_KEY) : nullptr;
        if (max == nullptr || max->line != line) {
            continue;
        }
        const ListEntries entries = DescribeList(*list);
        const std::size_t valueLength =
            ProfileValueInBuffer(KeyValue(*max), PROFILE_INTEGER_CAPACITY).size();
        const json setMax = {
            {"range", Range(document, max->line, ValueColumn(KeyValue(*max)), valueLength)},
            {"newText", std::to_string(entries.entries.size())}};
        actions.push_back({{"title", "Set Max to the " + std::to_string(entries.entries.size()) +
                                         " entries stored"},
                           {"kind", "quickfix"},
                           {"diagnostics", json::array({diagnostic})},
                           {"edit", {{"changes", {{uri, json::array({setMax})}}}}}});
        int lastLine = max->line;
        for (const Key& key : list->keys) {
            lastLine = std::max(lastLine, key.line);
        }
        std::string lines;
        for (const std::int64_t number : entries.missing) {
            lines += std::to_string(number) + "=\n";
        }
        const LspPosition after = {lastLine, 0};
        const json fill = {
            {"range", {{"start", Position(after)}, {"end", Position(after)}}},
            {"newText", static_cast<std::size_t>(lastLine) < document.lineStarts.size()
                            ? lines
                            : "\n" + lines}};
        actions.push_back({{"title", "Add the " + std::to_string(entries.missing.size()) +
                                         " missing entries, empty"},
                           {"kind", "quickfix"},
                           {"diagnostics", json::array({diagnostic})},
                           {"edit", {{"changes", {{uri, json::array({fill})}}}}}});
    }
    return actions;
}

json Capabilities() {
    return {{"capabilities",
             {{"textDocumentSync", {{"openClose", true}, {"change", 2}}},
              {"definitionProvider", true},
              {"referencesProvider", true},
              {"documentSymbolProvider", true},
              {"hoverProvider", true},
              {"completionProvider", {{"triggerCharacters", json::array({"["})}}},
              {"codeActionProvider", true}}},
            {"serverInfo", {{"name", "tombolix"}}}};
}

LspPosition PositionOf(const json& position) {
    return {position.at("line").get<int>(), position.at("character").get<int>()};
}

json Diagnostics(const std::string& uri, const LspDocument& document) {
    json diagnostics = json::array();
    for (const Finding& finding : CheckPickupFile(document.text)) {
        const FindingKindInfo& info = DescribeFinding(finding.kind);
        json diagnostic = {{"range", Range(document, finding.line, finding.column,
                                           static_cast<std::size_t>(finding.length))},
                           {"severity", info.severity == Severity::Error     ? 1
                                        : info.severity == Severity::Warning ? 2
                                                                             : 3},
                           {"code", info.name},
                           {"source", "tombolix"},
                           {"message", finding.message}};
        if (finding.relatedLine > 0) {
            diagnostic["relatedInformation"] =
                json::array({{{"location", Location(uri, document, finding.relatedLine,
                                                    finding.relatedColumn, 1)},
                              {"message", "the first one"}}});
        }
        diagnostics.push_back(std::move(diagnostic));
    }
    return diagnostics;
}

// The answer to a request, or nothing for a notification; throws json's exceptions on params
// that are not of the protocol's form.
std::optional<json> Dispatch(LspServer& server, const std::string& method, const json& params) {
    if (method == "initialize") {
        return Capabilities();
    }
    if (method == "shutdown") {
        server.shutdown = true;
        return json(nullptr);
    }
    if (method == "exit") {
        server.exited = true;
        return std::nullopt;
    }
    if (method == "textDocument/didOpen") {
        const json& item = params.at("textDocument");
        const std::string uri = item.at("uri").get<std::string>();
        SetDocumentText(server.documents[uri], item.at("text").get<std::string>());
        server.changed.insert(uri);
        return std::nullopt;
    }
    if (method == "textDocument/didChange") {
        const std::string uri = params.at("textDocument").at("uri").get<std::string>();
        LspDocument& document = server.documents[uri];
        for (const json& change : params.at("contentChanges")) {
            if (change.contains("range")) {
                const json& range = change.at("range");
                ChangeDocument(document, PositionOf(range.at("start")), PositionOf(range.at("end")),
                               change.at("text").get<std::string>());
            } else {
                SetDocumentText(document, change.at("text").get<std::string>());
            }
        }
        server.changed.insert(uri);
        return std::nullopt;
    }
    if (method == "textDocument/didClose") {
        const std::string uri = params.at("textDocument").at("uri").get<std::string>();
        server.documents.erase(uri);
        server.changed.erase(uri);
        return std::nullopt;
    }
    if (method.rfind("textDocument/", 0) != 0) {
        return std::nullopt;
    }
    const std::string uri = params.at("textDocument").at("uri").get<std::string>();
    const auto found = server.documents.find(uri);
    if (found == server.documents.end()) {
        throw std::out_of_range("the document is not open");
    }
    const LspDocument& document = found->second;
    const PickupModel model = ReadPickupModel(document.text);
    if (method == "textDocument/hover") {
        return Hover(document, model, PositionOf(params.at("position")));
    }
    if (method == "textDocument/definition") {
        return Definition(uri, document, model, PositionOf(params.at("position")));
    }
    if (method == "textDocument/references") {
        const bool withDeclaration =
            params.contains("context") && params["context"].value("includeDeclaration", false);
        return References(uri, document, model, PositionOf(params.at("position")), withDeclaration);
    }
    if (method == "textDocument/documentSymbol") {
        return Symbols(document, model);
    }
    if (method == "textDocument/completion") {
        return Completion(document, model, PositionOf(params.at("position")));
    }
    if (method == "textDocument/codeAction") {
        return CodeActions(uri, document, model, params.value("context", json::object()));
    }
    return std::nullopt;
}

const std::set<std::string> KNOWN_REQUESTS = {"initialize",
                                              "shutdown",
                                              "textDocument/hover",
                                              "textDocument/definition",
                                              "textDocument/references",
                                              "textDocument/documentSymbol",
                                              "textDocument/completion",
                                              "textDocument/codeAction"};

}  // namespace

std::vector<json> HandleLspMessage(LspServer& server, const std::string& body) {
    const json message = json::parse(body, nullptr, false);
    if (message.is_discarded()) {
        return {Error(nullptr, PARSE_ERROR, "the message is not JSON")};
    }
    if (!message.is_object() || !message.contains("method") || !message["method"].is_string()) {
        if (message.is_object() && message.contains("id") && !message.contains("method")) {
            return {};  // a response to a request of ours; the server makes none
        }
        return {Error(message.is_object() ? message.value("id", json(nullptr)) : json(nullptr),
                      INVALID_REQUEST, "a message needs a method")};
    }
    const std::string method = message["method"].get<std::string>();
    const bool isRequest = message.contains("id");
    const json id = isRequest ? message["id"] : json(nullptr);
    if (isRequest && KNOWN_REQUESTS.count(method) == 0) {
        return {Error(id, METHOD_NOT_FOUND, "unknown method " + method)};
    }
    const json params = message.value("params", json::object());
    try {
        std::optional<json> result = Dispatch(server, method, params);
        if (!isRequest) {
            return {};
        }
        return {Response(id, result ? *result : json(nullptr))};
    } catch (const json::exception& error) {
        return isRequest ? std::vector<json>{Error(id, INVALID_PARAMS, error.what())}
                         : std::vector<json>{};
    } catch (const std::exception& error) {
        return isRequest ? std::vector<json>{Error(id, REQUEST_FAILED, error.what())}
                         : std::vector<json>{};
    }
}

std::vector<json> PublishDiagnostics(LspServer& server) {
    std::vector<json> notifications;
    for (const std::string& uri : server.changed) {
        const auto found = server.documents.find(uri);
        if (found == server.documents.end()) {
            continue;
        }
        notifications.push_back(
            {{"jsonrpc", "2.0"},
             {"method", "textDocument/publishDiagnostics"},
             {"params", {{"uri", uri}, {"diagnostics", Diagnostics(uri, found->second)}}}});
    }
    server.changed.clear();
    return notifications;
}

}  // namespace tombolix
