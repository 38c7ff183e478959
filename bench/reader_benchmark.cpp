// How fast the profile reader goes against two floors, reading the same bytes and reading them
// with a scan for line breaks, and how much memory a lookup takes. Run with the `bench` preset;
// README.md has the figures.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/profile_file.h"
#include "tombolix.h"

namespace {

constexpr std::size_t kReadSize = 64 * 1024;

const std::filesystem::path& Directory() {
    static const std::filesystem::path directory = [] {
        const auto path =
            std::filesystem::temp_directory_path() / ("tombolix-bench-" + std::to_string(getpid()));
        std::filesystem::create_directories(path);
        return path;
    }();
    return directory;
}

// A pickup file of about `megabytes` MB: lists of 1000 entries of a typical length, with the
// section [CODE] and the key "key" in its first, middle and last list.
std::string LargeFile(int megabytes) {
    const std::string name = "large-" + std::to_string(megabytes) + ".ini";
    const std::filesystem::path path = Directory() / name;
    if (!std::filesystem::exists(path)) {
        std::ofstream out(path, std::ios::binary);
        const std::size_t target = static_cast<std::size_t>(megabytes) * 1000 * 1000;
        std::size_t written = 0;
        for (int list = 0; written < target; ++list) {
            std::string section = "[list" + std::to_string(list) + "]\nMax=1000\n";
            for (int entry = 1; entry <= 1000; ++entry) {
                section += std::to_string(entry) + "=an entry of a list, number " +
                           std::to_string(entry) + "\n";
            }
            out << section;
            written += section.size();
        }
    }
    return path.string();
}

std::string SmallFile() {
    const std::filesystem::path path = Directory() / "small.ini";
    if (!std::filesystem::exists(path)) {
        std::string file = "[CODE]\nfive=[greeting] [name], the [thing] is [colour] and [mood].\n";
        for (const char* list : {"greeting", "name", "thing", "colour", "mood"}) {
            file += "[" + std::string(list) + "]\nMax=40\n";
            for (int entry = 1; entry <= 40; ++entry) {
                file +=
                    std::to_string(entry) + "=" + list + " number " + std::to_string(entry) + "\n";
            }
        }
        std::ofstream(path, std::ios::binary) << file;
    }
    return path.string();
}

// The lower floor: open, read the whole file in large blocks into a fixed buffer, close.
std::size_t PureRead(const std::string& path) {
    static char buffer[kReadSize];
    const int descriptor = open(path.c_str(), O_RDONLY);
    std::size_t bytes = 0;
    ssize_t got = 0;
    while ((got = read(descriptor, buffer, sizeof buffer)) > 0) {
        bytes += static_cast<std::size_t>(got);
    }
    close(descriptor);
    return bytes;
}

// The floor with a scan: as PureRead, and find every line break with memchr.
std::size_t RawRead(const std::string& path) {
    static char buffer[kReadSize];
    const int descriptor = open(path.c_str(), O_RDONLY);
    std::size_t lines = 0;
    ssize_t got = 0;
    while ((got = read(descriptor, buffer, sizeof buffer)) > 0) {
        const char* at = buffer;
        const char* const end = buffer + got;
        while ((at = static_cast<const char*>(std::memchr(at, '\n', end - at))) != nullptr) {
            ++lines;
            ++at;
        }
    }
    close(descriptor);
    return lines;
}

std::string LookUp(const std::string& path, const char* section, const char* key) {
    const tombolix::ProfileFileHandle file = tombolix::OpenProfileFile(path);
    return tombolix::ProfileString(*file, section, key, REPLY_CAPACITY);
}

void SetBytes(benchmark::State& state, const std::string& path, int reads) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * reads *
                            static_cast<std::int64_t>(std::filesystem::file_size(path)));
}

void PureReadLarge(benchmark::State& state) {
    const std::string path = LargeFile(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(PureRead(path));
    }
    SetBytes(state, path, 1);
}
BENCHMARK(PureReadLarge)->Arg(10)->Arg(20)->Unit(benchmark::kMillisecond);

void RawReadLarge(benchmark::State& state) {
    const std::string path = LargeFile(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(RawRead(path));
    }
    SetBytes(state, path, 1);
}
BENCHMARK(RawReadLarge)->Arg(10)->Arg(20)->Unit(benchmark::kMillisecond);

void MissLarge(benchmark::State& state) {
    const std::string path = LargeFile(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(LookUp(path, "nosuchlist", "key"));
    }
    SetBytes(state, path, 1);
}
BENCHMARK(MissLarge)->Arg(10)->Arg(20)->Unit(benchmark::kMillisecond);

// A hit on the first, a middle and the last list of the 20 MB file.
void HitLarge(benchmark::State& state) {
    const std::string path = LargeFile(20);
    const std::string list = "list" + std::to_string(state.range(0));
    for (auto _ : state) {
        benchmark::DoNotOptimize(LookUp(path, list.c_str(), "500"));
    }
}
BENCHMARK(HitLarge)->Arg(0)->Arg(270)->Arg(540)->Unit(benchmark::kMillisecond);

void RawReadSmallElevenTimes(benchmark::State& state) {
    const std::string path = SmallFile();
    for (auto _ : state) {
        for (int i = 0; i < 11; ++i) {
            benchmark::DoNotOptimize(RawRead(path));
        }
    }
    SetBytes(state, path, 11);
}
BENCHMARK(RawReadSmallElevenTimes)->Unit(benchmark::kMicrosecond);

// A whole Pickup call: the template and, for each of five tokens, "Max" and an entry.
void PickupFiveTokens(benchmark::State& state) {
    const std::string path = SmallFile();
    std::filesystem::current_path(Directory());
    char reply[REPLY_CAPACITY];
    for (auto _ : state) {
        char request[] = "bot alice small.ini five";
        Pickup(request, reply);
        benchmark::DoNotOptimize(reply);
    }
    SetBytes(state, path, 11);
}
BENCHMARK(PickupFiveTokens)->Unit(benchmark::kMicrosecond);

long StatusKilobytes(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0) {
            return std::stol(line.substr(std::strlen(field)));
        }
    }
    return -1;
}

// How far the process's peak memory rises above its memory before a miss on the whole file.
void PeakMemoryOfMiss(benchmark::State& state) {
    const std::string path = LargeFile(static_cast<int>(state.range(0)));
    long growth = 0;
    long peak = 0;
    for (auto _ : state) {
        // Writing 5 to clear_refs resets the peak to the present.
        std::ofstream("/proc/self/clear_refs") << "5";
        const long before = StatusKilobytes("VmRSS:");
        benchmark::DoNotOptimize(LookUp(path, "nosuchlist", "key"));
        peak = StatusKilobytes("VmHWM:");
        growth = peak - before;
    }
    state.counters["peak_kB"] = static_cast<double>(peak);
    state.counters["peak_growth_kB"] = static_cast<double>(growth);
}
BENCHMARK(PeakMemoryOfMiss)->Arg(20)->Arg(200)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
