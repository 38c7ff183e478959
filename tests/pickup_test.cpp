// Pickup as a host sees it: the built library loaded at run time, a pickup file in the current
// directory, a request line and a reply buffer.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "plugin/answer.h"
#include "support/host.h"
#include "tombolix.h"

namespace tombolix {
namespace {

using testing::Call;
using testing::HostTest;

constexpr const char* kPickupFile =
    "[CODE]\n"
    "hello=Hello, world.\n"
    "greet=Hi [name]!\n"
    "percent=100% [name] %s %n\n"
    "lists=[nosuch]\n"
    "blank=\n"
    "=The empty key.\n"
    "\n"
    "[name]\n"
    "Max=1\n"
    "1=Ann\n";

class PickupTest : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        WriteFile("pickup.ini", kPickupFile);
        WriteFile("lists/pickup.ini", kPickupFile);
    }
};

struct RequestCase {
    std::string request;
    std::optional<std::string> reply;
};

const RequestCase kRequestCases[] = {
    {"bot alice pickup.ini hello", "NOTICE alice Hello, world."},
    {"   bot  alice   pickup.ini    hello   ", "NOTICE alice Hello, world."},
    {"bot alice pickup.ini hello=ignored=text", "NOTICE alice Hello, world."},
    {"bot alice pickup.ini hello with [name] more words", "NOTICE alice Hello, world."},
    {"bot alice pickup.ini hello\r\n", "NOTICE alice Hello, world."},
    {"bot alice pickup.ini HELLO", "NOTICE alice Hello, world."},
    {"bot alice pickup.ini greet", "NOTICE alice Hi Ann!"},
    {"bot 50%s pickup.ini percent", "NOTICE 50%s 100% Ann %s %n"},
    {"bot alice pickup.ini =text", "NOTICE alice The empty key."},
    {"bot alice pickup.ini lists", "NOTICE alice "},
    {"bot alice lists/pickup.ini greet", "NOTICE alice Hi Ann!"},
    {"bot alice lists\\pickup.ini greet", "NOTICE alice Hi Ann!"},
    {"bot alice pickup.ini nosuchcode", std::nullopt},
    {"bot alice pickup.ini blank", std::nullopt},
    {"bot alice nosuchfile.ini hello", std::nullopt},
    {"bot alice lists/../pickup.ini hello", std::nullopt},
    {"bot alice pickup.ini", std::nullopt},
    {"bot alice", std::nullopt},
    {"", std::nullopt},
};

TEST_F(PickupTest, AnswersWithANoticeOrLeavesTheReplyUntouched) {
    for (const RequestCase& c : kRequestCases) {
        EXPECT_EQ(Ask(c.request).reply, c.reply) << "request: " << c.request;
    }
}

TEST_F(PickupTest, CutsTheRequestInPlace) {
    const std::string request = " bot  alice pickup.ini hello=x more words";
    const Call call = Ask(request);
    const std::string expected(" bot\0 alice\0pickup.ini\0hello=x\0more words", request.size());
    EXPECT_EQ(std::string(call.request.data(), request.size()), expected);
}

TEST_F(PickupTest, CutsALongReplyToTheBuffer) {
    WriteFile("long.ini", "[CODE]\nlong=" + std::string(3000, 'a') +
                              "[x][x]\n[x]\nMax=1\n1=" + std::string(3000, 'b') + "\n");
    const Call call = Ask("bot alice long.ini long");
    ASSERT_TRUE(call.reply.has_value());
    EXPECT_EQ(*call.reply, ("NOTICE alice " + std::string(3000, 'a') + std::string(6000, 'b'))
                               .substr(0, REPLY_CAPACITY - 1));
}

TEST_F(PickupTest, ReadsAnEditedFileOnTheNextCall) {
    WriteFile("edited.ini", "[CODE]\nk=before\n");
    EXPECT_EQ(Ask("bot alice edited.ini k").reply, "NOTICE alice before");
    WriteFile("edited.ini", "[CODE]\nk=after, and longer\n");
    EXPECT_EQ(Ask("bot alice edited.ini k").reply, "NOTICE alice after, and longer");
}

TEST_F(PickupTest, AGoneCurrentDirectoryReadsAsAnAbsentFile) {
    // Windows refuses to remove a process's current directory; elsewhere it can vanish.
    std::error_code error;
    std::filesystem::remove_all(Path(), error);
    if (error || std::filesystem::exists(Path())) {
        GTEST_SKIP() << "the current directory cannot be removed here";
    }
    EXPECT_EQ(Ask("bot alice pickup.ini hello").reply, std::nullopt);
}

TEST_F(PickupTest, IgnoresNullArguments) {
    char request[] = "bot alice pickup.ini hello";
    char reply[REPLY_CAPACITY] = "untouched";
    pickup_(nullptr, reply);
    pickup_(request, nullptr);
    EXPECT_STREQ(reply, "untouched");
}

// The same seed gives the same reply on every target and through every profile reader.
struct GoldenCase {
    std::uint32_t seed;
    const char* reply;
};

const GoldenCase kGoldenCases[] = {
    {0, "NOTICE carol Your lucky umbrella today is ultraviolet button."},
    {1, "NOTICE carol Your lucky umbrella today is green button."},
    {2, "NOTICE carol Your lucky stone today is blue stone."},
    {1000, "NOTICE carol Your lucky button today is blue umbrella."},
    {86400000, "NOTICE carol Your lucky button today is green stone."},
    {4294967295u, "NOTICE carol Your lucky umbrella today is ultraviolet umbrella."},
};

TEST_F(PickupTest, SameSeedGivesTheSameReply) {
    WriteFile("golden.ini",
              "[CODE]\nfortune=Your lucky [thing] today is [colour] [thing].\n"
              "[thing]\nMax=3\n1=stone\n2=button\n3=umbrella\n"
              "[colour]\nMax=5\n1=red\n2=blue\n3=green\n4=golden\n5=ultraviolet\n");
    for (const GoldenCase& c : kGoldenCases) {
        for (int repeat = 0; repeat < 2; ++repeat) {
            char request[] = "bot carol golden.ini fortune";
            char reply[REPLY_CAPACITY] = "";
            AnswerRequest(request, reply, c.seed);
            EXPECT_STREQ(reply, c.reply) << "seed " << c.seed;
        }
    }
}

}  // namespace
}  // namespace tombolix
