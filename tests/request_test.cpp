#include "plugin/request.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tombolix {
namespace {

struct RequestCase {
    const char* name;
    std::string request;
    bool complete;
    std::string target;
    std::string fileName;
    std::string codeKey;
};

const RequestCase kRequestCases[] = {
    {"four words", "bot alice pickup.ini greet", true, "alice", "pickup.ini", "greet"},
    {"leading spaces and runs", "   bot  alice   pickup.ini    greet   ", true, "alice",
     "pickup.ini", "greet"},
    {"only the space separates", "bot\talice x\ty pickup.ini greet", true, "x\ty", "pickup.ini",
     "greet"},
    {"further words unused", "bot alice pickup.ini greet and more words", true, "alice",
     "pickup.ini", "greet"},
    {"key ends at first equals", "bot alice pickup.ini greet=some=text", true, "alice",
     "pickup.ini", "greet"},
    {"leading equals gives the empty key", "bot alice pickup.ini =text", true, "alice",
     "pickup.ini", ""},
    {"line break belongs to the last word", "bot alice pickup.ini greet\r\n", true, "alice",
     "pickup.ini", "greet\r\n"},
    {"equals before the line break", "bot alice pickup.ini greet=x\r\n", true, "alice",
     "pickup.ini", "greet"},
    {"three words", "bot alice pickup.ini", false, "", "", ""},
    {"three words and spaces", "bot alice pickup.ini   ", false, "", "", ""},
    {"only spaces", "     ", false, "", "", ""},
    {"empty", "", false, "", "", ""},
};

TEST(ParseRequestTest, TakesTargetFileAndCodeKey) {
    for (const RequestCase& c : kRequestCases) {
        std::vector<char> buffer(c.request.begin(), c.request.end());
        buffer.push_back('\0');
        const std::optional<PickupRequest> parsed = ParseRequest(buffer.data());
        ASSERT_EQ(parsed.has_value(), c.complete) << c.name;
        if (parsed) {
            EXPECT_EQ(parsed->target, c.target) << c.name;
            EXPECT_EQ(parsed->fileName, c.fileName) << c.name;
            EXPECT_EQ(parsed->codeKey, c.codeKey) << c.name;
        }
    }
}

TEST(ParseRequestTest, CutsTheFirstFourWordsInPlace) {
    char request[] = " w1  w2 w3 w4=x w5 w6";
    ASSERT_TRUE(ParseRequest(request).has_value());
    const std::string after(request, sizeof request - 1);
    EXPECT_EQ(after, std::string(" w1\0 w2\0w3\0w4=x\0w5 w6", sizeof request - 1));
}

}  // namespace
}  // namespace tombolix
