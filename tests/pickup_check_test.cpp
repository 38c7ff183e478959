#include "pickup_check.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace tombolix {
namespace {

// The line, column and kind of each finding.
using Expected = std::vector<std::tuple<int, int, std::string>>;

struct CheckCase {
    const char* name;
    std::string file;
    Expected findings;
};

std::string ManyEntries(int count) {
    std::string entries;
    for (int number = 1; number <= count; ++number) {
        entries += std::to_string(number) + "=x\n";
    }
    return entries;
}

const CheckCase kCheckCases[] = {
    {"clean", "[CODE]\nk=[a] and [A]\n[a]\nMax=2\n1=x\n2=y\n", {}},
    {"list without a section", "[CODE]\nk=[nosuch]\n", {{2, 3, "missing-list"}}},
    {"list without Max", "[CODE]\nk=[a]\n[a]\n1=x\n", {{2, 3, "unusable-max"}}},
    {"Max not a number", "[CODE]\nk=[a]\n[a]\nMax=many\n1=x\n", {{4, 5, "unusable-max"}}},
    {"Max 0", "[CODE]\nk=[a]\n[a]\nMax=0\n", {{4, 5, "unusable-max"}}},
    {"Max empty", "[CODE]\nk=[a]\n[a]\nMax=\n", {{4, 5, "unusable-max"}}},
    {"Max above the entries", "[CODE]\nk=[a]\n[a]\nMax=6\n1=x\n3=y\n", {{4, 5, "missing-entries"}}},
    {"keys above Max", "[CODE]\nk=[a]\n[a]\nMax=1\n1=x\n2=y\n", {{6, 1, "unreachable-entry"}}},
    {"keys not in plain decimal",
     "[CODE]\nk=[a]\n[a]\nMax=2\n1=x\n2=y\n02=z\n+1=w\n 2b=v\nnote=ok\n",
     {{7, 1, "unreachable-entry"}, {8, 1, "unreachable-entry"}, {9, 2, "unreachable-entry"}}},
    {"entries past the generator's reach",
     "[CODE]\nk=[a]\n[a]\nMax=40000\n32768=x\n32769=y\n",
     {{4, 5, "missing-entries"}, {6, 1, "unreachable-entry"}}},
    {"entries past the reach reported once",
     "[CODE]\nk=[a]\n[a]\nMax=33000\n" + ManyEntries(33000),
     {{32773, 1, "unreachable-entry"}}},
    {"value longer than the buffer",
     "[CODE]\nk=" + std::string(5000, 'x') + "\n",
     {{2, 3, "value-cut"}, {2, 3, "reply-too-long"}}},
    {"quoted value one byte short of the buffer",
     "[CODE]\nk=\"" + std::string(4095, 'x') + "\"\n",
     {{2, 4, "value-cut"}, {2, 4, "reply-too-long"}}},
    {"expansion longer than the reply",
     "[CODE]\nk=[a][a]\n[a]\nMax=1\n1=" + std::string(2100, 'x') + "\n",
     {{2, 3, "reply-too-long"}}},
    {"expansion that just fits",
     "[CODE]\nk=[a]\n[a]\nMax=1\n1=" + std::string(4086, 'x') + "\n",
     {}},
    {"unterminated token",
     "[CODE]\nk=[a] and [b\n[a]\nMax=1\n1=x\n",
     {{2, 11, "unterminated-token"}}},
    {"token column counted in the line, after blanks and a quote",
     "[CODE]\n  k = \"see [nosuch]\"\n",
     {{2, 12, "missing-list"}}},
    {"entry holding a token", "[CODE]\nk=[a]\n[a]\nMax=1\n1=see [a]\n", {{5, 7, "token-in-entry"}}},
    {"second section of a name", "[CODE]\nk=v\n[code]\nj=w\n", {{3, 2, "duplicate-section"}}},
    {"second key of a name", "[CODE]\nk=v\nK=w\n", {{3, 1, "duplicate-key"}}},
    {"code no request can ask for",
     "[CODE]\ntwo words=v\na=b=v\nfine=v\n",
     {{2, 1, "unaskable-code"}}},
    {"byte-order mark", "\xEF\xBB\xBF[CODE]\nk=v\n", {{1, 1, "byte-order-mark"}}},
    {"UTF-16 file read as text",
     std::string("\xFF\xFE[\0C\0O\0D\0E\0]\0\n\0k\0=\0[\0n\0]\0\n\0", 28),
     {{1, 1, "byte-order-mark"}, {2, 3, "missing-list"}}},
    {"a long header ends the list before it",
     "[CODE]\nk=[a]\n[a]\n[" + std::string(70000, 'x') + "]\nMax=1\n1=x\n",
     {{2, 3, "unusable-max"}}},
    {"no CODE section", "[a]\nMax=1\n", {{1, 1, "no-code-section"}, {1, 2, "unused-list"}}},
    {"lines counted across CRLF and CR",
     "[CODE]\r\n\r\nk=[x]\r[a]\rMax=1\n1=y\n",
     {{3, 3, "missing-list"}, {4, 2, "unused-list"}}},
    {"list reported once", "[CODE]\nk=[n]\nj=[n]\n", {{2, 3, "missing-list"}}},
    {"header without a closing bracket",
     "[CODE]\nk=[a]\n [who\nMax=1\n[a]\nMax=1\n1=x\n",
     {{3, 2, "unclosed-header"}}},
    {"list that no template names",
     "[CODE]\nk=v\n[spare]\nMax=1\n1=x\n[notes]\ntext=not a list\n",
     {{3, 2, "unused-list"}}},
};

TEST(PickupCheckTest, ReportsExactlyTheFindingsOfEachFile) {
    for (const CheckCase& c : kCheckCases) {
        Expected found;
        for (const Finding& finding : CheckPickupFile(c.file)) {
            found.emplace_back(finding.line, finding.column, DescribeFinding(finding.kind).name);
        }
        EXPECT_EQ(found, c.findings) << c.name;
    }
}

// Every kind has its own entry in the table of kinds, with a name of its own.
TEST(PickupCheckTest, EveryKindIsDescribed) {
    std::set<std::string> names;
    for (const FindingKind kind : FINDING_KINDS) {
        const FindingKindInfo& info = DescribeFinding(kind);
        EXPECT_EQ(info.kind, kind) << info.name;
        EXPECT_TRUE(names.insert(info.name).second) << info.name;
        EXPECT_GT(std::string(info.summary).size(), 10u) << info.name;
    }
    EXPECT_EQ(names.size(), static_cast<std::size_t>(FindingKind::UnusedList) + 1);
}

TEST(PickupCheckTest, NamesTheUnclosedHeadersSection) {
    const std::vector<Finding> findings = CheckPickupFile("[CODE]\nk=v\n[who\nMax=1\n");
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_NE(findings[0].message.find("section [CODE] of line 1"), std::string::npos)
        << findings[0].message;
}

TEST(PickupCheckTest, ReportsEntriesPastTheReachAsOneRange) {
    const std::vector<Finding> findings =
        CheckPickupFile("[CODE]\nk=[a]\n[a]\nMax=33000\n" + ManyEntries(33000));
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_NE(findings[0].message.find("entries 32769-33000 "), std::string::npos)
        << findings[0].message;
}

TEST(PickupCheckTest, TheExampleFileIsClean) {
    std::ifstream in(TOMBOLIX_EXAMPLE_PICKUP_FILE, std::ios::binary);
    std::ostringstream contents;
    contents << in.rdbuf();
    ASSERT_FALSE(contents.str().empty());
    EXPECT_TRUE(CheckPickupFile(contents.str()).empty());
}

TEST(PickupCheckTest, NamesTheMissingEntriesAsRanges) {
    const std::vector<Finding> findings =
        CheckPickupFile("[CODE]\nk=[a]\n[a]\nMax=9\n1=x\n4=y\n8=z\n");
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_NE(findings[0].message.find("2-3, 5-7, 9"), std::string::npos) << findings[0].message;
}

}  // namespace
}  // namespace tombolix
