// How long the language server takes, on a pickup file of about 1 MB, to have the diagnostics
// ready after a one-character change (the change applied, the file checked, the diagnostics
// made), and to answer a hover after a burst of 10,000 one-character changes.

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

nlohmann::json OneCharacterChange(const std::string& uri, int version) {
    // Alternately a "9" typed into the first list's "Max", and taken out again.
    const bool add = version % 2 == 0;
    const nlohmann::json change = {{"range",
                                    {{"start", {{"line", 77}, {"character", 4}}},
                                     {"end", {{"line", 77}, {"character", add ? 4 : 5}}}}},
                                   {"text", add ? "9" : ""}};
    return Message("textDocument/didChange",
                   {{"textDocument", {{"uri", uri}, {"version", version}}},
                    {"contentChanges", nlohmann::json::array({change})}});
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

}  // namespace
