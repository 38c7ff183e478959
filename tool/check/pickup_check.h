#pragma once

// The checks of `tombolix check`: mistakes in a pickup file that the library would answer with
// silence, an empty pick or a cut reply, and parts of it that are never used. The file is read by
// the library's own reader (pickup_model.h).

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tombolix {

enum class Severity { Note, Warning, Error };

enum class FindingKind {
    ByteOrderMark,
    NoCodeSection,
    DuplicateSection,
    DuplicateKey,
    UnclosedHeader,
    CommentKey,
    ValueCut,
    UnaskableCode,
    UnterminatedToken,
    ReplyTooLong,
    MissingList,
    UnusableMax,
    MissingEntries,
    UnreachableEntry,
    TokenInEntry,
    UnusedList,
    WindowsListName,
    UnevenDraws,
    BadDirective,
};

// Every kind, in the order above; a test holds the table below to it.
constexpr FindingKind FINDING_KINDS[] = {
    FindingKind::ByteOrderMark,  FindingKind::NoCodeSection,    FindingKind::DuplicateSection,
    FindingKind::DuplicateKey,   FindingKind::UnclosedHeader,   FindingKind::CommentKey,
    FindingKind::ValueCut,       FindingKind::UnaskableCode,    FindingKind::UnterminatedToken,
    FindingKind::ReplyTooLong,   FindingKind::MissingList,      FindingKind::UnusableMax,
    FindingKind::MissingEntries, FindingKind::UnreachableEntry, FindingKind::TokenInEntry,
    FindingKind::UnusedList,     FindingKind::WindowsListName,  FindingKind::UnevenDraws,
    FindingKind::BadDirective,
};
constexpr std::size_t FINDING_KIND_COUNT = std::size(FINDING_KINDS);

struct FindingKindInfo {
    FindingKind kind;
    const char* name;  // as printed in brackets, such as "missing-list"
    Severity severity;
    std::string summary;  // one line for the help and the manual page
};

const FindingKindInfo& DescribeFinding(FindingKind kind);

// The kind printed as `name`, such as "missing-list"; nothing when no kind has that name.
std::optional<FindingKind> FindingKindNamed(std::string_view name);

// The names of every kind, in the order of FINDING_KINDS.
std::vector<std::string_view> FindingKindNames();

// "error", "warning", "note".
const char* SeverityName(Severity severity);

struct Finding {
    int line;    // from 1
    int column;  // from 1, in bytes of the line, at what the finding is about
    int length;  // in bytes, of what the finding is about; at least 1
    FindingKind kind;
    std::string message;
    // Where the finding points elsewhere (the first of two sections of a name), or 0.
    int relatedLine = 0;
    int relatedColumn = 0;
};

struct Key;
struct PickupModel;
struct Section;

// The numbers from `first` to `last`.
struct NumberRun {
    std::int64_t first;
    std::int64_t last;
};

// The section that lookups of list `name` read, as a token draws from it; nothing when none
// answers, as for the empty name in a file without keys before its first header.
const Section* ListSection(const PickupModel& model, std::string_view name);

// The entry number that key `name` stands for, when it is the key that a draw of that number
// asks for: the number in plain decimal, from 1.
std::optional<std::int64_t> EntryNumber(std::string_view name);

// What a list holds as draws see it.
struct ListEntries {
    std::int32_t count = 0;  // its "Max" as the reader reads it; 0 when there is none
    std::int64_t reach = 0;  // the highest entry number a draw takes
    std::map<std::int64_t, const Key*> entries;  // the stored entries that draws take
    // The numbers up to `reach` without an entry, as runs in ascending order, and how many they
    // are: a list of a large "Max" and few entries lacks many, in few runs.
    std::vector<NumberRun> missing;
    std::int64_t missingCount = 0;
    std::vector<const Key*> unreachable;  // keys like entry numbers that no draw takes
};

ListEntries DescribeList(const Section& list);

// `numbers`, in ascending order, as runs of consecutive numbers.
std::vector<NumberRun> RunsOf(const std::vector<std::int64_t>& numbers);

// "3", "3-5, 9": the runs, in ascending order.
std::string NumberRanges(const std::vector<NumberRun>& runs);

// How many findings of each kind a check lists by default: more than anyone reads through, few
// enough that a file of millions of faulty lines is checked in little memory.
constexpr std::size_t FINDINGS_LISTED_PER_KIND = 1000;

// What a check found: the findings it lists, and how many more of each kind there were.
struct CheckResult {
    std::vector<Finding> findings;  // in the order of their lines and columns
    std::array<std::uint64_t, FINDING_KIND_COUNT> unlisted{};  // by FindingKind
};

// What is said of the `count` findings of a kind that a check counted but did not list: "3 more
// findings of this kind are not listed".
std::string UnlistedFindings(std::uint64_t count);

// The findings in the pickup file `contents`, but for those that the file's own comments ignore
// (check_directives.h): of each kind the first `listedPerKind` (at least 1) in the order of lines
// and columns, and the number of the rest.
CheckResult CheckPickupFile(std::string_view contents,
                            std::size_t listedPerKind = FINDINGS_LISTED_PER_KIND);

// The same, for `contents` already read into `model` (ReadPickupModel), which is not read again.
CheckResult CheckPickupFile(std::string_view contents, const PickupModel& model,
                            std::size_t listedPerKind = FINDINGS_LISTED_PER_KIND);

}  // namespace tombolix
