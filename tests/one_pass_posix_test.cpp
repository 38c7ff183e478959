// A call reads the pickup file once: its lookups share one pass, going back only to sections the
// pass went by. Counted without a clock, in the bytes that the process reads (rchar in
// /proc/self/io), during five-token calls on files of several windows with the lists in various
// places.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "platform/change_check.h"
#include "profile/profile_scanner.h"
#include "support/host.h"

namespace tombolix {
namespace {

using testing::HostTest;

constexpr int kFillerLists = 450;  // about five windows of lists no call asks for

// The bytes the process has read so far, and how many bytes reading that took; nothing where
// the system does not tell.
std::optional<std::size_t> BytesRead(std::size_t& cost) {
    std::ifstream io("/proc/self/io");
    std::stringstream text;
    text << io.rdbuf();
    const std::string status = text.str();
    cost = status.size();
    const std::size_t at = status.find("rchar:");
    if (at == std::string::npos) {
        return std::nullopt;
    }
    return std::stoull(status.substr(at + 6));
}

// The bytes that `call` reads.
template <typename Call>
std::optional<std::size_t> BytesReadBy(Call call) {
    std::size_t cost = 0;
    std::size_t ignored = 0;
    const std::optional<std::size_t> before = BytesRead(cost);
    call();
    const std::optional<std::size_t> after = BytesRead(ignored);
    if (!before || !after) {
        return std::nullopt;
    }
    return *after - *before - cost;
}

std::string List(const std::string& name, int entries) {
    std::string list = "[" + name + "]\nMax=" + std::to_string(entries) + "\n";
    for (int entry = 1; entry <= entries; ++entry) {
        list += std::to_string(entry) + "=" + name + ", an entry of the list, number " +
                std::to_string(entry) + "\n";
    }
    return list;
}

std::string Filler(int first, int count) {
    std::string lists;
    for (int list = first; list < first + count; ++list) {
        lists += List("filler" + std::to_string(list), 20);
    }
    return lists;
}

const char kTemplate[] = "[CODE]\nfive=[a] met [b] near [c], with [d] and [e].\n";

std::string Wanted(const char* names = "abcde") {
    std::string lists;
    for (const char* name = names; *name != '\0'; ++name) {
        lists += List(std::string(1, *name), 30);
    }
    return lists;
}

struct Layout {
    const char* name;
    std::string file;
    bool toTheEnd;  // the call must read as far as the file's end
};

class OnePassTest : public HostTest {};

// A call on a file changed just now reads its bytes again to tell a write in place under it;
// the files measured here are left alone long enough for a call to read them only once.
void LetFilesAge() {
    std::this_thread::sleep_for(std::chrono::nanoseconds(RECENT_CHANGE_NANOSECONDS));
}

TEST_F(OnePassTest, AFiveTokenCallReadsTheFileOnceAndAtMostOneWindowAgain) {
    const Layout layouts[] = {
        {"lists at the start", kTemplate + Wanted() + Filler(0, kFillerLists), false},
        {"lists in the middle",
         kTemplate + Filler(0, kFillerLists / 2) + Wanted() + Filler(1000, kFillerLists / 2),
         false},
        {"lists at the end", kTemplate + Filler(0, kFillerLists) + Wanted(), true},
        {"lists apart",
         kTemplate + Filler(0, 100) + Wanted("ab") + Filler(1000, 100) + Wanted("c") +
             Filler(2000, 100) + Wanted("de"),
         true},
        {"lists in another order", kTemplate + Filler(0, 200) + Wanted("edcba") + Filler(1000, 200),
         false},
        {"lists before the template", Wanted() + Filler(0, kFillerLists) + kTemplate, true},
        {"a list missing", kTemplate + Wanted("abcd") + Filler(0, kFillerLists), true},
    };
    for (std::size_t i = 0; i < std::size(layouts); ++i) {
        WriteFile("p" + std::to_string(i) + ".ini", layouts[i].file);
    }
    LetFilesAge();
    for (std::size_t i = 0; i < std::size(layouts); ++i) {
        const Layout& layout = layouts[i];
        testing::Call call;
        const std::optional<std::size_t> counted =
            BytesReadBy([&] { call = Ask("bot t p" + std::to_string(i) + ".ini five"); });
        if (!counted) {
            GTEST_SKIP() << "the system does not count the bytes a process reads";
        }
        const std::size_t read = *counted;
        ASSERT_TRUE(call.reply) << layout.name;
        EXPECT_EQ(call.reply->rfind("NOTICE t a, an entry", 0), 0u) << layout.name;
        if (layout.toTheEnd) {
            EXPECT_GE(read, layout.file.size()) << layout.name << ": the file is read whole";
        }
        EXPECT_LE(read, layout.file.size() + READ_WINDOW) << layout.name;
    }
}

TEST_F(OnePassTest, AFileWithinOneWindowIsReadOnce) {
    const std::string file = kTemplate + Wanted() + Filler(0, 20);
    ASSERT_LT(file.size(), READ_WINDOW);
    WriteFile("p.ini", file);
    LetFilesAge();
    testing::Call call;
    const std::optional<std::size_t> counted = BytesReadBy([&] { call = Ask("bot t p.ini five"); });
    if (!counted) {
        GTEST_SKIP() << "the system does not count the bytes a process reads";
    }
    EXPECT_EQ(*counted, file.size());
    EXPECT_TRUE(call.reply);
}

}  // namespace
}  // namespace tombolix
