#include "lsp_server.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>

#include "lsp_jsonrpc.h"
#include "lsp_params.h"
#include "pickup_check.h"
#include "platform/profile.h"
#include "plugin/answer.h"
#include "profile/profile_reader.h"
#include "tables/pickup_file.h"
#include "tables/template_expansion.h"
#include "tombolix.h"

namespace tombolix {

namespace {

using json = nlohmann::json;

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

// The protocol's types of messages to show.
constexpr int MESSAGE_ERROR = 1;
constexpr int MESSAGE_WARNING = 2;

json Position(LspPosition position) {
    return {{"line", position.line}, {"character", position.character}};
}

// The range of `length` bytes from `column` (both counted from 1) in line `line` (from 1).
json Range(const LspText& document, int line, int column, std::size_t length) {
    const auto start = static_cast<std::size_t>(std::max(column, 1) - 1);
    return {{"start", Position(TextPosition(document, line - 1, start))},
            {"end", Position(TextPosition(document, line - 1, start + length))}};
}

json Location(const std::string& uri, const LspText& document, int line, int column,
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
        if (FindKey(*code, key.name.kept) != &key) {
            continue;
        }
        const std::string_view text = ProfileValueAnswer(key.value, REPLY_CAPACITY, model.encoding);
        for (const ListToken& token : FindListTokens(text).tokens) {
            places.push_back({key.line, ValueColumn(key.value) + static_cast<int>(token.position),
                              token.length, std::string(token.listName)});
        }
    }
    return places;
}

// The byte column (from 1) of `position` in its line.
std::int64_t ByteColumn(const LspText& document, LspPosition position) {
    return static_cast<std::int64_t>(TextColumn(document, position)) + 1;
}

const TokenPlace* TokenAt(const std::vector<TokenPlace>& tokens, std::int64_t line,
                          std::int64_t column) {
    for (const TokenPlace& token : tokens) {
        if (token.line == line && column >= token.column &&
            column < token.column + static_cast<int>(token.length)) {
            return &token;
        }
    }
    return nullptr;
}

const Section* SectionAt(const PickupModel& model, std::int64_t line) {
    const Section* found = nullptr;
    for (const Section& section : model.sections) {
        if (section.line <= line) {
            found = &section;
        }
    }
    return found;
}

const Key* KeyAt(const Section& section, std::int64_t line) {
    for (const Key& key : section.keys) {
        if (key.line == line) {
            return &key;
        }
    }
    return nullptr;
}

std::string MaxReading(const Key& max) {
    const std::string_view text = ProfileValueInBuffer(max.value, PROFILE_INTEGER_CAPACITY);
    const std::optional<std::int32_t> number = ProfileIntOfValue(max.value);
    if (!number) {
        return "`Max` is empty: the reader takes it for absent, so the list gives nothing";
    }
    std::string reading = "`Max` = `" + std::string(text) + "` reads as " + std::to_string(*number);
    const std::string_view digits = TrimBlanks(text);
    if (digits.find("0x") != std::string_view::npos) {
        reading += " (base 16)";
    } else if (digits.find("0o") != std::string_view::npos) {
        reading += " (base 8)";
    } else if (digits.find("0b") != std::string_view::npos) {
        reading += " (base 2)";
    }
    std::int64_t exact = 0;
    bool any = false;
    for (const char c : digits) {
        if (c < '0' || c > '9') {
            if (any || (c != '-' && c != '+')) {
                break;
            }
            continue;
        }
        any = true;
        exact = std::min<std::int64_t>(exact * 10 + (c - '0'), INT64_MAX / 20);
    }
    if (any && digits.find_first_of("xob") == std::string_view::npos &&
        (exact > INT32_MAX || exact != std::llabs(static_cast<std::int64_t>(*number)))) {
        reading += ", wrapped modulo 2^32";
    }
    if (*number == 0) {
        reading += ": the list gives nothing";
    } else if (*number < 0) {
        reading += ": negative, so draws take entries 1 to " +
                   std::to_string(-static_cast<std::int64_t>(*number));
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
            text += (i == 0 ? "" : ", ") + std::string(entries.unreachable[i]->name.kept);
        }
    }
    std::size_t shown = 0;
    for (const auto& [number, key] : entries.entries) {
        if (shown++ == HOVER_ENTRIES) {
            text += "\n- ...";
            break;
        }
        text += "\n- " + std::to_string(number) + " = " +
                std::string(ProfileValueAnswer(key->value, REPLY_CAPACITY, model.encoding));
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
        picks.insert(ProfileValueAnswer(key->value, REPLY_CAPACITY, model.encoding));
    }
    if (!entries.missing.empty()) {
        picks.insert("");
    }
    return picks.size();
}

std::string TemplateHover(const PickupModel& model, const LspText& document, const Key& code,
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
    std::string text = "**code " + std::string(code.name.kept) +
                       "**: " + (many ? "more than 10^19" : "at most " + std::to_string(replies)) +
                       (replies == 1 && !many ? " reply" : " different replies");
    // Samples come from the library itself, through a file of the text as the editor has it,
    // in a folder that only this user can enter.
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::temp_directory_path(error) /
                                         ("tombolix-lsp-" + std::to_string(std::random_device()()));
    if (error || !std::filesystem::create_directory(folder, error)) {
        return text;
    }
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace, error);
    const std::filesystem::path path = folder / "pickup.ini";
    if (!error) {
        std::ofstream(path, std::ios::binary) << document.text;
    }
    if (const ProfileFileHandle file = error ? nullptr : OpenProfileFile(path.string())) {
        std::random_device entropy;
        text += "\n";
        for (int i = 0; i < HOVER_SAMPLES; ++i) {
            const std::uint32_t seed = static_cast<std::uint32_t>(entropy());
            char reply[REPLY_CAPACITY];
            if (AnswerFromFile(*file, "nick", code.name.kept, seed, reply)) {
                text += "\n    seed " + std::to_string(seed) + ": " + reply;
            }
        }
    }
    std::filesystem::remove_all(folder, error);
    return text;
}

json Hover(const LspText& document, const PickupModel& model, LspPosition position) {
    const std::int64_t line = position.line + 1;
    const std::int64_t column = ByteColumn(document, position);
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
        FindKey(*section, key->name.kept) == key) {
        return {{"contents",
                 {{"kind", "markdown"}, {"value", TemplateHover(model, document, *key, tokens)}}}};
    }
    if (ProfileNamesEqual(key->name.kept, LIST_SIZE_KEY) &&
        FindKey(*section, LIST_SIZE_KEY) == key) {
        return {{"contents", {{"kind", "markdown"}, {"value", MaxReading(*key)}}}};
    }
    return nullptr;
}

json Definition(const std::string& uri, const LspText& document, const PickupModel& model,
                LspPosition position) {
    const std::vector<TokenPlace> tokens = TemplateTokens(model);
    const TokenPlace* token = TokenAt(tokens, position.line + 1, ByteColumn(document, position));
    const Section* list = token ? FindSection(model, token->listName) : nullptr;
    if (list == nullptr || list->line == 0) {
        return nullptr;
    }
    return Location(uri, document, list->line, NameColumn(list->name), list->name.kept.size());
}

json References(const std::string& uri, const LspText& document, const PickupModel& model,
                LspPosition position, bool withDeclaration) {
    const std::int64_t line = position.line + 1;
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

json Symbols(const LspText& document, const PickupModel& model) {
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
                             : static_cast<int>(LineCount(document));
        json children = json::array();
        for (const Key& key : section.keys) {
            children.push_back(
                {{"name",
                  key.name.kept.empty() ? std::string("(empty)") : std::string(key.name.kept)},
                 {"detail", std::string(ProfileValueAnswer(key.value, 80, model.encoding))},
                 {"kind", &section == code ? SYMBOL_STRING : SYMBOL_FIELD},
                 {"range", Range(document, key.line, 1, TextLine(document, key.line - 1).size())},
                 {"selectionRange",
                  Range(document, key.line, NameColumn(key.name), key.name.kept.size())}});
        }
        const std::string name = section.line == 0 ? "(before the first section)"
                                                   : "[" + std::string(section.name.kept) + "]";
        symbols.push_back({{"name", name},
                           {"detail", &section == code ? "templates"
                                      : isList         ? "list"
                                                       : ""},
                           {"kind", &section == code ? SYMBOL_NAMESPACE : SYMBOL_ARRAY},
                           {"range",
                            {{"start", Position({first - 1, 0})},
                             {"end", Position(TextPosition(document, last - 1,
                                                           TextLine(document, last - 1).size()))}}},
                           {"selectionRange", section.line == 0 ? Range(document, first, 1, 0)
                                                                : Range(document, section.line,
                                                                        NameColumn(section.name),
                                                                        section.name.kept.size())},
                           {"children", children}});
    }
    return symbols;
}

json Completion(const LspText& document, const PickupModel& model, LspPosition position) {
    json items = json::array();
    const std::int64_t line = position.line + 1;
    const std::string_view text = TextLine(document, position.line);
    const std::string_view before = text.substr(0, TextColumn(document, position));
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

json CodeActions(const std::string& uri, const LspText& document, const PickupModel& model,
                 const json& params) {
    json actions = json::array();
    const json* context = FindMember(params, "context");
    if (context == nullptr) {
        return actions;
    }
    for (const json& diagnostic : ArrayMember(*context, "diagnostics")) {
        const json* code = FindMember(diagnostic, "code");
        if (code == nullptr || *code != "missing-entries") {
            continue;
        }
        const std::int64_t line =
            PositionMember(ObjectMember(diagnostic, "range"), "start").line + 1;
        const Section* list = SectionAt(model, line);
        const Key* max = list ? FindKey(*list, LIST_SIZE_KEY) : nullptr;
        if (max == nullptr || max->line != line) {
            continue;
        }
        const ListEntries entries = DescribeList(*list);
        const std::size_t valueLength =
            ProfileValueInBuffer(max->value, PROFILE_INTEGER_CAPACITY).size();
        const json setMax = {
            {"range", Range(document, max->line, ValueColumn(max->value), valueLength)},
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
        const json fill = {{"range", {{"start", Position(after)}, {"end", Position(after)}}},
                           {"newText", lastLine < LineCount(document) ? lines : "\n" + lines}};
        actions.push_back({{"title", "Add the " + std::to_string(entries.missing.size()) +
                                         " missing entries, empty"},
                           {"kind", "quickfix"},
                           {"diagnostics", json::array({diagnostic})},
                           {"edit", {{"changes", {{uri, json::array({fill})}}}}}});
    }
    return actions;
}

json DiagnosticOf(const std::string& uri, const LspText& document, const Finding& finding) {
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
        diagnostic["relatedInformation"] = json::array(
            {{{"location", Location(uri, document, finding.relatedLine, finding.relatedColumn, 1)},
              {"message", "the first one"}}});
    }
    return diagnostic;
}

json Diagnostics(const std::string& uri, const OpenDocument& open, const LspText& document) {
    json diagnostics = json::array();
    if (open.refusedSize > 0) {
        diagnostics.push_back({{"range", {{"start", Position({0, 0})}, {"end", Position({0, 0})}}},
                               {"severity", 1},
                               {"source", "tombolix"},
                               {"message", "the document is " + std::to_string(open.refusedSize) +
                                               " bytes, more than the language server holds (" +
                                               std::to_string(LSP_DOCUMENT_CAPACITY) +
                                               "); 'tombolix check' reads it"}});
        return diagnostics;
    }
    const std::vector<Finding> findings = CheckPickupFile(document.text);
    for (std::size_t i = 0; i < findings.size() && i < LSP_DIAGNOSTICS_SHOWN; ++i) {
        diagnostics.push_back(DiagnosticOf(uri, document, findings[i]));
    }
    if (findings.size() > LSP_DIAGNOSTICS_SHOWN) {
        const Finding& next = findings[LSP_DIAGNOSTICS_SHOWN];
        diagnostics.push_back(
            {{"range", Range(document, next.line, next.column, 1)},
             {"severity", 3},
             {"source", "tombolix"},
             {"message", std::to_string(findings.size() - LSP_DIAGNOSTICS_SHOWN) +
                             " more findings from here on are not shown; 'tombolix check' "
                             "lists them all"}});
    }
    return diagnostics;
}

json ShowMessage(int type, const std::string& message) {
    return LspNotification("window/showMessage", {{"type", type}, {"message", message}});
}

// The version that requests read now: read once after each change.
std::shared_ptr<const LspVersion> CurrentVersion(OpenDocument& open) {
    if (open.version == nullptr) {
        auto version = std::make_shared<LspVersion>();
        version->text = MakeLspText(DocumentText(open.document));
        version->model = ReadPickupModel(version->text.text);
        open.version = std::move(version);
    }
    return open.version;
}

// What a handler has to answer from: the server, the message's params, and where to add
// notifications that go out before the answer.
struct Call {
    LspServer& server;
    const json& params;
    std::vector<json>& notices;
};

// Drops the document's text, which would be `size` bytes: too large to hold. The editor is told
// once, until a text that fits is held again.
void RefuseText(Call& call, const std::string& uri, OpenDocument& open, std::size_t size) {
    SetDocumentText(open.document, "");
    if (open.refusedSize == 0) {
        call.notices.push_back(ShowMessage(
            MESSAGE_WARNING, uri + " is " + std::to_string(size) +
                                 " bytes, more than the language server holds (" +
                                 std::to_string(LSP_DOCUMENT_CAPACITY) +
                                 "): it is not checked until it is smaller and sent whole again"));
    }
    open.refusedSize = size;
}

void HoldText(Call& call, const std::string& uri, OpenDocument& open, std::string_view text) {
    if (text.size() > LSP_DOCUMENT_CAPACITY) {
        RefuseText(call, uri, open, text.size());
        return;
    }
    SetDocumentText(open.document, text);
    open.refusedSize = 0;
}

void DidOpen(Call& call) {
    const json& item = ObjectMember(call.params, "textDocument");
    const std::string& uri = StringMember(item, "uri");
    const std::string& text = StringMember(item, "text");
    OpenDocument& open = call.server.documents[uri];
    HoldText(call, uri, open, text);
    open.version.reset();
    call.server.changed.insert(uri);
    ++call.server.edits;
}

void DidChange(Call& call) {
    const std::string& uri = DocumentUri(call.params);
    const json& changes = ArrayMember(call.params, "contentChanges");
    // Each change is read before any is made, so that a malformed one leaves the text alone.
    struct Change {
        bool whole;
        LspPosition start, end;
        const std::string* text;
    };
    std::vector<Change> read;
    for (const json& change : changes) {
        const json* range = FindMember(change, "range");
        if (range == nullptr) {
            read.push_back({true, {}, {}, &StringMember(change, "text")});
        } else {
            read.push_back({false, PositionMember(*range, "start"), PositionMember(*range, "end"),
                            &StringMember(change, "text")});
        }
    }
    const auto found = call.server.documents.find(uri);
    if (found == call.server.documents.end()) {
        throw LspParamsError("the document is not open");
    }
    OpenDocument& open = found->second;
    for (const Change& change : read) {
        if (change.whole) {
            HoldText(call, uri, open, *change.text);
        } else if (open.refusedSize == 0) {
            const std::size_t from = DocumentOffset(open.document, change.start);
            const std::size_t to = DocumentOffset(open.document, change.end);
            const std::size_t size =
                open.document.size - (from < to ? to - from : from - to) + change.text->size();
            if (size > LSP_DOCUMENT_CAPACITY) {
                RefuseText(call, uri, open, size);
                continue;
            }
            ChangeDocument(open.document, change.start, change.end, *change.text);
        }
    }
    open.version.reset();
    call.server.changed.insert(uri);
    ++call.server.edits;
}

void DidClose(Call& call) {
    const std::string& uri = DocumentUri(call.params);
    call.server.documents.erase(uri);
    call.server.changed.erase(uri);
}

// A request about one open document: its URI and the version that requests read now.
struct DocumentCall {
    const std::string& uri;
    const LspVersion& version;
    const json& params;
};

json AnswerHover(const DocumentCall& call) {
    return Hover(call.version.text, call.version.model, PositionMember(call.params, "position"));
}

json AnswerDefinition(const DocumentCall& call) {
    return Definition(call.uri, call.version.text, call.version.model,
                      PositionMember(call.params, "position"));
}

json AnswerReferences(const DocumentCall& call) {
    const json* context = FindMember(call.params, "context");
    const bool withDeclaration =
        context != nullptr && BoolMember(*context, "includeDeclaration", false);
    return References(call.uri, call.version.text, call.version.model,
                      PositionMember(call.params, "position"), withDeclaration);
}

json AnswerSymbols(const DocumentCall& call) {
    return Symbols(call.version.text, call.version.model);
}

json AnswerCompletion(const DocumentCall& call) {
    return Completion(call.version.text, call.version.model,
                      PositionMember(call.params, "position"));
}

json AnswerCodeActions(const DocumentCall& call) {
    return CodeActions(call.uri, call.version.text, call.version.model, call.params);
}

// Every method the server knows: what answers it, and the capability that announces it. The
// dispatch and the answer to "initialize" both come from here.
struct Method {
    const char* name;
    void (*notification)(Call&);           // for a notification
    json (*request)(const DocumentCall&);  // for a request about a document
    const char* capability;                // announced in "initialize", when not null
    json capabilityValue;
};

const std::vector<Method>& Methods() {
    static const std::vector<Method> methods = {
        {"textDocument/didOpen", DidOpen, nullptr, nullptr, nullptr},
        {"textDocument/didChange", DidChange, nullptr, nullptr, nullptr},
        {"textDocument/didClose", DidClose, nullptr, nullptr, nullptr},
        {"textDocument/hover", nullptr, AnswerHover, "hoverProvider", true},
        {"textDocument/definition", nullptr, AnswerDefinition, "definitionProvider", true},
        {"textDocument/references", nullptr, AnswerReferences, "referencesProvider", true},
        {"textDocument/documentSymbol", nullptr, AnswerSymbols, "documentSymbolProvider", true},
        {"textDocument/completion",
         nullptr,
         AnswerCompletion,
         "completionProvider",
         {{"triggerCharacters", json::array({"["})}}},
        {"textDocument/codeAction", nullptr, AnswerCodeActions, "codeActionProvider", true},
    };
    return methods;
}

const Method* FindMethod(const std::string& name) {
    for (const Method& method : Methods()) {
        if (name == method.name) {
            return &method;
        }
    }
    return nullptr;
}

json Capabilities() {
    json capabilities = {{"textDocumentSync", {{"openClose", true}, {"change", 2}}}};
    for (const Method& method : Methods()) {
        if (method.capability != nullptr) {
            capabilities[method.capability] = method.capabilityValue;
        }
    }
    return {{"capabilities", capabilities}, {"serverInfo", {{"name", "tombolix"}}}};
}

// The lifecycle's requests and notifications; false for any other method.
bool HandleLifecycle(LspServer& server, const LspMessage& message, std::vector<json>& out) {
    const bool isRequest = message.kind == LspMessage::Kind::Request;
    if (message.method == "exit") {
        server.exited = true;
        return true;
    }
    if (message.method == "initialize" && isRequest) {
        if (server.state != LspServer::State::Starting) {
            out.push_back(LspError(message.id, INVALID_REQUEST, "initialize came before"));
        } else {
            server.state = LspServer::State::Running;
            out.push_back(LspResponse(message.id, Capabilities()));
        }
        return true;
    }
    if (message.method == "initialized" && !isRequest) {
        return true;
    }
    if (message.method == "shutdown" && isRequest && server.state == LspServer::State::Running) {
        server.state = LspServer::State::ShutDown;
        out.push_back(LspResponse(message.id, nullptr));
        return true;
    }
    return false;
}

}  // namespace

std::vector<json> HandleLspMessage(LspServer& server, const std::string& body) {
    std::vector<json> out;
    json refusal;
    const std::optional<LspMessage> message = ReadLspMessage(body, refusal);
    if (!message) {
        return {refusal};
    }
    if (message->kind == LspMessage::Kind::Response || HandleLifecycle(server, *message, out)) {
        return out;
    }
    const bool isRequest = message->kind == LspMessage::Kind::Request;
    if (server.state != LspServer::State::Running) {
        if (isRequest) {
            out.push_back(
                server.state == LspServer::State::Starting
                    ? LspError(message->id, SERVER_NOT_INITIALIZED, "the server is not initialized")
                    : LspError(message->id, INVALID_REQUEST, "the server is shut down"));
        }
        return out;
    }
    const Method* method = FindMethod(message->method);
    if (method == nullptr ||
        (isRequest ? method->request == nullptr : method->notification == nullptr)) {
        if (isRequest) {
            out.push_back(
                LspError(message->id, METHOD_NOT_FOUND, "unknown method " + message->method));
        }
        return out;  // notifications that the server does not know are for others
    }
    try {
        if (!isRequest) {
            Call call{server, message->params, out};
            method->notification(call);
            return out;
        }
        const std::string& uri = DocumentUri(message->params);
        const auto found = server.documents.find(uri);
        if (found == server.documents.end()) {
            out.push_back(LspError(message->id, REQUEST_FAILED, "the document is not open"));
            return out;
        }
        const std::shared_ptr<const LspVersion> version = CurrentVersion(found->second);
        out.push_back(LspResponse(message->id, method->request({uri, *version, message->params})));
    } catch (const LspParamsError& error) {
        const std::string text = message->method + ": " + error.what();
        out.push_back(isRequest ? LspError(message->id, INVALID_PARAMS, text)
                                : LspNotification("window/logMessage",
                                                  {{"type", MESSAGE_ERROR}, {"message", text}}));
    }
    return out;
}

std::vector<json> PublishDiagnostics(LspServer& server) {
    std::vector<json> notifications;
    for (const std::string& uri : server.changed) {
        const auto found = server.documents.find(uri);
        if (found == server.documents.end()) {
            continue;
        }
        // The checks read the text themselves: the version's model is read only for requests.
        const OpenDocument& open = found->second;
        const LspText text =
            open.version ? open.version->text : MakeLspText(DocumentText(open.document));
        notifications.push_back(
            LspNotification("textDocument/publishDiagnostics",
                            {{"uri", uri}, {"diagnostics", Diagnostics(uri, open, text)}}));
    }
    server.changed.clear();
    return notifications;
}

}  // namespace tombolix
