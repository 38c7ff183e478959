// Calls while another program changes the pickup file: written in place, or replaced by a rename
// or a deletion. Every reply must be one that a single state of the file gives, and the program
// that replaces or deletes the file must not be kept out for longer than a call. What each
// scenario saw is printed, as the counts are the evidence; only what must never happen (a mixed
// reply, a missing one where the file always exists) is asserted, not how fast anything went.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/host.h"
#include "support/platform.h"

namespace tombolix {
namespace {

using testing::CallPickup;
using testing::HostTest;
using testing::PickupFunction;
using testing::RenameOver;
using testing::WriteInPlace;

using Clock = std::chrono::steady_clock;

// Replacements race eight callers. Writes in place race two: then a call lasts less than the
// 10 ms between two rewrites on every target (the Windows reader, under Wine, serialises its
// lookups, so each caller more makes every call wait for the others' lookups).
constexpr int REPLACEMENT_CALLERS = 8;
constexpr int REWRITE_CALLERS = 2;

// Each scenario runs this long, so that the counts are large and the test stays short.
constexpr std::chrono::milliseconds SCENARIO_TIME(1500);

// Version `version` of the pickup file. Every version has the same size, and its one reply
// names the version three times: in the template at the top and in two entries at the far end,
// with filler between, so that the two ends lie in different pages and a read that meets a
// write sees parts of two versions.
std::string Version(int version) {
    char number[8];
    std::snprintf(number, sizeof number, "%06d", version % 1000000);
    const std::string n = number;
    std::string file = "[CODE]\nk=V" + n + " [a] [b]\n[filler]\n";
    for (int i = 0; file.size() < 3 * 4096; ++i) {
        file += "line" + std::to_string(i) + "=some text that a lookup reads past\n";
    }
    return file + "[a]\nMax=1\n1=A" + n + "\n[b]\nMax=1\n1=B" + n + "\n";
}

// Whether `reply` is the one reply of a single version of the file.
bool FromOneVersion(const std::string& reply, const std::string& target) {
    const std::string start = "NOTICE " + target + " V";
    if (reply.rfind(start, 0) != 0 || reply.size() != start.size() + 6 + 8 + 8) {
        return false;
    }
    const std::string n = reply.substr(start.size(), 6);
    return reply == start + n + " A" + n + " B" + n;
}

struct Tally {
    std::atomic<long> calls{0};
    std::atomic<long> mixed{0};   // a reply that no single version gives
    std::atomic<long> silent{0};  // the reply buffer left untouched
};

// Calls Pickup for `file` from `threads` threads back to back until `stop`.
void CallUntil(PickupFunction pickup, const std::string& file, int threads, Clock::time_point stop,
               Tally& tally) {
    std::vector<std::thread> callers;
    for (int thread = 0; thread < threads; ++thread) {
        callers.emplace_back([&, thread] {
            const std::string target = "t" + std::to_string(thread);
            while (Clock::now() < stop) {
                const std::optional<std::string> reply =
                    CallPickup(pickup, "bot " + target + " " + file + " k").reply;
                ++tally.calls;
                if (!reply) {
                    ++tally.silent;
                } else if (!FromOneVersion(*reply, target)) {
                    ++tally.mixed;
                    if (tally.mixed == 1) {
                        std::cout << "  first mixed reply: " << *reply << "\n";
                    }
                }
            }
        });
    }
    for (std::thread& caller : callers) {
        caller.join();
    }
}

class FileChangesTest : public HostTest {};

// How a program rewrites the file in place: the pause between two rewrites, none meaning that it
// writes again at once, as fast as it can.
struct RewriteCase {
    const char* name;
    std::chrono::milliseconds pause;
};

const RewriteCase kRewriteCases[] = {
    {"every 10 ms", std::chrono::milliseconds(10)},
    {"continuously", std::chrono::milliseconds(0)},
};

TEST_F(FileChangesTest, WritesInPlaceGiveRepliesFromOneVersion) {
    for (const RewriteCase& c : kRewriteCases) {
        WriteFile("p.ini", Version(0));
        const std::string path = (Path() / "p.ini").string();
        const Clock::time_point stop = Clock::now() + SCENARIO_TIME;
        std::atomic<long> rewrites{0};
        std::thread writer([&] {
            for (int version = 1; Clock::now() < stop; ++version) {
                if (WriteInPlace(path, Version(version))) {
                    ++rewrites;
                }
                std::this_thread::sleep_for(c.pause);
            }
        });
        Tally tally;
        CallUntil(pickup_, "p.ini", REWRITE_CALLERS, stop, tally);
        writer.join();
        std::cout << "writes in place " << c.name << ": " << tally.calls << " calls from "
                  << REWRITE_CALLERS << " threads, " << tally.mixed << " mixed, " << tally.silent
                  << " silent, " << rewrites << " rewrites\n";
        EXPECT_EQ(tally.mixed, 0) << c.name;
        EXPECT_GT(rewrites, 0) << c.name;
        EXPECT_GT(tally.calls, 0) << c.name;
    }
}

// How a program puts a new version in the file's place: renamed over it, or after deleting it.
struct ReplacementCase {
    const char* name;
    bool deleteFirst;
};

const ReplacementCase kReplacementCases[] = {
    {"renamed over the file", false},
    {"renamed after deleting the file", true},
};

struct Replacements {
    long done = 0;
    long refused = 0;  // attempts the system refused, each retried at once
};

// Replaces `file` with new versions as fast as it can until `stop`.
Replacements ReplaceUntil(const std::filesystem::path& directory, const std::string& file,
                          const ReplacementCase& how, Clock::time_point stop) {
    const std::string path = (directory / file).string();
    const std::string aside = path + ".new";
    Replacements replacements;
    for (int version = 1; Clock::now() < stop; ++version) {
        std::FILE* out = std::fopen(aside.c_str(), "wb");
        if (out == nullptr) {
            ++replacements.refused;
            continue;
        }
        const std::string bytes = Version(version);
        std::fwrite(bytes.data(), 1, bytes.size(), out);
        std::fclose(out);
        std::error_code ignored;
        while (how.deleteFirst && Clock::now() < stop && std::filesystem::exists(path) &&
               !std::filesystem::remove(path, ignored)) {
            ++replacements.refused;
        }
        while (Clock::now() < stop) {
            if (RenameOver(aside, path)) {
                ++replacements.done;
                break;
            }
            ++replacements.refused;
        }
    }
    return replacements;
}

TEST_F(FileChangesTest, ReplacementsGetThroughWhileCallsOverlap) {
    for (const ReplacementCase& c : kReplacementCases) {
        WriteFile("p.ini", Version(0));
        const Replacements alone = ReplaceUntil(Path(), "p.ini", c, Clock::now() + SCENARIO_TIME);

        const Clock::time_point stop = Clock::now() + SCENARIO_TIME;
        Replacements during;
        std::thread replacer([&] { during = ReplaceUntil(Path(), "p.ini", c, stop); });
        Tally tally;
        CallUntil(pickup_, "p.ini", REPLACEMENT_CALLERS, stop, tally);
        replacer.join();

        const double seconds = std::chrono::duration<double>(SCENARIO_TIME).count();
        std::cout << "file " << c.name << ": " << alone.done / seconds
                  << " replacements a second with no calls (" << alone.refused
                  << " refused attempts), " << during.done / seconds << " with "
                  << REPLACEMENT_CALLERS << " threads calling (" << during.refused
                  << " refused attempts); " << tally.calls << " calls, " << tally.mixed
                  << " mixed, " << tally.silent << " silent\n";
        EXPECT_EQ(tally.mixed, 0) << c.name;
        EXPECT_GT(during.done, 0) << c.name << ": never replaced while calls ran";
        if (!c.deleteFirst) {
            // The name always stands for a whole version, so every call has its reply.
            EXPECT_EQ(tally.silent, 0) << c.name;
        }
    }
}

}  // namespace
}  // namespace tombolix
