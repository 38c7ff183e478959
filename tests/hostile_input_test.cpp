// Requests and pickup files that a careless or hostile host or author could send: none may
// crash, hang, or touch memory outside the two buffers.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/host.h"
#include "support/platform.h"
#include "tombolix.h"

namespace tombolix {
namespace {

using testing::Call;
using testing::CallPickup;
using testing::HostTest;
using testing::RenameOver;

class HostileInputTest : public HostTest {};

TEST_F(HostileInputTest, WhatIsNoFileReadsAsAbsent) {
    std::filesystem::create_directories(Path() / "dir.ini");
    WriteFile("lists/x.ini", "[CODE]\nk=v\n");
    // Windows finds its device names in every directory.
    const char* names[] = {"dir.ini", "lists", ".",      "lists/",    "CON",
                           "NUL",     "COM1",  "CONIN$", "lists/NUL", "AUX.ini"};
    for (const char* name : names) {
        EXPECT_EQ(Ask(std::string("bot t ") + name + " k").reply, std::nullopt) << name;
    }
}

TEST_F(HostileInputTest, AHundredMegabyteLineIsCutToTheReply) {
    const std::string huge(100 * 1024 * 1024, 'x');
    WriteFile("huge.ini", "[CODE]\nk=" + huge);
    EXPECT_EQ(Ask("bot t huge.ini k").reply, "NOTICE t " + huge.substr(0, REPLY_CAPACITY - 10));
    WriteFile("behind.ini", "[CODE]\njunk=" + huge + "\nk=found\n");
    EXPECT_EQ(Ask("bot t behind.ini k").reply, "NOTICE t found");
}

struct NulCase {
    const char* name;
    std::string file;
    std::optional<std::string> reply;
};

// A NUL byte ends a value and a name, as it ends the strings that the Windows reader compares
// and hands back.
const NulCase kNulCases[] = {
    {"ends a value", std::string("[CODE]\nk=ab\0cd\n", 15), "NOTICE t ab"},
    {"ends an integer", std::string("[CODE]\nk=[l]\n[l]\nMax=1\0 9\n1=x\n", 30), "NOTICE t x"},
    {"in a section name", std::string("[CO\0DE]\nk=v\n", 12), std::nullopt},
    {"in a key name", std::string("[CODE]\nk\0=v\n", 12), "NOTICE t v"},
    {"before a long rest of a key name",
     "[CODE]\nk" + std::string(1, '\0') + std::string(100000, 'x') + "=v\n", "NOTICE t v"},
    {"starting a line", std::string("\0[CODE]\nk=v\n", 12), std::nullopt},
    {"on a line of its own", std::string("[CODE]\n\0\nk=v\n", 13), "NOTICE t v"},
};

TEST_F(HostileInputTest, NulBytesInTheFile) {
    int number = 0;
    for (const NulCase& c : kNulCases) {
        const std::string name = "nul-" + std::to_string(number++) + ".ini";
        WriteFile(name, c.file);
        EXPECT_EQ(Ask("bot t " + name + " k").reply, c.reply) << c.name;
    }
}

TEST_F(HostileInputTest, HostileRequests) {
    WriteFile("p.ini", "[CODE]\nk=v\n");
    std::string everyByte = "bot t p.ini k ";
    for (int c = 1; c < 256; ++c) {
        everyByte += static_cast<char>(c);
    }
    const std::string longTarget(100000, 't');
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"bot t p.ini k " + std::string(1 << 20, 'w'), "NOTICE t v"},
        {"bot t p.ini k" + std::string(1 << 20, ' '), "NOTICE t v"},
        {std::string(1 << 20, ' '), std::nullopt},
        {"bot t p.ini " + std::string(100000, 'k'), std::nullopt},
        {"bot t " + std::string(100000, 'p') + " k", std::nullopt},
        {"bot " + longTarget + " p.ini k", ("NOTICE " + longTarget).substr(0, REPLY_CAPACITY - 1)},
        {everyByte, "NOTICE t v"},
    };
    for (const auto& [request, reply] : cases) {
        EXPECT_EQ(Ask(request).reply, reply) << request.substr(0, 40);
    }
}

TEST_F(HostileInputTest, HugeListNames) {
    const std::string name(2000, 'n');
    WriteFile("p.ini", "[CODE]\nk=[" + name + "][" + name + "x]\n[" + name + "]\nMax=1\n1=found\n");
    EXPECT_EQ(Ask("bot t p.ini k").reply, "NOTICE t found");
}

// Version `version` of a pickup file whose every reply names its version three times. Filler
// lines make each read long enough for a replacement to land in the middle of a call.
std::string Version(int version) {
    const std::string v = std::to_string(version);
    std::string file = "[CODE]\nk=v" + v + " [a] [b]\n";
    for (int i = 0; i < 200; ++i) {
        file += "filler" + std::to_string(i) + "=some text to read past\n";
    }
    file += "[a]\nMax=2\n1=a" + v + "\n2=a" + v + "\n[b]\nMax=1\n1=b" + v + "\n";
    return file;
}

// Whether `reply` is one that a single version of the file can give.
bool FromOneVersion(const std::optional<std::string>& reply, const std::string& target) {
    if (!reply || reply->rfind("NOTICE " + target + " v", 0) != 0) {
        return false;
    }
    const std::string rest = reply->substr(target.size() + 9);
    const std::string v = rest.substr(0, rest.find(' '));
    return rest == v + " a" + v + " b" + v;
}

TEST_F(HostileInputTest, ConcurrentCallsWhileTheFileIsReplaced) {
    const char* files[] = {"a.ini", "b.ini"};
    for (const char* file : files) {
        WriteFile(file, Version(0));
    }
    std::atomic<bool> done{false};
    std::atomic<int> replacements{0};
    std::thread replacer([&] {
        for (int version = 1; !done; ++version) {
            for (const char* file : files) {
                const std::string aside = std::string(file) + ".new";
                WriteFile(aside, Version(version));
                // Windows refuses the rename while the file is open: in a lookup of the system's
                // reader, or in the last attempt of a call; it goes through between them.
                while (!done) {
                    if (RenameOver((Path() / aside).string(), (Path() / file).string())) {
                        ++replacements;
                        break;
                    }
                    std::this_thread::yield();
                }
            }
        }
    });

    std::atomic<int> mixed{0};
    std::vector<std::thread> callers;
    for (int thread = 0; thread < 8; ++thread) {
        callers.emplace_back([&, thread] {
            for (int call = 0; call < 200; ++call) {
                const char* file = files[(thread + call) % 2];
                const std::string target = "t" + std::to_string(thread);
                const Call result = CallPickup(pickup_, "bot " + target + " " + file + " k");
                if (!FromOneVersion(result.reply, target)) {
                    ++mixed;
                }
            }
        });
    }
    for (std::thread& caller : callers) {
        caller.join();
    }
    done = true;
    replacer.join();
    EXPECT_EQ(mixed, 0) << "replies that no single version of the file gives, or none";
    EXPECT_GT(replacements, 0) << "the file was never replaced while calls ran";
}

}  // namespace
}  // namespace tombolix
