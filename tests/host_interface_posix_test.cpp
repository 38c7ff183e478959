// The host interface beside Pickup, as a host sees it: the built library loaded at run time, its
// exports found by name, pickup files in a directory that is not the current one.

#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__)
#include <linux/filter.h>
#include <linux/openat2.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "pickup/pickup_name.h"
#include "platform/change_check.h"
#include "support/guarded_buffer.h"
#include "support/host.h"
#include "support/platform.h"
#include "tombolix.h"

namespace tombolix {
namespace {

using testing::Call;
using testing::CallWithBuffers;
using testing::HostTest;

// The exports, found as a host finds them.
struct Interface {
    // These types must agree with the declarations in tombolix.h: the cast in Find checks nothing,
    // and a call through a wrong type is undefined.
    int (*pickupAt)(int, char*, char*);
    int (*pickupCodes)(int, const char*, char*, size_t, size_t*);
    int (*nameOutcome)(const char*);
    size_t (*nextWord)(const char*, size_t, size_t*);
    size_t (*replyText)(const char*);
    size_t (*replyCapacity)();
    const char* (*outcomeName)(int);
};

// `Function` is deduced from the field passed in, so the field's own type decides the cast. The
// assertion leaves only Find: LoadInterface goes on to the next export, and one run reports each
// missing name.
template <typename Function>
void Find(void* library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(dlsym(library, name));
    ASSERT_NE(function, nullptr) << "the library does not export " << name;
}

// Returns a value, so it can't use ASSERT_NE, which needs a void function. On a failed load each
// pointer stays null, and SetUp stops at its check of `pickupAt`. The library isn't closed again,
// which keeps the pointers valid after the return.
Interface LoadInterface() {
    // RTLD_NOW makes an unresolved symbol fail here and not in the middle of a test; RTLD_LOCAL
    // keeps the library's symbols from serving other lookups, so the exports are reached through
    // this handle.
    void* const library = dlopen(TOMBOLIX_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    Interface found{};
    EXPECT_NE(library, nullptr) << dlerror();
    if (library != nullptr) {
        Find(library, "PickupAt", found.pickupAt);
        Find(library, "PickupCodes", found.pickupCodes);
        Find(library, "PickupNameOutcome", found.nameOutcome);
        Find(library, "PickupNextWord", found.nextWord);
        Find(library, "PickupReplyText", found.replyText);
        Find(library, "PickupReplyCapacity", found.replyCapacity);
        Find(library, "PickupOutcomeName", found.outcomeName);
    }
    return found;
}

// The longest name below a descriptor: all of its path, with the terminator, in PATH_CAPACITY.
constexpr std::size_t kLongestName = PATH_CAPACITY - 1;

// Each key stands for one kind of answer. `greet` draws from a list of one entry, so the reply is
// Ann whatever the random draw; `lists` names a section that does not exist and leaves an empty
// text; `blank` has no template at all.
constexpr const char* kPickupFile =
    "[CODE]\n"
    "hello=Hello, world.\n"
    "greet=Hi [name]!\n"
    "lists=[nosuch]\n"
    "blank=\n"
    "=The empty key.\n"
    "\n"
    "[name]\n"
    "Max=1\n"
    "1=Ann\n";

// Whether the kernel opens files with openat2, which keeps a lookup below its directory.
bool KernelHasOpenat2() {
#if defined(__linux__) && defined(SYS_openat2)
    open_how how{};
    how.flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    how.resolve = RESOLVE_BENEATH;
    // Opening "." asks for nothing that the rule could refuse, so a failure is taken to mean that
    // openat2 is absent or forbidden, whatever errno says.
    const long descriptor = syscall(SYS_openat2, AT_FDCWD, ".", &how, sizeof how);
    if (descriptor >= 0) {
        close(static_cast<int>(descriptor));
        return true;
    }
#endif
    return false;
}

// The pickup files lie in "pickups", below the scratch directory, which stays the current one and
// holds files of the same names that answer otherwise.
class HostInterfaceTest : public HostTest {
protected:
    // The base class goes first because the relative paths below count from the scratch directory.
    // The files in "pickups" are written before the directory, links and FIFO that need it to
    // exist.
    void SetUp() override {
        HostTest::SetUp();
        interface_ = LoadInterface();
        ASSERT_NE(interface_.pickupAt, nullptr);
        WriteFile("pickups/pickup.ini", kPickupFile);
        WriteFile("pickups/lists/pickup.ini", kPickupFile);
        WriteFile("pickup.ini", "[CODE]\nhello=from the current directory\n");
        WriteFile("outside.ini", "[CODE]\nhello=from outside\n");
        std::filesystem::create_directory(Path() / "pickups" / "sub");
        // A relative link counts from the directory that holds it: this one leads to
        // pickups/pickup.ini, the next climbs out of "pickups", and the third leaves by an
        // absolute path.
        std::filesystem::create_symlink("pickup.ini", Path() / "pickups" / "inside.ini");
        std::filesystem::create_symlink("../outside.ini", Path() / "pickups" / "out.ini");
        std::filesystem::create_symlink(Path() / "outside.ini", Path() / "pickups" / "abs.ini");
        // A FIFO without a writer would block a plain open for reading, so a call that doesn't
        // guard against this hangs the test.
        ASSERT_EQ(mkfifo("pickups/fifo.ini", 0600), 0);
        // O_PATH gives a descriptor that can start a lookup but can't be read from, which shows
        // that the library needs no more than that from its host.
        directory_ = open("pickups", O_PATH | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(directory_, 0);
    }

    void TearDown() override {
        // When SetUp stopped early this is still -1, and close merely fails with EBADF.
        close(directory_);
        HostTest::TearDown();
    }

    struct Answer {
        int outcome;
        Call call;
    };

    // Starts `outcome` at -1, which is no outcome's value, so a result that was not stored can't
    // pass for PICKUP_ANSWERED, which is 0. The returned Call holds both buffers as the call left
    // them.
    Answer AskAt(int directory, const std::string& request) const {
        int outcome = -1;
        Call call = CallWithBuffers(request, [&](char* buffer, char* reply) {
            outcome = interface_.pickupAt(directory, buffer, reply);
        });
        return {outcome, std::move(call)};
    }

    // PickupCodes into a buffer of `capacity` bytes with guard bytes after it; the list written,
    // or nothing when the call wrote none.
    struct Codes {
        // `list` tells an empty list, which is a written terminator, from a buffer that was not
        // touched.
        int outcome;
        std::optional<std::string> list;
        size_t needed;
    };

    // Presets `needed` to 12345 so that a test can tell a size that was stored from one left
    // alone. The guard bytes catch a write past `capacity`, even with a capacity of 0.
    Codes ListCodes(int directory, const char* name, size_t capacity = 4096) const {
        testing::GuardedBuffer buffer(capacity, 16);
        size_t needed = 12345;
        const int outcome =
            interface_.pickupCodes(directory, name, buffer.data(), capacity, &needed);
        EXPECT_TRUE(buffer.GuardsIntact()) << "written outside the buffer of " << capacity;
        return {outcome, buffer.Untouched() ? std::nullopt : buffer.Text(), needed};
    }

    Interface interface_{};
    int directory_ = -1;
};

// One request with what PickupAt must return and write; three tests run the same table, by
// different routes.
struct AtCase {
    std::string request;
    int outcome;
    std::optional<std::string> reply;  // nothing: the reply buffer untouched
};

// The long target fills the reply by itself: "NOTICE " takes 7 bytes and REPLY_CAPACITY - 8
// letters follow, which leaves one byte for the terminator and none for the text, hence
// PICKUP_EMPTY_REPLY. The links out.ini and abs.ini are not listed here, because their answer
// depends on whether the kernel has openat2.
const AtCase kAtCases[] = {
    {"bot alice pickup.ini hello", PICKUP_ANSWERED, "NOTICE alice Hello, world."},
    {"   bot  alice   pickup.ini    hello   ", PICKUP_ANSWERED, "NOTICE alice Hello, world."},
    {"bot alice pickup.ini HELLO=more words", PICKUP_ANSWERED, "NOTICE alice Hello, world."},
    {"bot alice pickup.ini greet", PICKUP_ANSWERED, "NOTICE alice Hi Ann!"},
    {"bot alice pickup.ini =text", PICKUP_ANSWERED, "NOTICE alice The empty key."},
    {"bot alice lists/pickup.ini greet", PICKUP_ANSWERED, "NOTICE alice Hi Ann!"},
    {"bot alice lists\\pickup.ini greet", PICKUP_ANSWERED, "NOTICE alice Hi Ann!"},
    {"bot alice ./lists/pickup.ini greet", PICKUP_ANSWERED, "NOTICE alice Hi Ann!"},
    {"bot alice inside.ini hello", PICKUP_ANSWERED, "NOTICE alice Hello, world."},
    {"bot alice pickup.ini lists", PICKUP_EMPTY_REPLY, "NOTICE alice "},
    {"bot " + std::string(REPLY_CAPACITY, 'a') + " pickup.ini hello", PICKUP_EMPTY_REPLY,
     "NOTICE " + std::string(REPLY_CAPACITY - 8, 'a')},
    {"bot alice pickup.ini nosuchcode", PICKUP_NO_TEMPLATE, std::nullopt},
    {"bot alice pickup.ini blank", PICKUP_NO_TEMPLATE, std::nullopt},
    {"bot alice nosuchfile.ini hello", PICKUP_NO_FILE, std::nullopt},
    {"bot alice sub hello", PICKUP_NO_FILE, std::nullopt},
    {"bot alice fifo.ini hello", PICKUP_NO_FILE, std::nullopt},
    {"bot alice ../pickup.ini hello", PICKUP_NAME_REFUSED, std::nullopt},
    {"bot alice lists/../pickup.ini hello", PICKUP_NAME_REFUSED, std::nullopt},
    {"bot alice /etc/passwd hello", PICKUP_NAME_REFUSED, std::nullopt},
    {"bot alice \\pickup.ini hello", PICKUP_NAME_REFUSED, std::nullopt},
    {"bot alice c:pickup.ini hello", PICKUP_NAME_REFUSED, std::nullopt},
    {"bot alice pickup.ini", PICKUP_TOO_FEW_WORDS, std::nullopt},
    {"bot alice pickup.ini   ", PICKUP_TOO_FEW_WORDS, std::nullopt},
    {"", PICKUP_TOO_FEW_WORDS, std::nullopt},
};

TEST_F(HostInterfaceTest, AnswersBelowTheDirectoryAndSaysWhy) {
    for (const AtCase& c : kAtCases) {
        const Answer answer = AskAt(directory_, c.request);
        // The message takes 60 characters of the request, since one request is longer than a whole
        // reply buffer.
        EXPECT_EQ(answer.outcome, c.outcome) << c.request.substr(0, 60);
        EXPECT_EQ(answer.call.reply, c.reply) << c.request.substr(0, 60);
    }
}

// Runs the table twice, first below the descriptor while the current directory holds a different
// pickup.ini, then through Pickup from inside "pickups". The request buffers are compared too, so
// PickupAt must leave them just as Pickup does.
TEST_F(HostInterfaceTest, AnswersAsPickupFromInsideTheDirectory) {
    std::vector<Answer> below;
    for (const AtCase& c : kAtCases) {
        below.push_back(AskAt(directory_, c.request));
    }
    std::filesystem::current_path(Path() / "pickups");
    for (std::size_t i = 0; i < below.size(); ++i) {
        const Call inside = Ask(kAtCases[i].request);
        EXPECT_EQ(below[i].call.reply, inside.reply) << kAtCases[i].request.substr(0, 60);
        EXPECT_EQ(below[i].call.request, inside.request) << kAtCases[i].request.substr(0, 60);
    }
}

// Calls running at once must not share a directory or change the process's current one: either
// would make a thread read the other file and get the other word.
TEST_F(HostInterfaceTest, ThreadsAskBelowDirectoriesOfTheirOwn) {
    WriteFile("one/p.ini", "[CODE]\nk=one\n");
    WriteFile("two/p.ini", "[CODE]\nk=two\n");
    const int one = open("one", O_PATH | O_DIRECTORY | O_CLOEXEC);
    const int two = open("two", O_PATH | O_DIRECTORY | O_CLOEXEC);
    // One int for each thread: separate elements can be written at the same time without a lock,
    // which the packed bits of a vector<bool> would not allow.
    std::vector<int> wrong(4, 0);
    std::vector<std::thread> threads;
    for (int number = 0; number < 4; ++number) {
        threads.emplace_back([&, number] {
            const int directory = number % 2 == 0 ? one : two;
            const std::string expected = number % 2 == 0 ? "NOTICE t one" : "NOTICE t two";
            for (int call = 0; call < 500; ++call) {
                // The request is built anew for each call because the interface takes it as a
                // writable buffer.
                char request[] = "bot t p.ini k";
                char reply[REPLY_CAPACITY] = "";
                interface_.pickupAt(directory, request, reply);
                // `expected` is a std::string, so this compares the text and adds 1 for a wrong
                // reply.
                wrong[static_cast<std::size_t>(number)] += expected != reply;
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(wrong, std::vector<int>(4, 0));
    close(one);
    close(two);
}

TEST_F(HostInterfaceTest, TheCurrentDirectoryAndOtherDescriptors) {
    EXPECT_EQ(AskAt(AT_FDCWD, "bot alice pickup.ini hello").call.reply,
              "NOTICE alice from the current directory");
    const int file = open("pickup.ini", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(file, 0);
    // A negative number that is not AT_FDCWD, an open descriptor that is no directory, and a
    // number far above those opened here. Each must read as a missing file and leave the reply
    // untouched.
    for (const int directory : {-5, file, 1 << 20}) {
        const Answer answer = AskAt(directory, "bot alice pickup.ini hello");
        EXPECT_EQ(answer.outcome, PICKUP_NO_FILE) << directory;
        EXPECT_EQ(answer.call.reply, std::nullopt) << directory;
    }
    close(file);
    char request[] = "bot alice pickup.ini hello";
    char reply[REPLY_CAPACITY] = "";
    // A null pointer is answered before anything is read or written: with no reply buffer the
    // request must come back unchanged, as the last check shows.
    EXPECT_EQ(interface_.pickupAt(directory_, nullptr, reply), PICKUP_TOO_FEW_WORDS);
    EXPECT_EQ(interface_.pickupAt(directory_, request, nullptr), PICKUP_TOO_FEW_WORDS);
    EXPECT_STREQ(request, "bot alice pickup.ini hello");
}

TEST_F(HostInterfaceTest, NamesFitTheBufferOfAPathAlone) {
    // The name is the whole path below the descriptor: 254 bytes and the terminator.
    const std::string fits(kLongestName, 'f');
    WriteFile("pickups/" + fits, "[CODE]\nk=fits\n");
    EXPECT_EQ(AskAt(directory_, "bot t " + fits + " k").call.reply, "NOTICE t fits");
    // Two bytes of "d/" and 253 letters make 255, one more than fits. The slash keeps each
    // component short enough for the file system, so the file really exists and the refusal can
    // come only from the length of the name.
    const std::string tooLong = "d/" + std::string(kLongestName - 1, 'f');
    WriteFile("pickups/" + tooLong, "[CODE]\nk=too long\n");
    EXPECT_EQ(AskAt(directory_, "bot t " + tooLong + " k").outcome, PICKUP_NAME_REFUSED);
}

TEST_F(HostInterfaceTest, LinksThatLeadOutOfTheDirectoryReadAsAbsentWhereTheKernelHoldsThem) {
    // Without openat2 such links are followed, as WithoutOpenat2TheNameRuleKeepsNamesBelow
    // expects, so there would be nothing to check here.
    if (!KernelHasOpenat2()) {
        GTEST_SKIP() << "the kernel has no openat2";
    }
    for (const char* name : {"out.ini", "abs.ini"}) {
        const Answer answer = AskAt(directory_, std::string("bot t ") + name + " hello");
        EXPECT_EQ(answer.outcome, PICKUP_NO_FILE) << name;
        EXPECT_EQ(answer.call.reply, std::nullopt) << name;
    }
}

#if defined(__linux__) && defined(SYS_openat2)
// Runs `work` on a thread of its own on which openat2 fails with `error`, as on a kernel before
// it (ENOSYS) or in a sandbox that forbids it (EPERM). A seccomp filter holds for the thread that
// sets it, so the rest of the test program is left alone.
template <typename Work>
void WithoutOpenat2(int error, Work work) {
    // A filter can't be taken off again, so it has to end with its thread.
    std::thread thread([&] {
        // Loads the number of the system call and compares it with SYS_openat2. On a match the
        // jump skips 0 instructions and reaches the return that fails with `error`; otherwise it
        // skips 1 and reaches the return that allows the call. The mask keeps `error` within the
        // bits that carry errno.
        sock_filter program[] = {
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_openat2, 0, 1),
            BPF_STMT(BPF_RET | BPF_K,
                     SECCOMP_RET_ERRNO | (static_cast<unsigned>(error) & SECCOMP_RET_DATA)),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        };
        sock_fprog filter{static_cast<unsigned short>(sizeof program / sizeof program[0]), program};
        // Must come before the filter: the kernel lets an unprivileged thread install one only
        // after it has given up gaining privileges.
        ASSERT_EQ(prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0), 0);
        // The flags are 0, so the filter is not spread to the other threads. If this fails, the
        // assertion leaves the lambda before `work` runs, and the test fails without having
        // checked an unfiltered call.
        ASSERT_EQ(syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &filter), 0) << errno;
        work();
    });
    // The thread uses `error` and `work` by reference, so it must end before this function
    // returns.
    thread.join();
}

TEST_F(HostInterfaceTest, WithoutOpenat2TheNameRuleKeepsNamesBelow) {
    // Both errors must lead to the same fallback. The whole table has to hold there, so names with
    // ".." or a leading slash are refused by the rule on names alone.
    for (const int error : {ENOSYS, EPERM}) {
        WithoutOpenat2(error, [&] {
            for (const AtCase& c : kAtCases) {
                const Answer answer = AskAt(directory_, c.request);
                EXPECT_EQ(answer.outcome, c.outcome) << error << ": " << c.request.substr(0, 60);
                EXPECT_EQ(answer.call.reply, c.reply) << error << ": " << c.request.substr(0, 60);
            }
            // A link is followed, as Pickup follows it below the current directory.
            EXPECT_EQ(AskAt(directory_, "bot t out.ini hello").call.reply, "NOTICE t from outside");
            // `blank` is left out for its empty template, while `lists` is kept although its reply
            // comes out empty: the list goes by the template, not by the reply. The last, empty
            // line is the empty key.
            EXPECT_EQ(ListCodes(directory_, "pickup.ini").list, "hello\ngreet\nlists\n\n");
        });
    }
}
#endif

// `name` says what the case shows and appears in messages only; `file` is the whole content of
// codes.ini.
struct CodesCase {
    const char* name;
    std::string file;
    int outcome;
    std::optional<std::string> list;
};

// In the first case `B` and `A` repeat earlier names in another letter case and are dropped, and
// the empty line between b and a is the key of "=e". In the second, `K` is dropped because the
// empty `k` before it already holds that name, `r` stays because its quotes keep a space, and "two
// words" could never be one word of a request.
const CodesCase kCodesCases[] = {
    {"in the order of the file, first of each name", "[CODE]\nb=v\n=e\na=w\nB=again\nA=x\n",
     PICKUP_ANSWERED, "b\n\na\n"},
    {"empty templates, spaces and later keys left out",
     "[CODE]\nk=\nK=later\nq=\"\"\nr=' '\ntwo words=v\nt=  \n[list]\nMax=1\n", PICKUP_ANSWERED,
     "r\n"},
    {"only the first [CODE] is read", "[code]\nx=1\n[other]\ny=2\n[CODE]\nz=3\nx=4\n",
     PICKUP_ANSWERED, "x\n"},
    {"keys before the first header are no codes", "k=v\n[CODE]\nc=v\n", PICKUP_ANSWERED, "c\n"},
    {"comments and lines without \"=\"", "[CODE]\n;c=v\nplain\nd=v\n", PICKUP_ANSWERED, "d\n"},
    {"a byte-order mark", "\xEF\xBB\xBF[CODE]\n\xC3\xA9t\xC3\xA9=v\n", PICKUP_ANSWERED,
     "\xC3\xA9t\xC3\xA9\n"},
    {"no [CODE]", "[list]\nMax=1\n", PICKUP_NO_TEMPLATE, ""},
    {"nothing", "", PICKUP_NO_TEMPLATE, ""},
};

TEST_F(HostInterfaceTest, ListsTheCodesThatAnswer) {
    for (const CodesCase& c : kCodesCases) {
        WriteFile("pickups/codes.ini", c.file);
        const Codes codes = ListCodes(directory_, "codes.ini");
        EXPECT_EQ(codes.outcome, c.outcome) << c.name;
        EXPECT_EQ(codes.list, c.list) << c.name;
        // The size counts the terminator: "b\n\na\n" is 5 bytes and needs 6, and an empty list
        // needs 1. This reads `c.list` unchecked, so each case must give a list, even an empty
        // one.
        EXPECT_EQ(codes.needed, c.list->size() + 1) << c.name;
        // Each listed code is answered below the directory, and each other one of the file not.
        std::size_t start = 0;
        // Walks the list line by line. Two newlines in a row give a code of length 0, which is the
        // empty key and not the end of the list.
        for (std::size_t end; (end = c.list->find('\n', start)) != std::string::npos;
             start = end + 1) {
            const std::string code = c.list->substr(start, end - start);
            // The "=x" matters for the empty key: the request then ends in the word "=x", where a
            // bare trailing space would leave too few words.
            EXPECT_EQ(AskAt(directory_, "bot t codes.ini " + code + "=x").outcome, PICKUP_ANSWERED)
                << c.name << ": " << code;
        }
    }
    const Codes missing = ListCodes(directory_, "none.ini");
    EXPECT_EQ(missing.outcome, PICKUP_NO_FILE);
    EXPECT_EQ(missing.list, std::nullopt);
    // Still the preset of ListCodes: when the file can't be read, no size is stored.
    EXPECT_EQ(missing.needed, 12345u);
    EXPECT_EQ(ListCodes(directory_, "../pickup.ini").outcome, PICKUP_NAME_REFUSED);
    EXPECT_EQ(ListCodes(directory_, "sub").outcome, PICKUP_NO_FILE);
    EXPECT_EQ(ListCodes(directory_, "fifo.ini").outcome, PICKUP_NO_FILE);
    // The null name is refused even when the buffer and the size pointer are null as well.
    EXPECT_EQ(interface_.pickupCodes(directory_, nullptr, nullptr, 0, nullptr),
              PICKUP_NAME_REFUSED);
}

// A code is written whole or not at all, and nothing follows one that did not fit.
// "hello\ngreet\n" is 12 bytes, so a capacity of 12 has no room for the terminator and gives
// "hello\n" alone, while 13 gives both. A capacity of 0 leaves no room even for the terminator, so
// nothing is written.
TEST_F(HostInterfaceTest, CodesFitTheBufferWhole) {
    // "hello\ngreet\nlists\n\n": 19 bytes and the terminator.
    const struct {
        size_t capacity;
        std::optional<std::string> list;
    } cases[] = {
        {0, std::nullopt},
        {1, ""},
        {6, ""},
        {7, "hello\n"},
        {12, "hello\n"},
        {13, "hello\ngreet\n"},
        {19, "hello\ngreet\nlists\n"},
        {20, "hello\ngreet\nlists\n\n"},
        {100, "hello\ngreet\nlists\n\n"},
    };
    for (const auto& c : cases) {
        const Codes codes = ListCodes(directory_, "pickup.ini", c.capacity);
        EXPECT_EQ(codes.outcome, PICKUP_ANSWERED) << c.capacity;
        EXPECT_EQ(codes.list, c.list) << c.capacity;
        // The size is that of the full list whatever the capacity, so a host can learn it from a
        // short call and ask again.
        EXPECT_EQ(codes.needed, 20u) << c.capacity;
    }
    // A null buffer with capacity 0 and a null size pointer still reports the outcome.
    EXPECT_EQ(interface_.pickupCodes(directory_, "pickup.ini", nullptr, 0, nullptr),
              PICKUP_ANSWERED);
}

// The codes of version `version` of a file that another program rewrites in place: every version
// the same size, its codes numbered by the version, from the file's start to its end, so that a
// list read from parts of two versions, or from a version cut short, is none of a version's.
constexpr int kCodesOfAVersion = 2000;

// Keeps the width at six digits: 7 gives "000007", and the remainder holds a version of a million
// or more to the same width. With the terminator that is 7 of the 8 bytes.
std::string VersionNumber(int version) {
    char number[8];
    std::snprintf(number, sizeof number, "%06d", version % 1000000);
    return number;
}

// Version 7 and code 42 give "c000007-0042", 12 characters and a terminator in 16 bytes.
// VersionsOfCodes relies on this form, with six digits right after the "c".
std::string CodeOfVersion(int version, int code) {
    char name[16];
    std::snprintf(name, sizeof name, "c%s-%04d", VersionNumber(version).c_str(), code);
    return name;
}

// Each line is 39 bytes, so a version is 7 + 2000 * 39 = 78007 bytes. Written in 4 KiB pieces that
// takes 20 writes, which leaves many moments when the file is part old and part new.
std::string CodesFileOfVersion(int version) {
    std::string file = "[CODE]\n";
    for (int code = 0; code < kCodesOfAVersion; ++code) {
        file += CodeOfVersion(version, code) + "=a template of a few words\n";
    }
    return file;
}

// The list that ListCodes must return for this version: 2000 lines of 13 bytes, 26000 in all, well
// within the 64 KiB buffer that the hosts pass.
std::string CodesListOfVersion(int version) {
    std::string list;
    for (int code = 0; code < kCodesOfAVersion; ++code) {
        list += CodeOfVersion(version, code) + "\n";
    }
    return list;
}

// The numbers of the versions whose codes `list` holds.
std::set<int> VersionsOfCodes(const std::string& list) {
    std::set<int> versions;
    // Looks at the six characters after each "c". A name cut short or without digits there is
    // passed over before std::stoi, which would throw on it. A mixed list gives several numbers,
    // and text such as "(none)" gives none.
    for (std::size_t at = 0; (at = list.find('c', at)) != std::string::npos; ++at) {
        const std::string number = list.substr(at + 1, 6);
        if (number.size() == 6 && number.find_first_not_of("0123456789") == std::string::npos) {
            versions.insert(std::stoi(number));
        }
    }
    return versions;
}

// How another program rewrites the file while hosts list its codes, and how long it waits
// between two rewrites.
struct CodesRewriteCase {
    const char* name;
    testing::InPlaceWriter writer;
    // Slept after each whole save, unlike the writer's own settings, which shape the save itself.
    std::chrono::milliseconds pause;
};

const CodesRewriteCase kCodesRewriteCases[] = {
    {"in 4 KiB writes, continuously",
     {4096, std::chrono::milliseconds(0), false},
     std::chrono::milliseconds(0)},
    {"in 4 KiB writes, 50 ms between versions",
     {4096, std::chrono::milliseconds(0), false},
     std::chrono::milliseconds(50)},
    {"truncated, then in 4 KiB writes, 50 ms between versions",
     {4096, std::chrono::milliseconds(0), true},
     std::chrono::milliseconds(50)},
};

// A writer that takes this long from one step of a save to the end of the next may have left the
// file half written and still for as long as a call waits for it to hold still: what a list from
// that save is, the library does not promise.
constexpr std::chrono::nanoseconds kStall(STILL_NANOSECONDS / 2);

// One thread rewrites the file for a second while four others list its codes. A call must give
// either the whole list of one version or PICKUP_FILE_UNSTEADY with no list; anything else is kept
// and judged once the threads have ended.
TEST_F(HostInterfaceTest, CodesComeFromOneVersionWhileTheFileIsWrittenInPlace) {
    using Clock = std::chrono::steady_clock;
    for (const CodesRewriteCase& c : kCodesRewriteCases) {
        WriteFile("pickups/rewritten.ini", CodesFileOfVersion(0));
        const std::string path = (Path() / "pickups" / "rewritten.ini").string();
        const Clock::time_point stop = Clock::now() + std::chrono::milliseconds(1000);
        std::atomic<long> rewrites{0};
        // Only the writer touches this set while it runs, and it is read after the join, so it
        // needs no lock.
        std::set<int> stalled;
        std::thread writer([&] {
            for (int version = 1; Clock::now() < stop; ++version) {
                std::chrono::nanoseconds longestStep{0};
                if (testing::WriteInPlace(path, CodesFileOfVersion(version), c.writer,
                                          &longestStep)) {
                    ++rewrites;
                }
                // The version is noted only after its save has ended, so a host may already have
                // listed it by then. That is why odd lists are sorted out later and not in the
                // host threads.
                if (longestStep >= kStall) {
                    stalled.insert(version);
                }
                std::this_thread::sleep_for(c.pause);
            }
        });
        struct Tally {
            long calls = 0;
            long listed = 0;
            std::vector<std::pair<int, std::string>> odd;  // outcomes and lists of no version
        };
        // Sized before the threads start and not changed after, since each thread holds a
        // reference to its element.
        std::vector<Tally> tallies(4);
        std::vector<std::thread> hosts;
        for (Tally& tally : tallies) {
            hosts.emplace_back([&] {
                while (Clock::now() < stop) {
                    const Codes codes = ListCodes(directory_, "rewritten.ini", 1 << 16);
                    ++tally.calls;
                    // A permitted answer, counted as a call but neither as listed nor as odd, so
                    // the totals printed below need not add up.
                    if (codes.outcome == PICKUP_FILE_UNSTEADY && !codes.list) {
                        continue;
                    }
                    const std::string list = codes.list.value_or("(none)");
                    const std::set<int> versions = VersionsOfCodes(list);
                    // The size is tested before `versions.begin()` is read. A single number is not
                    // enough, because a shortened list has one too, so the full list of that
                    // version is built and compared.
                    if (codes.outcome == PICKUP_ANSWERED && versions.size() == 1 &&
                        list == CodesListOfVersion(*versions.begin())) {
                        ++tally.listed;
                    } else {
                        tally.odd.emplace_back(codes.outcome, list);
                    }
                }
            });
        }
        for (std::thread& host : hosts) {
            host.join();
        }
        writer.join();
        long calls = 0;
        long listed = 0;
        long odd = 0;
        long fromStall = 0;  // of saves that paused too long to be told from a whole version
        for (const Tally& tally : tallies) {
            calls += tally.calls;
            listed += tally.listed;
            for (const auto& [outcome, list] : tally.odd) {
                const std::set<int> versions = VersionsOfCodes(list);
                // A save that paused right after it cut the file to nothing names no version.
                const bool stall =
                    std::any_of(versions.begin(), versions.end(),
                                [&](int version) { return stalled.count(version) == 1; }) ||
                    (versions.empty() && c.writer.truncate && !stalled.empty());
                // Picks the counter by reference, so that the first list of either kind is printed
                // and the rest are only counted.
                long& count = stall ? fromStall : odd;
                if (++count == 1) {
                    std::cout << "  first list of no version"
                              << (stall ? " of a save that paused" : "") << ": outcome " << outcome
                              << ", " << list.substr(0, 100) << "\n";
                }
            }
        }
        std::cout << "codes listed while written in place " << c.name << ": " << calls << " calls, "
                  << listed << " of one version, " << odd << " of none, " << fromStall
                  << " of saves that paused, " << rewrites << " rewrites\n";
        EXPECT_EQ(odd, 0) << c.name;
        // Without a completed rewrite the check above would have shown nothing.
        EXPECT_GT(rewrites, 0) << c.name;
        // Turns milliseconds into nanoseconds, so 50 becomes 50,000,000. With no pause between
        // versions a call may find the file unsteady each time, and no list is demanded.
        if (c.pause.count() * 1'000'000 > STILL_NANOSECONDS) {
            // The file holds still between versions for longer than calls need it to.
            EXPECT_GT(listed, 0) << c.name << ": never listed";
        }
    }
}

TEST_F(HostInterfaceTest, TheNameRule) {
    // The rule looks at the text alone: "./p.ini" passes although no such file exists here. Two
    // dots are refused only as a whole component, between slashes of either kind, so "..more" and
    // "pickup..ini" pass. A space is refused because it would split the name in a request, while a
    // tab would not.
    const struct {
        const char* name;
        int outcome;
    } cases[] = {
        {"pickup.ini", PICKUP_ANSWERED},
        {"lists/pickup.ini", PICKUP_ANSWERED},
        {"lists\\pickup.ini", PICKUP_ANSWERED},
        {"lists/..more/pickup..ini", PICKUP_ANSWERED},
        {"./p.ini", PICKUP_ANSWERED},
        {"p\t.ini", PICKUP_ANSWERED},
        {"", PICKUP_NAME_REFUSED},
        {"two words.ini", PICKUP_NAME_REFUSED},
        {" p.ini", PICKUP_NAME_REFUSED},
        {"..", PICKUP_NAME_REFUSED},
        {"../p.ini", PICKUP_NAME_REFUSED},
        {"lists/../p.ini", PICKUP_NAME_REFUSED},
        {"lists\\..\\p.ini", PICKUP_NAME_REFUSED},
        {"lists/p.ini/..", PICKUP_NAME_REFUSED},
        {"/p.ini", PICKUP_NAME_REFUSED},
        {"\\p.ini", PICKUP_NAME_REFUSED},
        {"C:p.ini", PICKUP_NAME_REFUSED},
        {"p.ini:stream", PICKUP_NAME_REFUSED},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(interface_.nameOutcome(c.name), c.outcome) << c.name;
    }
    // The limit from both sides: 254 bytes pass and 255 are refused.
    EXPECT_EQ(interface_.nameOutcome(std::string(kLongestName, 'f').c_str()), PICKUP_ANSWERED);
    EXPECT_EQ(interface_.nameOutcome(std::string(kLongestName + 1, 'f').c_str()),
              PICKUP_NAME_REFUSED);
    EXPECT_EQ(interface_.nameOutcome(nullptr), PICKUP_NAME_REFUSED);
}

TEST_F(HostInterfaceTest, TheWordRule) {
    // Each text with its words as the request reads them.
    const struct {
        std::string text;
        std::vector<std::string> words;
    } cases[] = {
        {"!pickup greet human", {"!pickup", "greet", "human"}},
        {"  !pickup   greet  human  ", {"!pickup", "greet", "human"}},
        {"!pickup greet human\r", {"!pickup", "greet", "human\r"}},
        {"a\tb c\nd", {"a\tb", "c\nd"}},
        {"", {}},
        {"    ", {}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> words;
        // Any number but 0 would do; the first call replaces it before the loop tests it.
        size_t length = 99;
        // Each search begins where the last word ended. In "  !pickup   greet" the first word is
        // found at 2 with length 7, the next search begins at 9 and finds 12. A length of 0 ends
        // the walk. Only spaces separate words, so tabs and line ends stay inside them.
        for (size_t start = interface_.nextWord(c.text.c_str(), 0, &length); length > 0;
             start = interface_.nextWord(c.text.c_str(), start + length, &length)) {
            words.push_back(c.text.substr(start, length));
        }
        EXPECT_EQ(words, c.words) << c.text;
        // A start beyond the text must give the end of the text, so nothing past the terminator
        // may be read.
        EXPECT_EQ(interface_.nextWord(c.text.c_str(), c.text.size() + 5, &length), c.text.size());
        EXPECT_EQ(length, 0u);
    }
    // The length pointer may be null, and a null text counts as an empty one.
    EXPECT_EQ(interface_.nextWord("a b", 1, nullptr), 2u);
    EXPECT_EQ(interface_.nextWord(nullptr, 0, nullptr), 0u);
}

// The text starts after the second space: 7 bytes of "NOTICE ", 5 of the name and 1 space make 13.
// Where that space is missing, or the reply does not begin with NOTICE, the result is the length
// of the whole string, so the text found there is empty.
TEST_F(HostInterfaceTest, WhereTheTextOfAReplyStarts) {
    const struct {
        const char* reply;
        size_t start;
    } cases[] = {
        {"NOTICE alice Hello, world.", 13},
        {"NOTICE alice ", 13},
        {"NOTICE alice", 12},
        {"NOTICE ", 7},
        {"", 0},
        {"PRIVMSG alice hi", 16},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(interface_.replyText(c.reply), c.start) << c.reply;
    }
    EXPECT_EQ(interface_.replyText(nullptr), 0u);
    EXPECT_EQ(interface_.replyCapacity(), static_cast<size_t>(REPLY_CAPACITY));
}

// The two arrays run in parallel and in numeric order, since each value must equal its index.
// Hosts may store these numbers, so a new outcome belongs at the end.
TEST_F(HostInterfaceTest, EveryOutcomeHasItsName) {
    const char* const names[] = {
        "PICKUP_ANSWERED", "PICKUP_EMPTY_REPLY", "PICKUP_TOO_FEW_WORDS", "PICKUP_NAME_REFUSED",
        "PICKUP_NO_FILE",  "PICKUP_NO_TEMPLATE", "PICKUP_FILE_UNSTEADY",
    };
    const int values[] = {PICKUP_ANSWERED,     PICKUP_EMPTY_REPLY, PICKUP_TOO_FEW_WORDS,
                          PICKUP_NAME_REFUSED, PICKUP_NO_FILE,     PICKUP_NO_TEMPLATE,
                          PICKUP_FILE_UNSTEADY};
    for (std::size_t i = 0; i < std::size(values); ++i) {
        EXPECT_EQ(values[i], static_cast<int>(i)) << names[i];
        // Stops on null before the comparison of the two strings.
        ASSERT_NE(interface_.outcomeName(values[i]), nullptr) << names[i];
        EXPECT_STREQ(interface_.outcomeName(values[i]), names[i]);
    }
    EXPECT_EQ(interface_.outcomeName(-1), nullptr);
    // The first number past the known ones has no name, so an outcome added to the library fails
    // here until both arrays list it.
    EXPECT_EQ(interface_.outcomeName(static_cast<int>(std::size(values))), nullptr);
}

}  // namespace
}  // namespace tombolix
