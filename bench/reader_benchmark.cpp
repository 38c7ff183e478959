// How fast a Pickup call goes against the floor measured in the same run, one pure read of the
// file (open, read in 64 KiB pieces into a fixed buffer, close), and against two peers: SimpleIni
// loading the whole file once a call, and inih parsing the file afresh for each lookup; and beside
// the floor, two that the library's design cannot go below: the system calls of a call alone, and
// the pure read with a search for headers. The calls measured: five tokens with their lists at
// the start, the middle and the end of files of 1 KB, 100 KB, 10 MB and 100 MB; a token naming a
// list that the file does not hold, which reads the whole file; a template without tokens.
// call_costs.cpp counts what one call costs besides its time. Run with the `bench` preset;
// doc/performance.md has the figures, and bench/ratios.py turns a run into them.

// Debian builds SimpleIni with ICU for its conversions, which the narrow-character class it is
// measured with does not use.
#define SI_CONVERT_ICU
#include <SimpleIni.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <ini.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "pickup/pickup_name.h"
#include "pickup_files.h"
#include "platform/change_check.h"
#include "tombolix.h"

namespace {

using bench::FileName;
using bench::FileSizes;
using bench::FileSizesAndLayouts;
using bench::kLayouts;
using bench::PathOf;
using bench::SizeArg;

constexpr std::size_t kPieceSize = 64 * 1024;

void SetBytes(benchmark::State& state, std::size_t size) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(size));
}

// Opens `path`, reads the whole file in 64 KiB pieces into a fixed buffer, giving each to
// `piece(start, end)`, and closes it. A buffer the size of the file would fall out of the
// processor's caches on the large files and flatter the ratios.
template <typename Piece>
void ReadInPieces(const std::string& path, Piece piece) {
    static char buffer[kPieceSize];
    const int descriptor = open(path.c_str(), O_RDONLY);
    ssize_t got = 0;
    while ((got = read(descriptor, buffer, sizeof buffer)) > 0) {
        piece(static_cast<const char*>(buffer), static_cast<const char*>(buffer + got));
    }
    close(descriptor);
}

// The floor: the file read in pieces, and nothing else.
std::size_t PureRead(const std::string& path) {
    std::size_t bytes = 0;
    ReadInPieces(path, [&](const char* start, const char* end) {
        bytes += static_cast<std::size_t>(end - start);
    });
    return bytes;
}

void PureReadOfFile(benchmark::State& state) {
    const std::string path = PathOf(SizeArg(state));
    for (auto _ : state) {
        benchmark::DoNotOptimize(PureRead(path));
    }
    SetBytes(state, SizeArg(state));
}
BENCHMARK(PureReadOfFile)->Apply(FileSizes)->Unit(benchmark::kMicrosecond);

// The pure read with a search of each piece for "[", the byte that opens a section header: what
// no reader can go below that has to find the headers of a file, as a lookup of a section at its
// end, or of one it does not hold, has to.
std::size_t PureReadAndScan(const std::string& path) {
    std::size_t brackets = 0;
    ReadInPieces(path, [&](const char* at, const char* end) {
        while ((at = static_cast<const char*>(std::memchr(at, '[', end - at))) != nullptr) {
            ++brackets;
            ++at;
        }
    });
    return brackets;
}

void PureReadAndScanOfFile(benchmark::State& state) {
    const std::string path = PathOf(SizeArg(state));
    for (auto _ : state) {
        benchmark::DoNotOptimize(PureReadAndScan(path));
    }
    SetBytes(state, SizeArg(state));
}
BENCHMARK(PureReadAndScanOfFile)->Apply(FileSizes)->Unit(benchmark::kMicrosecond);

// The system calls of a call on a small file left alone, and nothing else: the current directory
// read for the path limit, the open by the relative name, the status, one read of the size that
// the status gave, the clock that dates the file's last change, the status again for the change
// check, the close. No call on that file goes below it.
void CallSystemCalls(benchmark::State& state) {
    bench::EnterDirectory();
    const std::string& name = FileName(SizeArg(state));
    static char buffer[kPieceSize];
    for (auto _ : state) {
        char directory[tombolix::PATH_CAPACITY];
        benchmark::DoNotOptimize(getcwd(directory, sizeof directory));
        const int descriptor = open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        struct stat status {};
        fstat(descriptor, &status);
        benchmark::DoNotOptimize(
            pread(descriptor, buffer, static_cast<std::size_t>(status.st_size), 0));
        struct timespec now {};
        clock_gettime(CLOCK_REALTIME, &now);
        fstat(descriptor, &status);
        close(descriptor);
        benchmark::DoNotOptimize(now);
    }
}
BENCHMARK(CallSystemCalls)->Arg(1000)->Unit(benchmark::kMicrosecond);

// What every call pays before it reads a byte.
void OpenStatClose(benchmark::State& state) {
    const std::string path = PathOf(SizeArg(state));
    for (auto _ : state) {
        const int descriptor = open(path.c_str(), O_RDONLY);
        struct stat status {};
        fstat(descriptor, &status);
        close(descriptor);
        benchmark::DoNotOptimize(status.st_size);
    }
}
BENCHMARK(OpenStatClose)->Arg(1000)->Unit(benchmark::kMicrosecond);

// Whole Pickup calls of the code `code` on the file `name` below the run's folder, which is
// `size` bytes long.
void CallPickup(benchmark::State& state, const std::string& name, const char* code,
                std::size_t size) {
    bench::EnterDirectory();
    bench::Request request(name, code);
    char reply[REPLY_CAPACITY];
    for (auto _ : state) {
        Pickup(request.Fresh(), reply);
        benchmark::DoNotOptimize(reply);
    }
    if (std::strncmp(reply, "NOTICE alice ", 13) != 0) {
        state.SkipWithError("no reply");
    }
    SetBytes(state, size);
}

// The template and, for each of five tokens, "Max" and an entry.
void PickupFiveTokens(benchmark::State& state) {
    CallPickup(state, FileName(SizeArg(state)), kLayouts[static_cast<std::size_t>(state.range(1))],
               SizeArg(state));
}
BENCHMARK(PickupFiveTokens)->Apply(FileSizesAndLayouts)->Unit(benchmark::kMicrosecond);

// The template, and a "Max" that the whole file is read to find absent.
void PickupMissingList(benchmark::State& state) {
    CallPickup(state, FileName(SizeArg(state)), "missing", SizeArg(state));
}
BENCHMARK(PickupMissingList)->Apply(FileSizes)->Unit(benchmark::kMicrosecond);

// The template alone.
void PickupNoTokens(benchmark::State& state) {
    CallPickup(state, FileName(SizeArg(state)), "plain", SizeArg(state));
}
BENCHMARK(PickupNoTokens)->Arg(1000)->Unit(benchmark::kMicrosecond);

// The five-token call on a copy of the 1 KB file written in place just now, as a program that
// edits a pickup file leaves it, once it has held still as long as a call waits for: calls on it
// compare its bytes before and after their lookups. Each run takes well under the time for which
// the file counts as changed recently.
void PickupFiveTokensJustWritten(benchmark::State& state) {
    const std::string path = bench::InDirectory("written.ini");
    std::filesystem::copy_file(PathOf(1000), path,
                               std::filesystem::copy_options::overwrite_existing);
    const int descriptor = open(path.c_str(), O_WRONLY);
    benchmark::DoNotOptimize(pwrite(descriptor, "[", 1, 0));
    close(descriptor);
    std::this_thread::sleep_for(std::chrono::nanoseconds(tombolix::STILL_NANOSECONDS));
    CallPickup(state, "written.ini", kLayouts[0], 1000);
}
BENCHMARK(PickupFiveTokensJustWritten)->Unit(benchmark::kMicrosecond);

// The five tokens of `templateText`, as the peers' calls find them.
std::vector<std::string> TokensOf(const std::string& templateText) {
    std::vector<std::string> tokens;
    std::size_t open = templateText.find('[');
    while (open != std::string::npos) {
        const std::size_t close = templateText.find(']', open);
        tokens.push_back(templateText.substr(open + 1, close - open - 1));
        open = templateText.find('[', close);
    }
    return tokens;
}

// The entry that each peer's call picks: the same for every peer, and somewhere in the list.
long Pick(long count, std::size_t token) {
    return count == 0 ? 0 : static_cast<long>(token * 7919 % static_cast<std::size_t>(count)) + 1;
}

// SimpleIni loads the whole file once a call and answers every lookup from memory.
std::string SimpleIniCall(const std::string& path, const char* codeKey) {
    CSimpleIniA ini;
    ini.LoadFile(path.c_str());
    const std::string templateText = ini.GetValue("CODE", codeKey, "");
    std::string reply;
    std::size_t token = 0;
    for (const std::string& list : TokensOf(templateText)) {
        const long count = ini.GetLongValue(list.c_str(), "Max", 0);
        reply += ini.GetValue(list.c_str(), std::to_string(Pick(count, token++)).c_str(), "");
    }
    return reply;
}

struct InihLookup {
    const char* section;
    const char* key;
    std::string value;
    bool found = false;
};

int TakeFirstValue(void* user, const char* section, const char* key, const char* value) {
    InihLookup& lookup = *static_cast<InihLookup*>(user);
    if (!lookup.found && strcasecmp(section, lookup.section) == 0 &&
        strcasecmp(key, lookup.key) == 0) {
        lookup.value = value;
        lookup.found = true;
    }
    return 1;
}

// inih parses the file anew for each lookup, as a reader without a cache does.
std::string InihValue(const std::string& path, const char* section, const char* key) {
    InihLookup lookup{section, key, {}};
    ini_parse(path.c_str(), TakeFirstValue, &lookup);
    return lookup.value;
}

std::string InihCall(const std::string& path, const char* codeKey) {
    const std::string templateText = InihValue(path, "CODE", codeKey);
    std::string reply;
    std::size_t token = 0;
    for (const std::string& list : TokensOf(templateText)) {
        const long count = std::strtol(InihValue(path, list.c_str(), "Max").c_str(), nullptr, 10);
        reply += InihValue(path, list.c_str(), std::to_string(Pick(count, token++)).c_str());
    }
    return reply;
}

template <std::string (*Call)(const std::string&, const char*)>
void PeerFiveTokens(benchmark::State& state) {
    const std::string path = PathOf(SizeArg(state));
    const char* const codeKey = kLayouts[static_cast<std::size_t>(state.range(1))];
    std::string reply;
    for (auto _ : state) {
        reply = Call(path, codeKey);
        benchmark::DoNotOptimize(reply);
    }
    if (reply.empty()) {
        state.SkipWithError("no reply");
    }
    SetBytes(state, SizeArg(state));
}
BENCHMARK_TEMPLATE(PeerFiveTokens, SimpleIniCall)
    ->Name("SimpleIniFiveTokens")
    ->Apply(FileSizesAndLayouts)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(PeerFiveTokens, InihCall)
    ->Name("InihFiveTokens")
    ->Apply(FileSizesAndLayouts)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
