#include "pickup_check.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>

#include "check_directives.h"
#include "finding_list.h"
#include "pickup/generator.h"
#include "pickup/pickup_codes.h"
#include "pickup/pickup_file.h"
#include "pickup/pickup_model.h"
#include "pickup/reply.h"
#include "pickup/template_expansion.h"
#include "profile/profile_reader.h"
#include "tombolix.h"
#include "windows_code_page.h"

namespace tombolix {

namespace {

const FindingKindInfo KIND_TABLE[] = {
    {FindingKind::ByteOrderMark, "byte-order-mark", Severity::Warning,
     "the file starts with a byte-order mark (UTF-8 or UTF-16)"},
    {FindingKind::NoCodeSection, "no-code-section", Severity::Warning,
     "there is no [CODE] section, so no request gets a reply"},
    {FindingKind::DuplicateSection, "duplicate-section", Severity::Warning,
     "a second section of a name, which is never read"},
    {FindingKind::DuplicateKey, "duplicate-key", Severity::Warning,
     "a second key of a name in its section, which is never read"},
    {FindingKind::UnclosedHeader, "unclosed-header", Severity::Warning,
     "a line that opens with \"[\" but has no \"]\", so it starts no section"},
    {FindingKind::CommentKey, "comment-key", Severity::Warning,
     "a line that starts with \"#\" or \"//\" and holds \"=\": a key, as only \";\" starts a "
     "comment"},
    {FindingKind::ValueCut, "value-cut", Severity::Warning,
     "a value longer than " + std::to_string(REPLY_CAPACITY - 1) + " bytes, which is read cut"},
    {FindingKind::UnaskableCode, "unaskable-code", Severity::Warning,
     "a code holding a space or \"=\", which no request can ask for"},
    {FindingKind::UnterminatedToken, "unterminated-token", Severity::Warning,
     "a \"[\" without \"]\" in a template, which stays in the reply"},
    {FindingKind::ReplyTooLong, "reply-too-long", Severity::Warning,
     "a template whose longest reply does not fit " + std::to_string(LONGEST_REPLY) + " bytes"},
    {FindingKind::MissingList, "missing-list", Severity::Error,
     "a template names a list that has no section"},
    {FindingKind::UnusableMax, "unusable-max", Severity::Error,
     "a list without a usable \"Max\", so its token gives nothing"},
    {FindingKind::MissingEntries, "missing-entries", Severity::Warning,
     "\"Max\" counts entries that are not stored, which give empty picks"},
    {FindingKind::UnreachableEntry, "unreachable-entry", Severity::Warning,
     "entries that no draw reaches (above \"Max\", past " + std::to_string(GENERATOR_MAX + 1) +
         ", or not in plain decimal)"},
    {FindingKind::TokenInEntry, "token-in-entry", Severity::Warning,
     "an entry holding a list token, which is printed as it stands"},
    {FindingKind::UnusedList, "unused-list", Severity::Note, "a list that no template names"},
    {FindingKind::WindowsListName, "windows-list-name", Severity::Warning,
     "in a file with a byte-order mark, a list name that Windows reads as another name"},
    {FindingKind::UnevenDraws, "uneven-draws", Severity::Note,
     "a \"Max\" that does not divide " + std::to_string(GENERATOR_MAX + 1) +
         ", so that the first entries come up more often"},
    {FindingKind::BadDirective, "bad-directive", Severity::Warning,
     "a \"; tombolix-ignore\" comment that names no kind or an unknown one"},
};

// The shortest target a reply can have: one byte.
constexpr std::size_t SHORT_TARGET = 1;

std::string Quoted(std::string_view text) {
    return "'" + std::string(text) + "'";
}

// How messages name `section`.
std::string SectionLabel(const Section& section) {
    return section.line == 0 ? "the section before the first header"
                             : "section [" + std::string(SectionName(section).kept) + "]";
}

// Above this many percent more draws for the first entries than for the rest, a list is noted as
// uneven.
constexpr int UNEVEN_DRAWS_PERCENT = 10;

// The marks that start a comment in other formats of initialization and configuration files
// (Python's configparser, Git, systemd and shell-like files: "#"; C-like ones: "//"). The Windows
// reader knows only ";", so a line that starts with one of these and holds "=" is a key.
constexpr std::string_view FOREIGN_COMMENT_MARKS[] = {"#", "//"};

// Why draws from the list whose "Max" is `max` give nothing for "Max", or nothing when it is
// usable.
std::optional<std::string> UnusableMax(const Key* max) {
    if (max == nullptr) {
        return "has no \"Max\"";
    }
    if (ProfileIntOfValue(KeyValue(*max)).value_or(0) != 0) {
        return std::nullopt;
    }
    const std::string_view text = ProfileValueInBuffer(KeyValue(*max), PROFILE_INTEGER_CAPACITY);
    return text.empty() ? "has an empty \"Max\""
           : text.find_first_of("0123456789") != std::string_view::npos
               ? "has a \"Max\" that reads as 0"
               : "has a \"Max\" that is not a number";
}

bool LooksLikeEntryNumber(std::string_view name) {
    return !name.empty() && ((name.front() >= '0' && name.front() <= '9') || name.front() == '+' ||
                             name.front() == '-');
}

class Checker {
public:
    Checker(const PickupModel& model, const IgnoreDirectives& directives, FindingList& findings)
        : model_(model), directives_(directives), findings_(findings) {}

    void Run() {
        if (model_.encoding != TextEncoding::Bytes) {
            Add(1, 1, 1, FindingKind::ByteOrderMark, [&] {
                return std::string("the file is ") + EncodingName(model_.encoding) +
                       " text with a byte-order mark: both builds of the library read it, but a "
                       "program that does not know the mark takes it for part of the first line";
            });
        }
        CheckDuplicates();
        CheckUnclosedHeaders();
        CheckCommentKeys();
        CheckValueLengths();
        const Section* code = FindSection(model_, TEMPLATE_SECTION);
        if (code == nullptr) {
            Add(1, 1, 1, FindingKind::NoCodeSection,
                [] { return "there is no [CODE] section: no request gets a reply"; });
        } else {
            for (const Key& key : code->keys) {
                if (FindKey(*code, KeyName(key).kept) == &key) {
                    CheckTemplate(key);
                    CheckWindowsListNames(key);
                }
            }
        }
        CheckUnusedLists(code);
    }

private:
    // A finding at `line` and `column`, made by `message` only when it is listed; it is about
    // what stands at `relatedLine` and `relatedColumn` too, unless they are 0.
    template <typename Message>
    void Add(int line, int column, std::size_t length, FindingKind kind, const Message& message,
             int relatedLine = 0, int relatedColumn = 0) {
        if (Ignores(directives_, kind, line) || findings_.CountIfUnlisted(kind, line, column)) {
            return;
        }
        findings_.Add({line, column, static_cast<int>(std::max<std::size_t>(length, 1)), kind,
                       message(), relatedLine, relatedColumn});
    }

    // A line that looks like a header but is none leaves its lines in the section before it.
    void CheckUnclosedHeaders() {
        std::size_t next = 0;
        for (const UnclosedHeader& header : model_.unclosedHeaders) {
            while (next + 1 < model_.sections.size() &&
                   model_.sections[next + 1].line < header.line) {
                ++next;
            }
            const Section& around = model_.sections[next];
            Add(header.line, static_cast<int>(header.column) + 1, header.length,
                FindingKind::UnclosedHeader, [&] {
                    const std::string where = around.line == 0
                                                  ? "stay with the keys before the first section"
                                                  : "stay in section [" +
                                                        std::string(SectionName(around).kept) +
                                                        "] of line " + std::to_string(around.line);
                    return "this line opens with \"[\" but has no \"]\", so it is no section "
                           "header: the lines after it " +
                           where;
                });
        }
    }

    // Lines that another format would take for comments, but that hold "=", are keys.
    void CheckCommentKeys() {
        const Section* code = FindSection(model_, TEMPLATE_SECTION);
        for (const Section& section : model_.sections) {
            for (const Key& key : section.keys) {
                const std::string_view name = KeyName(key).kept;
                for (const std::string_view mark : FOREIGN_COMMENT_MARKS) {
                    if (name.substr(0, mark.size()) != mark) {
                        continue;
                    }
                    const bool askedCode =
                        &section == code && FindKey(section, name) == &key && IsAskableCode(name);
                    Add(key.line, NameColumn(KeyName(key)), name.size(), FindingKind::CommentKey,
                        [&] {
                            return "this line starts with \"" + std::string(mark) +
                                   "\", which starts no comment here: the Windows reader, and "
                                   "the library's, read it as the key " +
                                   Quoted(name) + " of " + SectionLabel(section) +
                                   (askedCode ? ", a code that a request can ask for" : "") +
                                   "; a comment line starts with \";\"";
                        });
                    break;
                }
            }
        }
    }

    void CheckUnusedLists(const Section* code) {
        for (const Section& section : model_.sections) {
            const ProfileText name = SectionName(section);
            if (section.line == 0 || &section == code || section.keys.empty() ||
                longestPick_.count(&section) != 0 || windowsLists_.count(&section) != 0 ||
                FindSection(model_, name.kept) != &section) {
                continue;
            }
            if (FindKey(section, LIST_SIZE_KEY) == nullptr) {
                continue;  // not a list
            }
            Add(section.line, NameColumn(name), name.kept.size(), FindingKind::UnusedList,
                [&] { return "list [" + std::string(name.kept) + "] is named by no template"; });
        }
    }

    void CheckDuplicates() {
        for (const Section& section : model_.sections) {
            const ProfileText name = SectionName(section);
            const Section* first = section.line > 0 ? FindSection(model_, name.kept) : &section;
            if (first == nullptr) {
                continue;  // a name no lookup can ask for
            }
            if (first != &section) {
                // The keys before the first header are the section of the empty name, even when
                // there are none.
                Add(
                    section.line, NameColumn(name), name.kept.size(), FindingKind::DuplicateSection,
                    [&] {
                        const std::string label = "section [" + std::string(name.kept) + "]";
                        return first->line > 0 ? label + " again: only the first one, at line " +
                                                     std::to_string(first->line) + ", is ever read"
                               : first->keys.empty()
                                   ? label +
                                         " is never read: the empty name asks for the keys before "
                                         "the first header, which are none here, and only the "
                                         "first section of a name is read"
                                   : label +
                                         " again: only the first one, the keys before the first "
                                         "header, is ever read";
                    },
                    first->line, first->line > 0 ? NameColumn(SectionName(*first)) : 0);
                continue;
            }
            for (const Key& key : section.keys) {
                const ProfileText keyName = KeyName(key);
                const Key* firstKey = FindKey(section, keyName.kept);
                if (firstKey != nullptr && firstKey != &key) {
                    Add(
                        key.line, NameColumn(keyName), keyName.kept.size(),
                        FindingKind::DuplicateKey,
                        [&] {
                            return "key " + Quoted(keyName.kept) +
                                   " again in its section: the first one, at line " +
                                   std::to_string(firstKey->line) + ", wins";
                        },
                        firstKey->line, NameColumn(KeyName(*firstKey)));
                }
            }
        }
    }

    void CheckValueLengths() {
        for (const Section& section : model_.sections) {
            for (const Key& key : section.keys) {
                const std::size_t whole = ProfileValueLength(KeyValue(key));
                if (ProfileValueInBuffer(KeyValue(key), REPLY_CAPACITY).size() < whole) {
                    Add(key.line, ValueColumn(KeyValue(key)), whole, FindingKind::ValueCut, [&] {
                        return "the value of " + Quoted(KeyName(key).kept) + " is " +
                               std::to_string(whole) + " bytes long: it is read cut to " +
                               std::to_string(REPLY_CAPACITY - 1);
                    });
                }
            }
        }
    }

    void CheckTemplate(const Key& code) {
        if (!IsAskableCode(KeyName(code).kept)) {
            Add(code.line, NameColumn(KeyName(code)), KeyName(code).kept.size(),
                FindingKind::UnaskableCode, [&] {
                    return "code " + Quoted(KeyName(code).kept) +
                           " holds a space or \"=\": no request can ask for it";
                });
        }
        const std::string_view text =
            ProfileValueAnswer(KeyValue(code), REPLY_CAPACITY, model_.encoding);
        const TemplateScan found = FindListTokens(text);
        const int textColumn = ValueColumn(KeyValue(code));
        if (found.unterminated) {
            Add(code.line, textColumn + static_cast<int>(*found.unterminated),
                text.size() - *found.unterminated, FindingKind::UnterminatedToken,
                [] { return "this \"[\" has no \"]\" after it: it stays in the reply as it is"; });
        }
        std::size_t longestText = text.size();
        for (const ListToken& token : found.tokens) {
            longestText = longestText - token.length +
                          CheckList(token.listName, code.line,
                                    textColumn + static_cast<int>(token.position), token.length);
        }
        const std::size_t longest = ReplyLength(SHORT_TARGET, longestText);
        if (longest > LONGEST_REPLY) {
            Add(code.line, textColumn, text.size(), FindingKind::ReplyTooLong, [&] {
                return "the longest reply to this code, even to a one-letter target, is " +
                       std::to_string(longest) + " bytes: it is cut to " +
                       std::to_string(LONGEST_REPLY);
            });
        }
    }

    // Whether the Windows build, in a file with a byte-order mark, asks for list `name` by
    // another name (CheckWindowsListNames).
    bool WindowsReadsOtherwise(std::string_view name) const {
        return model_.encoding != TextEncoding::Bytes &&
               FromWindows1252(ToWindows1252(name)) != name;
    }

    // What becomes of a token naming a list without a section or a usable "Max".
    std::string ReplacedByNothing(std::string_view listName) const {
        return WindowsReadsOtherwise(listName)
                   ? "the Linux build replaces its token by nothing (the Windows build reads "
                     "another name: see windows-list-name)"
                   : "its token is replaced by nothing";
    }

    // What draws from the list that a lookup of `name` reads give, as a clause: "draws from
    // list [a] of line 3", or "gives nothing, as" and why.
    struct ListDraws {
        const Section* list;  // the section read, if any
        std::string clause;
    };

    ListDraws DrawsFor(std::string_view name) {
        const std::string asked = "[" + std::string(name) + "]";
        const Section* list = ListSection(model_, name);
        if (list == nullptr) {
            return {nullptr, "gives nothing, as " + asked +
                                 (TrimBlanks(name).empty()
                                      ? " asks for the keys before the first header, and there "
                                        "are none"
                                      : " has no section")};
        }
        // Many tokens may name one long list.
        std::string& clause = drawClauses_[list];
        if (!clause.empty()) {
            return {list, clause};
        }
        const std::string label = list->line == 0
                                      ? "the section before the first header"
                                      : "list [" + std::string(SectionName(*list).kept) +
                                            "] of line " + std::to_string(list->line);
        if (const std::optional<std::string> why = UnusableMax(FindKey(*list, LIST_SIZE_KEY))) {
            clause = "gives nothing, as " + label + " " + *why;
            return {list, clause};
        }
        clause = "gives nothing, as " + label + " holds no text in the entries that draws take";
        for (const auto& [number, entry] : DescribeList(*list).entries) {
            if (!ProfileValueAnswer(KeyValue(*entry), REPLY_CAPACITY, model_.encoding).empty()) {
                clause = "draws from " + label;
                break;
            }
        }
        return {list, clause};
    }

    // Checks the list a token names, once per list, and returns its longest pick.
    std::size_t CheckList(std::string_view listName, int templateLine, int tokenColumn,
                          std::size_t tokenLength) {
        const std::string name = "[" + std::string(listName) + "]";
        const Section* list = ListSection(model_, listName);
        if (list == nullptr) {
            // Said once a list, at its first use that no comment ignores.
            if (Ignores(directives_, FindingKind::MissingList, templateLine) ||
                !missingLists_.insert(TrimBlanks(listName)).second) {
                return 0;
            }
            Add(templateLine, tokenColumn, tokenLength, FindingKind::MissingList, [&] {
                return "list " + name + " has no section" +
                       (TrimBlanks(listName).empty()
                            ? " (the empty name asks for the keys before the first header)"
                            : "") +
                       ": " + ReplacedByNothing(listName);
            });
            return 0;
        }
        const auto known = longestPick_.find(list);
        if (known != longestPick_.end()) {
            return known->second;
        }
        std::size_t& longest = longestPick_[list];
        const Key* max = FindKey(*list, LIST_SIZE_KEY);
        const std::string_view maxText =
            max ? ProfileValueInBuffer(KeyValue(*max), PROFILE_INTEGER_CAPACITY) : "";
        const std::int32_t count = max ? ProfileIntOfValue(KeyValue(*max)).value_or(0) : 0;
        if (const std::optional<std::string> why = UnusableMax(max)) {
            Add(max ? max->line : templateLine, max ? ValueColumn(KeyValue(*max)) : tokenColumn,
                max ? maxText.size() : tokenLength, FindingKind::UnusableMax,
                [&] { return "list " + name + " " + *why + ": " + ReplacedByNothing(listName); });
            return longest;
        }
        CheckDrawBalance(*max, count, name, maxText.size());
        const ListEntries entries = DescribeList(*list);
        const std::int64_t size = ListLength(count);
        std::vector<std::int64_t> pastReach;
        const Key* firstPastReach = nullptr;
        for (const Key* entry : entries.unreachable) {
            const std::optional<std::int64_t> number = EntryNumber(KeyName(*entry).kept);
            if (!number) {
                Add(entry->line, NameColumn(KeyName(*entry)), KeyName(*entry).kept.size(),
                    FindingKind::UnreachableEntry, [&] {
                        return "entry " + Quoted(KeyName(*entry).kept) + " of " + name +
                               " is never drawn: draws ask for entries in plain decimal";
                    });
            } else if (*number > size) {
                Add(entry->line, NameColumn(KeyName(*entry)), KeyName(*entry).kept.size(),
                    FindingKind::UnreachableEntry, [&] {
                        return "entry " + std::to_string(*number) + " of " + name +
                               " is never drawn: it is above \"Max\" (" + std::to_string(count) +
                               ")";
                    });
            } else {
                pastReach.push_back(*number);
                firstPastReach = firstPastReach ? firstPastReach : entry;
            }
        }
        for (const auto& [number, entry] : entries.entries) {
            const std::string_view pick =
                ProfileValueAnswer(KeyValue(*entry), REPLY_CAPACITY, model_.encoding);
            longest = std::max(longest, pick.size());
            const TemplateScan tokens = FindListTokens(pick);
            if (!tokens.tokens.empty()) {
                Add(entry->line,
                    ValueColumn(KeyValue(*entry)) +
                        static_cast<int>(tokens.tokens.front().position),
                    tokens.tokens.front().length, FindingKind::TokenInEntry, [&, number = number] {
                        return "entry " + std::to_string(number) + " of " + name +
                               " holds a list token, which is printed as it stands: picks are "
                               "never expanded again";
                    });
            }
        }
        if (firstPastReach != nullptr) {
            std::sort(pastReach.begin(), pastReach.end());
            Add(firstPastReach->line, NameColumn(KeyName(*firstPastReach)),
                KeyName(*firstPastReach).kept.size(), FindingKind::UnreachableEntry, [&] {
                    return std::string(pastReach.size() == 1 ? "entry " : "entries ") +
                           NumberRanges(RunsOf(pastReach)) + " of " + name +
                           (pastReach.size() == 1 ? " is" : " are") +
                           " never drawn: draws reach entries up to " +
                           std::to_string(entries.reach) + " only";
                });
        }
        if (!entries.missing.empty()) {
            Add(max->line, ValueColumn(KeyValue(*max)), maxText.size(), FindingKind::MissingEntries,
                [&] {
                    return "list " + name + " has \"Max\" " + std::to_string(count) +
                           " but no entry " + NumberRanges(entries.missing) + ": " +
                           (entries.missingCount == 1 ? "it gives an empty pick"
                                                      : "they give empty picks");
                });
        }
        return longest;
    }

    // A draw takes the remainder of the generator's value by "Max", so when "Max" does not divide
    // the number of values, the first (values mod Max) entries have one value more than the rest.
    void CheckDrawBalance(const Key& max, std::int32_t count, const std::string& name,
                          std::size_t maxLength) {
        const std::int64_t values = GENERATOR_MAX + 1;
        const std::int64_t size = ListLength(count);
        if (size >= values || values % size == 0) {
            return;
        }
        const std::int64_t each = values / size;
        const std::int64_t favoured = values % size;
        if (100 / each <= UNEVEN_DRAWS_PERCENT) {
            return;
        }
        const auto range = [](std::int64_t first, std::int64_t last) {
            return first == last ? "entry " + std::to_string(first)
                                 : "entries " + std::to_string(first) + "-" + std::to_string(last);
        };
        Add(max.line, ValueColumn(KeyValue(max)), maxLength, FindingKind::UnevenDraws, [&] {
            return "draws from " + name + " are uneven: " + range(1, favoured) + " come up with " +
                   std::to_string(each + 1) + " of the generator's " + std::to_string(values) +
                   " values each, " + range(favoured + 1, size) + " with " + std::to_string(each) +
                   ", so each of the first is " + std::to_string((100 + each / 2) / each) +
                   "% more likely than each of the rest";
        });
    }

    // In a file with a byte-order mark the Windows reader gives the template in its code page,
    // and the library asks for each list by the name it got, which the reader turns back into
    // Unicode: a name that the code page cannot hold comes back as another one.
    void CheckWindowsListNames(const Key& code) {
        if (model_.encoding == TextEncoding::Bytes) {
            return;
        }
        const std::string_view text =
            ProfileValueAnswer(KeyValue(code), REPLY_CAPACITY, model_.encoding);
        const std::string windowsText = FromWindows1252(ToWindows1252(text));
        if (windowsText == text) {
            return;
        }
        const int textColumn = ValueColumn(KeyValue(code));
        const TemplateScan here = FindListTokens(text);
        const TemplateScan there = FindListTokens(windowsText);
        const std::string codePage = "code page " + std::to_string(WINDOWS_CODE_PAGE);
        if (here.tokens.size() != there.tokens.size()) {
            Add(code.line, textColumn, text.size(), FindingKind::WindowsListName, [&] {
                return "Windows reads this template through its " + codePage + " as '" +
                       windowsText + "', whose list tokens are not those of the template";
            });
            return;
        }
        for (std::size_t i = 0; i < here.tokens.size(); ++i) {
            const std::string_view name = here.tokens[i].listName;
            const std::string_view windowsName = there.tokens[i].listName;
            if (name == windowsName) {
                continue;
            }
            const bool replaced = name.find("\xEF\xBF\xBD") != std::string_view::npos;
            const ListDraws windows = DrawsFor(windowsName);
            if (windows.list != nullptr) {
                windowsLists_.insert(windows.list);
            }
            Add(code.line, textColumn + static_cast<int>(here.tokens[i].position),
                here.tokens[i].length, FindingKind::WindowsListName, [&] {
                    return "list name [" + std::string(name) + "]" +
                           (replaced ? " (U+FFFD stands for ill-formed text)" : "") +
                           " does not fit the Windows " + codePage + ", which reads it as [" +
                           std::string(windowsName) + "]: the Windows build " + windows.clause +
                           "; the Linux build " + DrawsFor(name).clause;
                });
        }
    }

    // Names compared as a lookup compares them.
    struct NameLess {
        bool operator()(std::string_view a, std::string_view b) const {
            return ProfileNameLess(a, b);
        }
    };

    const PickupModel& model_;
    const IgnoreDirectives& directives_;
    FindingList& findings_;
    std::map<const Section*, std::size_t> longestPick_;
    std::set<std::string_view, NameLess> missingLists_;
    std::set<const Section*> windowsLists_;  // read by the Windows build for another name
    std::map<const Section*, std::string> drawClauses_;  // by DrawsFor
};

}  // namespace

std::vector<NumberRun> RunsOf(const std::vector<std::int64_t>& numbers) {
    std::vector<NumberRun> runs;
    for (const std::int64_t number : numbers) {
        if (!runs.empty() && runs.back().last + 1 == number) {
            runs.back().last = number;
        } else {
            runs.push_back({number, number});
        }
    }
    return runs;
}

std::string NumberRanges(const std::vector<NumberRun>& runs) {
    std::string text;
    for (const NumberRun& run : runs) {
        text += (text.empty() ? "" : ", ") + std::to_string(run.first);
        if (run.last > run.first) {
            text += "-" + std::to_string(run.last);
        }
    }
    return text;
}

std::optional<std::int64_t> EntryNumber(std::string_view name) {
    if (name.empty() || name.size() > 10 ||
        !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    const std::int64_t number = std::strtoll(std::string(name).c_str(), nullptr, 10);
    if (number < 1 || number > INT32_MAX ||
        !ProfileNamesEqual(ToDecimal(static_cast<std::int32_t>(number)), name)) {
        return std::nullopt;
    }
    return number;
}

const Section* ListSection(const PickupModel& model, std::string_view name) {
    const Section* list = FindSection(model, name);
    return list != nullptr && list->line == 0 && list->keys.empty() ? nullptr : list;
}

ListEntries DescribeList(const Section& list) {
    ListEntries described;
    const Key* max = FindKey(list, LIST_SIZE_KEY);
    described.count = max ? ProfileIntOfValue(KeyValue(*max)).value_or(0) : 0;
    if (described.count == 0) {
        return described;
    }
    const std::int64_t size = ListLength(described.count);
    described.reach = HighestDraw(described.count);
    for (const Key& entry : list.keys) {
        if (FindKey(list, KeyName(entry).kept) != &entry || &entry == max) {
            continue;
        }
        const std::optional<std::int64_t> number = EntryNumber(KeyName(entry).kept);
        if (number && *number <= described.reach) {
            described.entries[*number] = &entry;
        } else if (number ? *number > size || *number > described.reach
                          : LooksLikeEntryNumber(KeyName(entry).kept)) {
            described.unreachable.push_back(&entry);
        }
    }
    // The gaps between the stored entries, which are in ascending order.
    std::int64_t stored = 0;
    const auto gapUpTo = [&](std::int64_t next) {
        if (next > stored + 1) {
            described.missing.push_back({stored + 1, next - 1});
            described.missingCount += next - 1 - stored;
        }
    };
    for (const auto& [number, key] : described.entries) {
        gapUpTo(number);
        stored = number;
    }
    gapUpTo(described.reach + 1);
    return described;
}

const FindingKindInfo& DescribeFinding(FindingKind kind) {
    return KIND_TABLE[static_cast<std::size_t>(kind)];
}

std::optional<FindingKind> FindingKindNamed(std::string_view name) {
    for (const FindingKindInfo& info : KIND_TABLE) {
        if (name == info.name) {
            return info.kind;
        }
    }
    return std::nullopt;
}

std::vector<std::string_view> FindingKindNames() {
    std::vector<std::string_view> names;
    for (const FindingKindInfo& info : KIND_TABLE) {
        names.emplace_back(info.name);
    }
    return names;
}

const char* SeverityName(Severity severity) {
    switch (severity) {
        case Severity::Error:
            return "error";
        case Severity::Warning:
            return "warning";
        case Severity::Note:
            break;
    }
    return "note";
}

std::string UnlistedFindings(std::uint64_t count) {
    return std::to_string(count) + (count == 1 ? " more finding of this kind is not listed"
                                               : " more findings of this kind are not listed");
}

CheckResult CheckPickupFile(std::string_view contents, std::size_t listedPerKind) {
    return CheckPickupFile(contents, ReadPickupModel(contents), listedPerKind);
}

CheckResult CheckPickupFile(std::string_view contents, const PickupModel& model,
                            std::size_t listedPerKind) {
    FindingList findings(listedPerKind);
    const IgnoreDirectives directives = ReadIgnoreDirectives(contents, findings);
    Checker(model, directives, findings).Run();
    for (const FindingKind kind : FINDING_KINDS) {
        if (directives.wholeFile.test(static_cast<std::size_t>(kind))) {
            findings.Drop(kind);
        }
    }
    return std::move(findings).Result();
}

}  // namespace tombolix
