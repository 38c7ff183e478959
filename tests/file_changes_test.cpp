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

#include "platform/profile_file.h"
#include "support/host.h"
#include "support/platform.h"
#include "tombolix.h"

namespace tombolix {
namespace {

using testing::CallPickup;
using testing::HostTest;
using testing::PickupFunction;
using testing::RenameOver;
using testing::WriteInPlace;

using Clock = std::chrono::steady_clock;

// Whether the lookups go to the file by its name (the Windows reader) rather than to the file
// opened for the call, which a rename or a deletion leaves as it was.
constexpr bool LOOKUPS_BY_NAME = TOMBOLIX_SYSTEM_PROFILE_READER;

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

// What the change check must say after a change: that the lookups in between may have read
// another version, that they read the one opened, or either (for a change that touches the file's
// times but not what the lookups read).
enum class Check { Changed, Unchanged, Either };

// What another program does to the file between two checks of a call.
struct ChangeCase {
    const char* name;
    void (*change)(const std::filesystem::path& directory);
    Check check;
};

// A rename over the open file or its deletion sets its change time, as its link count drops.
constexpr Check CHANGED_BY_NAME = LOOKUPS_BY_NAME ? Check::Changed : Check::Either;

const ChangeCase kChangeCases[] = {
    {"nothing", [](const std::filesystem::path&) {}, Check::Unchanged},
    {"rewritten in place, same size",
     [](const std::filesystem::path& directory) {
         ASSERT_TRUE(WriteInPlace((directory / "p.ini").string(), "[CODE]\nk=v2\n"));
     },
     Check::Changed},
    {"renamed over",
     [](const std::filesystem::path& directory) {
         std::FILE* out = std::fopen((directory / "new.ini").string().c_str(), "wb");
         ASSERT_NE(out, nullptr);
         std::fputs("[CODE]\nk=v2\n", out);
         std::fclose(out);
         ASSERT_TRUE(RenameOver((directory / "new.ini").string(), (directory / "p.ini").string()));
     },
     CHANGED_BY_NAME},
    {"deleted",
     [](const std::filesystem::path& directory) {
         ASSERT_TRUE(std::filesystem::remove(directory / "p.ini"));
     },
     CHANGED_BY_NAME},
};

// The file was written just now, so its times alone cannot clear it; a write in place must show
// all the same, and a file left as it is must not count as changed.
TEST_F(FileChangesTest, TheChangeCheckSeesWhatTheLookupsWouldMeet) {
    for (const ChangeCase& c : kChangeCases) {
        WriteFile("p.ini", "[CODE]\nk=v1\n");
        const ProfileFileHandle file = OpenProfileFile((Path() / "p.ini").string());
        ASSERT_NE(file, nullptr) << c.name;
        EXPECT_EQ(ProfileString(*file, "CODE", "k", REPLY_CAPACITY), "v1") << c.name;
        c.change(Path());
        const bool changed = ProfileFileChanged(*file);
        if (c.check != Check::Either) {
            EXPECT_EQ(changed, c.check == Check::Changed) << c.name;
        }
        if (c.check != Check::Changed) {
            EXPECT_EQ(ProfileString(*file, "CODE", "k", REPLY_CAPACITY), "v1") << c.name;
            EXPECT_FALSE(ProfileFileChanged(*file)) << c.name << ", asked again";
        }
    }
}

// A call keeps no program that replaces or deletes its file waiting, except in its last attempt
// where the lookups go by name, which must end with one version.
TEST_F(FileChangesTest, OnlyTheLastAttemptKeepsReplacementsOut) {
    WriteFile("p.ini", "[CODE]\nk=v1\n");
    WriteFile("a.ini", "[CODE]\nk=v2\n");
    WriteFile("b.ini", "[CODE]\nk=v3\n");
    const std::string path = (Path() / "p.ini").string();
    const ProfileFileHandle file = OpenProfileFile(path);
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(RenameOver((Path() / "a.ini").string(), path)) << "while the call is open";
    ProfileFileChanged(*file);
    HoldProfileFile(*file);
    EXPECT_EQ(RenameOver((Path() / "b.ini").string(), path), !LOOKUPS_BY_NAME)
        << "during the last attempt";
    EXPECT_FALSE(ProfileFileChanged(*file)) << "during the last attempt";
    EXPECT_EQ(ProfileString(*file, "CODE", "k", REPLY_CAPACITY), LOOKUPS_BY_NAME ? "v2" : "v1");
    std::error_code refused;
    EXPECT_EQ(std::filesystem::remove(path, refused), !LOOKUPS_BY_NAME)
        << "during the last attempt";
}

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

// Looks up an entry of `path` from `threads` threads back to back until `stop`, with no call
// and no change check around the lookups: how far the platform's reader alone keeps a
// replacement out, the least that calls through it can.
void LookUpUntil(const std::string& path, int threads, Clock::time_point stop) {
    std::vector<std::thread> readers;
    for (int thread = 0; thread < threads; ++thread) {
        readers.emplace_back([&] {
            while (Clock::now() < stop) {
                const ProfileFileHandle file = OpenProfileFile(path);
                for (int lookup = 0; file && lookup < 100 && Clock::now() < stop; ++lookup) {
                    ProfileString(*file, "b", "1", REPLY_CAPACITY);
                }
            }
        });
    }
    for (std::thread& reader : readers) {
        reader.join();
    }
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

        const Clock::time_point lookupStop = Clock::now() + SCENARIO_TIME;
        Replacements underLookups;
        std::thread lookupReplacer(
            [&] { underLookups = ReplaceUntil(Path(), "p.ini", c, lookupStop); });
        LookUpUntil((Path() / "p.ini").string(), REPLACEMENT_CALLERS, lookupStop);
        lookupReplacer.join();

        const double seconds = std::chrono::duration<double>(SCENARIO_TIME).count();
        std::cout << "file " << c.name << ": " << alone.done / seconds
                  << " replacements a second with no calls (" << alone.refused
                  << " refused attempts), " << during.done / seconds << " with "
                  << REPLACEMENT_CALLERS << " threads calling (" << during.refused
                  << " refused attempts), " << underLookups.done / seconds
                  << " with the reader alone looking up from as many (" << underLookups.refused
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
