// How long the language server takes, on a pickup file of about 1 MB, to have the diagnostics
// ready after a one-character change (the change applied, the file checked, the diagnostics
// made), and to answer a hover after a burst of 10,000 one-character changes; and the heavy
// requests on documents near the 4 MiB limit, each the first on its version (a change before
// it): a hover on a template of 1,365 tokens over a list of 32,768 entries, the outline of
// 699,000 lines of "x=[y]", and, for a list named by 1.39 million tokens, its references, its
// highlights, the semantic tokens of the document, and its diagnostics when the list is missing.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "lsp_server.h"

namespace {

std::string LargePickupFile() {
    std::string file = "[CODE]\n";
    for (int code = 0; code < 75; ++code) {
        file += "code" + std::to_string(code) + "=[list" + std::to_string(code) + "] and [list" +
                std::to_string((code + 1) % 75) + "]\n";
    }
    for (int list = 0; list < 75; ++list) {
        file += "[list" + std::to_string(list) + "]\nMax=1000\n";
        for (int entry = 1; entry <= 1000; ++entry) {
            file += std::to_string(entry) + "=entry " + std::to_string(entry) + "\n";
        }
    }
    return file;
}

nlohmann::json Message(const std::string& method, nlohmann::json params) {
    return {{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}};
}

// The change `change` that makes version `version` of the document `uri`.
nlohmann::json DidChange(const std::string& uri, int version, nlohmann::json change) {
    return Message("textDocument/didChange",
                   {{"textDocument", {{"uri", uri}, {"version", version}}},
                    {"contentChanges", nlohmann::json::array({std::move(change)})}});
}

nlohmann::json OneCharacterChange(const std::string& uri, int version) {
    // Alternately a "9" typed into the first list's "Max", and taken out again.
    const bool add = version % 2 == 0;
    return DidChange(uri, version,
                     {{"range",
                       {{"start", {{"line", 77}, {"character", 4}}},
                        {"end", {{"line", 77}, {"character", add ? 4 : 5}}}}},
                      {"text", add ? "9" : ""}});
}

// The first line of a document that starts with "; 0" made "; 0" or "; 1" by turns.
nlohmann::json FirstLineChange(const std::string& uri, int version) {
    return DidChange(
        uri, version,
        {{"range",
          {{"start", {{"line", 0}, {"character", 2}}}, {"end", {{"line", 0}, {"character", 3}}}}},
         {"text", std::to_string(version % 2)}});
}

// A server with the large file open, its first diagnostics published.
void OpenLargeFile(tombolix::LspServer& server, const std::string& uri, const std::string& text) {
    tombolix::HandleLspMessage(server, nlohmann::json({{"jsonrpc", "2.0"},
                                                       {"id", 1},
                                                       {"method", "initialize"},
                                                       {"params", nlohmann::json::object()}})
                                           .dump());
    tombolix::HandleLspMessage(
        server, Message("textDocument/didOpen",
                        {{"textDocument",
                          {{"uri", uri}, {"languageId", "ini"}, {"version", 1}, {"text", text}}}})
                    .dump());
    tombolix::PublishDiagnostics(server);
}

void DiagnosticsAfterOneCharacterChange(benchmark::State& state) {
    const std::string text = LargePickupFile();
    tombolix::LspServer server;
    const std::string uri = "file:///bench/pickup.ini";
    OpenLargeFile(server, uri, text);
    int version = 1;
    for (auto _ : state) {
        tombolix::HandleLspMessage(server, OneCharacterChange(uri, ++version).dump());
        benchmark::DoNotOptimize(tombolix::PublishDiagnostics(server));
    }
    state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(DiagnosticsAfterOneCharacterChange)->Unit(benchmark::kMillisecond);

void HoverAfterBurstOfChanges(benchmark::State& state) {
    const std::string text = LargePickupFile();
    tombolix::LspServer server;
    const std::string uri = "file:///bench/pickup.ini";
    OpenLargeFile(server, uri, text);
    std::vector<std::string> burst;
    for (int version = 2; version < 10002; ++version) {
        burst.push_back(OneCharacterChange(uri, version).dump());
    }
    const std::string hover =
        nlohmann::json(
            {{"jsonrpc", "2.0"},
             {"id", 2},
             {"method", "textDocument/hover"},
             {"params",
              {{"textDocument", {{"uri", uri}}}, {"position", {{"line", 1}, {"character", 9}}}}}})
            .dump();
    for (auto _ : state) {
        for (const std::string& change : burst) {
            tombolix::HandleLspMessage(server, change);
        }
        benchmark::DoNotOptimize(tombolix::HandleLspMessage(server, hover));
    }
    state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(HoverAfterBurstOfChanges)->Unit(benchmark::kMillisecond);

nlohmann::json Request(const std::string& method, nlohmann::json params) {
    return {{"jsonrpc", "2.0"}, {"id", 2}, {"method", method}, {"params", std::move(params)}};
}

nlohmann::json Position(const std::string& uri, int line, int character) {
    return {{"textDocument", {{"uri", uri}}},
            {"position", {{"line", line}, {"character", character}}}};
}

// Each iteration changes the first line of the document, `text` after a line "; 0"
// (FirstLineChange), and then asks `ask(server)`, which reads the new version.
template <typename Ask>
void AskOnEachVersion(benchmark::State& state, const std::string& text, Ask ask) {
    tombolix::LspServer server;
    const std::string uri = "file:///bench/pickup.ini";
    OpenLargeFile(server, uri, "; 0\n" + text);
    int version = 1;
    for (auto _ : state) {
        tombolix::HandleLspMessage(server, FirstLineChange(uri, ++version).dump());
        benchmark::DoNotOptimize(ask(server));
    }
    state.counters["bytes"] = static_cast<double>(text.size());
}

// AskOnEachVersion with `request`.
void FirstRequestOnEachVersion(benchmark::State& state, const std::string& text,
                               const nlohmann::json& request) {
    const std::string body = request.dump();
    AskOnEachVersion(state, text, [&](tombolix::LspServer& server) {
        return tombolix::HandleLspMessage(server, body);
    });
}

void HoverOnLongTemplate(benchmark::State& state) {
    std::string text = "[CODE]\nk=";
    for (int token = 0; token < 1365; ++token) {
        text += "[l]";
    }
    text += "\n[l]\nMax=32768\n";
    for (int entry = 1; entry <= 32768; ++entry) {
        text += std::to_string(entry) + "=e" + std::to_string(entry) + "\n";
    }
    FirstRequestOnEachVersion(
        state, text, Request("textDocument/hover", Position("file:///bench/pickup.ini", 2, 0)));
}
BENCHMARK(HoverOnLongTemplate)->Unit(benchmark::kMillisecond);

void OutlineOfShortLines(benchmark::State& state) {
    std::string text;
    for (int line = 0; line < 699000; ++line) {
        text += "x=[y]\n";
    }
    FirstRequestOnEachVersion(state, text,
                              Request("textDocument/documentSymbol",
                                      {{"textDocument", {{"uri", "file:///bench/pickup.ini"}}}}));
}
BENCHMARK(OutlineOfShortLines)->Unit(benchmark::kMillisecond);

// 1016 templates of 1365 tokens each, all naming [l]; with its section, when `list`.
std::string ManyTokens(bool list) {
    std::string text = "[CODE]\n";
    std::string tokens;
    for (int token = 0; token < 1365; ++token) {
        tokens += "[l]";
    }
    for (int key = 0; key < 1016; ++key) {
        text += "k" + std::to_string(key) + "=" + tokens + "\n";
    }
    return list ? text + "[l]\nMax=1\n1=a\n" : text;
}

void ReferencesOfManyTokens(benchmark::State& state) {
    nlohmann::json params = Position("file:///bench/pickup.ini", 2, 5);
    params["context"] = {{"includeDeclaration", true}};
    FirstRequestOnEachVersion(state, ManyTokens(true), Request("textDocument/references", params));
}
BENCHMARK(ReferencesOfManyTokens)->Unit(benchmark::kMillisecond);

void HighlightsOfManyTokens(benchmark::State& state) {
    FirstRequestOnEachVersion(
        state, ManyTokens(true),
        Request("textDocument/documentHighlight", Position("file:///bench/pickup.ini", 2, 5)));
}
BENCHMARK(HighlightsOfManyTokens)->Unit(benchmark::kMillisecond);

void SemanticTokensOfManyTokens(benchmark::State& state) {
    FirstRequestOnEachVersion(state, ManyTokens(true),
                              Request("textDocument/semanticTokens/full",
                                      {{"textDocument", {{"uri", "file:///bench/pickup.ini"}}}}));
}
BENCHMARK(SemanticTokensOfManyTokens)->Unit(benchmark::kMillisecond);

// The diagnostics after a one-character change, each use of the missing list among them.
void DiagnosticsOfManyUsesOfMissingList(benchmark::State& state) {
    AskOnEachVersion(state, ManyTokens(false), [](tombolix::LspServer& server) {
        return tombolix::PublishDiagnostics(server);
    });
}
BENCHMARK(DiagnosticsOfManyUsesOfMissingList)->Unit(benchmark::kMillisecond);

}  // namespace
