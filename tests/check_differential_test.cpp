// What the checker says of the lists of files with a byte-order mark, against what the built
// library draws from them: on Windows through the Windows reader (under Wine), on Linux through
// the library's own reader. A finding about a token says what each build draws for it, from
// which list or nothing; a list named by no template, or a section never read, is one that no
// draw reaches; and a token without a finding draws as its name says. The files are the cases
// that went wrong once, written out, and files generated from a fixed seed.
//
// Every entry of a list holds the same text, "s" and the line of its header ("s0" for the keys
// before the first header), so that a pick tells which list it came from.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "pickup_check.h"
#include "support/host.h"
#include "support/test_random.h"

namespace tombolix {
namespace {

using testing::Random;

constexpr std::uint32_t kSeed = 20260126;
constexpr int kGeneratedFiles = 300;
constexpr const char* kBuild = TOMBOLIX_SYSTEM_PROFILE_READER ? "Windows" : "Linux";

enum class ListKind {
    Full,          // Max=2, both entries stored
    Gap,           // Max=2, entry 2 alone
    NoFirstEntry,  // Max=1, and only an entry 2, which no draw takes
    MaxZero,       // Max=0
    NoMax,         // entries, but no Max
    EmptyEntries,  // Max=1, and entry 1 empty
};

// A name as the file holds it, and as the reader reads it: ill-formed UTF-8 reads as U+FFFD.
struct Name {
    std::string raw;
    std::string read;
};

Name Plain(const char* text) {
    return {text, text};
}

const Name kA = Plain("A");
const Name kAMacron = Plain("\xC4\x80");  // Windows-1252 has no Ā: "A"
const Name kGBreve = Plain("\xC4\x9E");   // "G"
const Name kEmoji = Plain("\xF0\x9F\x98\x80");
const Name kQuestionMarks = Plain("??");
const Name kIdeographicSpace = Plain("\xE3\x80\x80");  // " "
const Name kEmpty = Plain("");
const Name kIllFormed = {"\xC9t\xE9", "\xEF\xBF\xBDt\xEF\xBF\xBD"};  // "?t?"
const Name kIllFormedRead = Plain("?t?");
const Name kEte = Plain("\xC3\xA9t\xC3\xA9");  // été, which the code page holds

// The names that generated files give their lists and tokens: pairs of a name and what Windows
// reads it as, blanks, best-fit letters that fold, and names the code page holds. The last one is
// ill-formed, and only UTF-8 files hold it.
const Name kNames[] = {
    Plain("a"),
    kA,
    kAMacron,
    Plain("G"),
    kGBreve,
    kEte,
    Plain("\xC3\x89"),  // É, which does not fold to é
    Plain("\xC3\xA9"),
    kQuestionMarks,
    kEmoji,
    Plain("?"),
    Plain("\xE6\x97\xA5"),  // 日: "?"
    kIdeographicSpace,
    Plain(" "),
    kEmpty,
    Plain("x"),
    Plain("\xE2\x80\x83x"),  // an em space: " x"
    Plain("y"),
    Plain("\xC2\xA0y"),  // a no-break space, which the code page holds
    Plain("I"),
    Plain("\xC4\xB1"),         // a dotless i: "i"
    Plain("\xEF\xBC\xA3ODE"),  // a fullwidth C: "CODE"
    Plain("\xEF\xBC\xA1"),     // a fullwidth A: "A"
    Plain("a\xCC\x81"),        // a combining acute accent: "a\xB4"
    Plain("a\xC2\xB4"),        // a spacing acute accent
    Plain("\xE2\x82\xAC"),     // the euro sign, byte 0x80 of the code page
    kIllFormedRead,
    kIllFormed,
};
constexpr std::size_t kWellFormedNames = sizeof kNames / sizeof kNames[0] - 1;

enum class Encoding { Utf8, Utf16Le, Utf16Be };

struct ListPlan {
    Name name;
    ListKind kind;
};

struct FilePlan {
    const char* name;
    Encoding encoding;
    std::optional<ListKind> leading;  // keys before the first header
    std::vector<ListPlan> lists;
    std::size_t codeAt;                        // how many lists stand before [CODE]
    std::vector<std::vector<Name>> templates;  // the names of each code's tokens, in order
};

// The cases that went wrong once. Codes are c1, c2, ...
const FilePlan kWrittenCases[] = {
    {"a list that Windows reads for another name and that has Max 0",
     Encoding::Utf8,
     std::nullopt,
     {{kA, ListKind::MaxZero}},
     0,
     {{kAMacron}}},
    {"... that has no Max", Encoding::Utf8, std::nullopt, {{kA, ListKind::NoMax}}, 0, {{kAMacron}}},
    {"... that has no entry 1",
     Encoding::Utf8,
     std::nullopt,
     {{kA, ListKind::NoFirstEntry}},
     0,
     {{kAMacron}}},
    {"... that gives entries, though no template names it",
     Encoding::Utf8,
     std::nullopt,
     {{kA, ListKind::Full}},
     0,
     {{kAMacron}}},
    {"a list of the exact name beside the one that Windows reads",
     Encoding::Utf8,
     std::nullopt,
     {{kAMacron, ListKind::Full}, {kA, ListKind::Full}},
     0,
     {{kAMacron}}},
    {"a name that Windows reads as a blank, with keys before the first header",
     Encoding::Utf8,
     ListKind::Full,
     {},
     0,
     {{kIdeographicSpace}}},
    {"... without them", Encoding::Utf8, std::nullopt, {}, 0, {{kIdeographicSpace}}},
    {"... with a section of the blank name after them",
     Encoding::Utf8,
     std::nullopt,
     {{kIdeographicSpace, ListKind::Full}},
     1,
     {{kIdeographicSpace}}},
    {"a second section of the empty name after keys before the first header",
     Encoding::Utf8,
     ListKind::Full,
     {{kEmpty, ListKind::Full}},
     1,
     {{kEmpty}}},
    {"... after none", Encoding::Utf8, std::nullopt, {{kEmpty, ListKind::Full}}, 0, {{kEmpty}}},
    {"a name that Windows reads as a list without a section",
     Encoding::Utf8,
     std::nullopt,
     {{kGBreve, ListKind::Full}},
     0,
     {{kGBreve}}},
    {"an emoji, read as two question marks",
     Encoding::Utf8,
     std::nullopt,
     {{kEmoji, ListKind::Full}, {kQuestionMarks, ListKind::Full}},
     0,
     {{kEmoji}}},
    {"ill-formed UTF-8",
     Encoding::Utf8,
     std::nullopt,
     {{kIllFormed, ListKind::Full}, {kIllFormedRead, ListKind::Full}},
     0,
     {{kIllFormed}}},
    {"a name that the code page holds",
     Encoding::Utf8,
     std::nullopt,
     {{kEte, ListKind::Full}},
     0,
     {{kEte}}},
    {"UTF-16",
     Encoding::Utf16Le,
     std::nullopt,
     {{kAMacron, ListKind::Full}, {kA, ListKind::Full}},
     0,
     {{kAMacron}}},
};

// A built file, and where its parts are.
struct Token {
    int line;
    int column;        // in the line as read, from 1
    std::string read;  // the list name as read
};

struct Built {
    std::string bytes;
    std::vector<std::vector<Token>> codes;  // code i + 1
    std::map<int, ListKind> lists;          // by the line of the header; 0 before the first
    std::vector<std::pair<int, std::string>> headers;  // each header's line and name as read
};

std::string Tag(int line) {
    return "s" + std::to_string(line);
}

// The code points of well-formed UTF-8 `text`, as UTF-16 with a byte-order mark.
std::string Utf16(const std::string& text, bool littleEndian) {
    std::string file = littleEndian ? "\xFF\xFE" : "\xFE\xFF";
    const auto unit = [&](std::uint32_t u) {
        const char high = static_cast<char>(u >> 8);
        const char low = static_cast<char>(u & 0xFF);
        file += littleEndian ? std::string{low, high} : std::string{high, low};
    };
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        std::uint32_t c = length == 1 ? lead : lead & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k) {
            c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        }
        if (c >= 0x10000) {
            unit(0xD800 + ((c - 0x10000) >> 10));
            unit(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            unit(c);
        }
        i += length;
    }
    return file;
}

Built Build(const FilePlan& plan) {
    Built built;
    std::string text;
    int line = 0;
    const auto add = [&](const std::string& raw) {
        text += raw + "\n";
        ++line;
    };
    const auto addEntries = [&](ListKind kind, int header) {
        built.lists[header] = kind;
        const std::string tag = Tag(header);
        switch (kind) {
            case ListKind::Full:
                add("Max=2"), add("1=" + tag), add("2=" + tag);
                break;
            case ListKind::Gap:
                add("Max=2"), add("2=" + tag);
                break;
            case ListKind::NoFirstEntry:
                add("Max=1"), add("2=" + tag);
                break;
            case ListKind::MaxZero:
                add("Max=0"), add("1=" + tag);
                break;
            case ListKind::NoMax:
                add("1=" + tag);
                break;
            case ListKind::EmptyEntries:
                add("Max=1"), add("1=");
                break;
        }
    };
    const auto addCodes = [&]() {
        add("[CODE]");
        built.lists[line] = ListKind::NoMax;
        built.headers.emplace_back(line, "CODE");
        for (std::size_t c = 0; c < plan.templates.size(); ++c) {
            std::string raw = "c" + std::to_string(c + 1) + "=";
            std::size_t column = raw.size() + 1;
            std::vector<Token> tokens;
            for (const Name& name : plan.templates[c]) {
                raw += (tokens.empty() ? "<[" : "|<[") + name.raw + "]>";
                column += tokens.empty() ? 1 : 2;
                tokens.push_back({line + 1, static_cast<int>(column), name.read});
                column += name.read.size() + 3;
            }
            add(raw);
            built.codes.push_back(tokens);
        }
    };
    if (plan.leading) {
        addEntries(*plan.leading, 0);
    }
    for (std::size_t i = 0; i <= plan.lists.size(); ++i) {
        if (i == plan.codeAt) {
            addCodes();
        }
        if (i < plan.lists.size()) {
            add("[" + plan.lists[i].name.raw + "]");
            built.headers.emplace_back(line, plan.lists[i].name.read);
            addEntries(plan.lists[i].kind, line);
        }
    }
    built.bytes = plan.encoding == Encoding::Utf8 ? "\xEF\xBB\xBF" + text
                                                  : Utf16(text, plan.encoding == Encoding::Utf16Le);
    return built;
}

FilePlan Generate(Random& random) {
    FilePlan plan{"generated", Encoding::Utf8, std::nullopt, {}, 0, {}};
    const std::uint32_t encoding = random.Below(20);
    plan.encoding = encoding < 12   ? Encoding::Utf8
                    : encoding < 17 ? Encoding::Utf16Le
                                    : Encoding::Utf16Be;
    const std::size_t names =
        plan.encoding == Encoding::Utf8 ? sizeof kNames / sizeof kNames[0] : kWellFormedNames;
    const ListKind kinds[] = {ListKind::Full,  ListKind::Full,         ListKind::Full,
                              ListKind::Gap,   ListKind::NoFirstEntry, ListKind::MaxZero,
                              ListKind::NoMax, ListKind::EmptyEntries};
    const auto name = [&]() {
        Name picked = kNames[random.Below(static_cast<std::uint32_t>(names))];
        // Letters in another case now and then, where the name is read as it is written.
        if (picked.raw == picked.read) {
            for (char& c : picked.raw) {
                if (((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) && random.Below(3) == 0) {
                    c ^= 0x20;
                }
            }
            picked.read = picked.raw;
        }
        return picked;
    };
    if (random.Below(3) == 0) {
        plan.leading = random.Pick(kinds);
    }
    const std::uint32_t lists = random.Below(8);
    for (std::uint32_t i = 0; i < lists; ++i) {
        plan.lists.push_back({name(), random.Pick(kinds)});
    }
    plan.codeAt = random.Below(lists + 1);
    const std::uint32_t codes = 1 + random.Below(4);
    for (std::uint32_t c = 0; c < codes; ++c) {
        std::vector<Name> tokens;
        const std::uint32_t count = 1 + random.Below(4);
        for (std::uint32_t t = 0; t < count; ++t) {
            tokens.push_back(name());
        }
        plan.templates.push_back(tokens);
    }
    return plan;
}

bool IsBlank(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r') || c == '\x1A';
}

std::string Trimmed(const std::string& name) {
    std::size_t first = 0;
    std::size_t last = name.size();
    while (first < last && IsBlank(name[first])) {
        ++first;
    }
    while (last > first && IsBlank(name[last - 1])) {
        --last;
    }
    return name.substr(first, last - first);
}

bool SameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) {
            return c >= 'A' && c <= 'Z' ? static_cast<char>(c | 0x20) : c;
        };
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

// The header line of the list that draws for the name `read` take, by the rules of the reader as
// these files use them: the first header of the name, ASCII letters without case and blanks
// around it not counting; for a name of blanks alone the keys before the first header (line 0),
// since no header answers it. Nothing when there is none.
std::optional<int> ListOfName(const Built& built, const std::string& read) {
    const std::string asked = Trimmed(read);
    if (asked.empty()) {
        return built.lists.count(0) != 0 ? std::optional<int>(0) : std::nullopt;
    }
    for (const auto& [line, name] : built.headers) {
        if (SameName(Trimmed(name), asked)) {
            return line;
        }
    }
    return std::nullopt;
}

// What a claim allows a token to draw.
struct Claim {
    std::optional<int> list;  // the header line of the list drawn from; nothing for no pick
    bool givesText;           // that list gives text, though perhaps not on every draw
    std::string source;       // what made the claim
};

// The claim for this build in a windows-list-name message; nothing when the message has none.
std::optional<Claim> ClaimOf(const std::string& message) {
    const std::string start = std::string("the ") + kBuild + " build ";
    const std::size_t at = message.find(start);
    if (at == std::string::npos) {
        return std::nullopt;
    }
    const std::string clause = message.substr(at + start.size());
    if (clause.rfind("gives nothing", 0) == 0) {
        return Claim{std::nullopt, false, message};
    }
    if (clause.rfind("draws from the section before the first header", 0) == 0) {
        return Claim{0, true, message};
    }
    const std::size_t line = clause.find(" of line ");
    if (clause.rfind("draws from list [", 0) == 0 && line != std::string::npos) {
        return Claim{std::stoi(clause.substr(line + 9)), true, message};
    }
    return std::nullopt;
}

std::string Shown(const std::string& text) {
    std::string out;
    for (const char c : text) {
        char code[8];
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) {
            std::snprintf(code, sizeof code, "\\x%02X", static_cast<unsigned char>(c));
            out += code;
        } else {
            out += c;
        }
    }
    return out;
}

class CheckDifferentialTest : public testing::HostTest {
protected:
    // Checks every claim of the checker on `plan` against the library's replies; false after a
    // contradiction.
    bool HoldsToTheLibrary(const FilePlan& plan, int number) {
        const Built built = Build(plan);
        const std::string file = "marked-" + std::to_string(number) + ".ini";
        WriteFile(file, built.bytes);
        const std::vector<Finding> findings = CheckPickupFile(built.bytes).findings;
        const auto complain = [&](const std::string& what) {
            ADD_FAILURE() << plan.name << " (" << file << "): " << what << "\n  file "
                          << Shown(built.bytes) << "\n  findings:\n"
                          <<
                [&] {
                    std::string all;
                    for (const Finding& f : findings) {
                        all += "    " + std::to_string(f.line) + ":" + std::to_string(f.column) +
                               " " + DescribeFinding(f.kind).name + ": " + f.message + "\n";
                    }
                    return all;
                }();
            return false;
        };
        std::set<std::string> drawn;
        bool holds = true;
        for (std::size_t c = 0; c < built.codes.size() && holds; ++c) {
            const std::string code = "c" + std::to_string(c + 1);
            const testing::Call call = Ask("bot nick " + file + " " + code);
            const std::string prefix = "NOTICE nick ";
            if (!call.reply || call.reply->rfind(prefix, 0) != 0) {
                return complain(code + " got no reply");
            }
            // The reply: "<pick>|<pick>...", one a token.
            std::vector<std::string> picks;
            const std::string text = call.reply->substr(prefix.size());
            for (std::size_t start = 0; start <= text.size();) {
                const std::size_t bar = std::min(text.find('|', start), text.size());
                const std::string part = text.substr(start, bar - start);
                if (part.size() < 2 || part.front() != '<' || part.back() != '>') {
                    return complain(code + ": the reply '" + Shown(text) + "' does not parse");
                }
                picks.push_back(part.substr(1, part.size() - 2));
                start = bar + 1;
            }
            if (picks.size() != built.codes[c].size()) {
                return complain(code + ": the reply '" + Shown(text) +
                                "' has another number of picks");
            }
            for (std::size_t t = 0; t < picks.size(); ++t) {
                const Token& token = built.codes[c][t];
                drawn.insert(picks[t]);
                std::vector<Claim> claims;
                bool windowsClaim = false;
                for (const Finding& finding : findings) {
                    if (finding.line != token.line || finding.column != token.column) {
                        continue;
                    }
                    if (finding.kind == FindingKind::WindowsListName) {
                        const std::optional<Claim> claim = ClaimOf(finding.message);
                        if (!claim) {
                            return complain("no claim for the " + std::string(kBuild) +
                                            " build in: " + finding.message);
                        }
                        claims.push_back(*claim);
                        windowsClaim = true;
                        ++windowsClaims_;
                    }
                }
                for (const Finding& finding : findings) {
                    if (finding.line == token.line && finding.column == token.column &&
                        (finding.kind == FindingKind::MissingList ||
                         finding.kind == FindingKind::UnusableMax) &&
                        !(TOMBOLIX_SYSTEM_PROFILE_READER && windowsClaim)) {
                        claims.push_back({std::nullopt, false, finding.message});
                    }
                }
                if (!windowsClaim) {
                    claims.push_back({ListOfName(built, token.read), false,
                                      "no windows-list-name finding: the list of its name"});
                }
                ++picks_;
                for (const Claim& claim : claims) {
                    // Only a list with a gap may give nothing on one draw and text on another.
                    const std::string& pick = picks[t];
                    const ListKind kind = claim.list && built.lists.count(*claim.list) != 0
                                              ? built.lists.at(*claim.list)
                                              : ListKind::NoMax;
                    const bool allowed =
                        !claim.list ? pick.empty()
                        : claim.givesText
                            ? pick == Tag(*claim.list) || (pick.empty() && kind == ListKind::Gap)
                            : pick == Tag(*claim.list) || (pick.empty() && kind != ListKind::Full);
                    if (!allowed) {
                        holds = complain(code + ", token " + std::to_string(t + 1) + " [" +
                                         Shown(token.read) + "]: the library drew '" + pick +
                                         "' against the claim: " + claim.source);
                    }
                }
            }
        }
        // No draw reaches a list that no template names, or a section that is never read.
        for (const Finding& finding : findings) {
            if ((finding.kind == FindingKind::UnusedList ||
                 finding.kind == FindingKind::DuplicateSection) &&
                drawn.count(Tag(finding.line)) != 0) {
                holds = complain("the library drew from line " + std::to_string(finding.line) +
                                 ": " + finding.message);
            }
        }
        return holds;
    }

    int picks_ = 0;
    int windowsClaims_ = 0;  // what windows-list-name findings said of picks
};

TEST_F(CheckDifferentialTest, WrittenCasesHoldToTheLibrary) {
    int number = 0;
    for (const FilePlan& plan : kWrittenCases) {
        HoldsToTheLibrary(plan, number++);
    }
}

TEST_F(CheckDifferentialTest, GeneratedMarkedFilesHoldToTheLibrary) {
    Random random{kSeed};
    int contradictions = 0;
    for (int number = 0; number < kGeneratedFiles && contradictions < 10; ++number) {
        if (!HoldsToTheLibrary(Generate(random), number)) {
            ++contradictions;
        }
    }
    std::cout << kGeneratedFiles << " generated files with a byte-order mark: " << picks_
              << " picks, " << windowsClaims_ << " of them held to a windows-list-name finding\n";
}

// A comment-key finding says the line is a key, and in [CODE] a code that a request can ask
// for: such a request gets the line's value.
TEST_F(CheckDifferentialTest, CommentMarksOfOtherFormatsMakeCodes) {
    const std::string file =
        "[CODE]\n#hi=old template\n  //c=second\n#two words=x\n[a]\nMax=1\n1=x\n#2=y\n";
    WriteFile("comments.ini", file);
    int codes = 0;
    for (const Finding& finding : CheckPickupFile(file).findings) {
        if (finding.kind != FindingKind::CommentKey ||
            finding.message.find("a code that a request can ask for") == std::string::npos) {
            continue;
        }
        const std::size_t start = finding.message.find("the key '") + 9;
        const std::string code =
            finding.message.substr(start, finding.message.find('\'', start) - start);
        const testing::Call call = Ask("bot nick comments.ini " + code);
        EXPECT_TRUE(call.reply && call.reply->rfind("NOTICE nick ", 0) == 0) << code;
        ++codes;
    }
    // "#two words" is a code too, but no request can ask for it.
    EXPECT_EQ(codes, 2);
    EXPECT_EQ(Ask("bot nick comments.ini #hi").reply, "NOTICE nick old template");
}

}  // namespace
}  // namespace tombolix
