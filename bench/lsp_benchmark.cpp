// How long the language server takes to have the diagnostics of a pickup file of about 1 MB
// ready after a one-character change: the change applied, the file checked, the diagnostics made.

#include <benchmark/benchmark.h>

#include <string>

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

void DiagnosticsAfterOneCharacterChange(benchmark::State& state) {
    const std::string text = LargePickupFile();
    tombolix::LspServer server;
    const std::string uri = "file:///bench/pickup.ini";
    tombolix::HandleLspMessage(
        server, Message("textDocument/didOpen",
                        {{"textDocument",
                          {{"uri", uri}, {"languageId", "ini"}, {"version", 1}, {"text", text}}}})
                    .dump());
    tombolix::PublishDiagnostics(server);
    int version = 1;
    for (auto _ : state) {
        // Alternately a "9" typed into the first list's "Max", and taken out again.
        const bool add = version % 2 == 1;
        const nlohmann::json change = {{"range",
                                        {{"start", {{"line", 77}, {"character", 4}}},
                                         {"end", {{"line", 77}, {"character", add ? 4 : 5}}}}},
                                       {"text", add ? "9" : ""}};
        tombolix::HandleLspMessage(
            server, Message("textDocument/didChange",
                            {{"textDocument", {{"uri", uri}, {"version", ++version}}},
                             {"contentChanges", nlohmann::json::array({change})}})
                        .dump());
        benchmark::DoNotOptimize(tombolix::PublishDiagnostics(server));
    }
    state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(DiagnosticsAfterOneCharacterChange)->Unit(benchmark::kMillisecond);

}  // namespace
