#include "pickup_check.h"

#include "pickup_model.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>

#include "profile/profile_reader.h"
#include "tables/pickup_file.h"
#include "tables/template_expansion.h"
#include "tombolix.h"

namespace tombolix {

namespace {

// The shortest target a reply can have: one byte.
constexpr std::size_t SHORT_TARGET = 1;

std::string Quoted(std::string_view text) {
    return "'" + std::string(text) + "'";
}

// "3", "3-5, 9": the numbers of `missing`, in ascending order, as ranges.
std::string Ranges(const std::vector<std::int64_t>& missing) {
    std::string text;
    for (std::size_t i = 0; i < missing.size();) {
        std::size_t j = i;
        while (j + 1 < missing.size() && missing[j + 1] == missing[j] + 1) {
            ++j;
        }
        text += (text.empty() ? "" : ", ") + std::to_string(missing[i]);
        if (j > i) {
            text += "-" + std::to_string(missing[j]);
        }
        i = j + 1;
    }
    return text;
}

// The entry number that key `name` stands for, when it is the key that a draw of that number
// asks for.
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

bool LooksLikeEntryNumber(std::string_view name) {
    return !name.empty() && ((name.front() >= '0' && name.front() <= '9') || name.front() == '+' ||
                             name.front() == '-');
}

class Checker {
public:
    explicit Checker(std::string_view contents) : model_(ReadPickupModel(contents)) {}

    std::vector<Finding> Run() {
        if (model_.encoding != TextEncoding::Bytes) {
            Warn(1, "byte-order-mark",
                 std::string("the file is ") + EncodingName(model_.encoding) +
                     " text with a byte-order mark: the library reads it (and the Windows reader "
                     "does, as seen under Wine), but a reader that does not know the mark takes "
                     "it for part of the first line");
        }
        CheckDuplicates();
        CheckValueLengths();
        const Section* code = FindSection(model_, TEMPLATE_SECTION);
        if (code == nullptr) {
            Warn(1, "no-code-section", "there is no [CODE] section: no request gets a reply");
        } else {
            for (const Key& key : code->keys) {
                if (FindKey(*code, key.name.kept) == &key) {
                    CheckTemplate(key);
                }
            }
        }
        std::stable_sort(findings_.begin(), findings_.end(),
                         [](const Finding& a, const Finding& b) { return a.line < b.line; });
        return findings_;
    }

private:
    void Add(int line, Severity severity, std::string kind, std::string message) {
        findings_.push_back({line, severity, std::move(kind), std::move(message)});
    }
    void Warn(int line, std::string kind, std::string message) {
        Add(line, Severity::Warning, std::move(kind), std::move(message));
    }
    void Fail(int line, std::string kind, std::string message) {
        Add(line, Severity::Error, std::move(kind), std::move(message));
    }

    void CheckDuplicates() {
        for (const Section& section : model_.sections) {
            const Section* first =
                section.line > 0 ? FindSection(model_, section.name.kept) : &section;
            if (first == nullptr) {
                continue;  // a name no lookup can ask for
            }
            if (first != &section && !(section.name.length == 0 && first->keys.empty())) {
                Warn(section.line, "duplicate-section",
                     "section [" + std::string(section.name.kept) + "] again: only the first one" +
                         (first->line > 0 ? ", at line " + std::to_string(first->line) : "") +
                         ", is ever read");
                continue;
            }
            for (const Key& key : section.keys) {
                const Key* firstKey = FindKey(section, key.name.kept);
                if (firstKey != nullptr && firstKey != &key) {
                    Warn(key.line, "duplicate-key",
                         "key " + Quoted(key.name.kept) +
                             " again in its section: the first one, at "
                             "line " +
                             std::to_string(firstKey->line) + ", wins");
                }
            }
        }
    }

    void CheckValueLengths() {
        for (const Section& section : model_.sections) {
            for (const Key& key : section.keys) {
                const std::size_t whole = ProfileValueLength(key.value);
                if (ProfileValueInBuffer(key.value, REPLY_CAPACITY).size() < whole) {
                    Warn(key.line, "value-cut",
                         "the value of " + Quoted(key.name.kept) + " is " + std::to_string(whole) +
                             " bytes long: it is read cut to " +
                             std::to_string(REPLY_CAPACITY - 1));
                }
            }
        }
    }

    void CheckTemplate(const Key& code) {
        if (code.name.kept.find_first_of(" =") != std::string_view::npos) {
            Warn(code.line, "unaskable-code",
                 "code " + Quoted(code.name.kept) +
                     " holds a space or \"=\": no request can ask for it");
        }
        const std::string_view text =
            ProfileValueAnswer(code.value, REPLY_CAPACITY, model_.encoding);
        const TemplateTokens found = FindListTokens(text);
        if (found.unterminated) {
            Warn(code.line, "unterminated-token",
                 "the \"[\" at column " + std::to_string(*found.unterminated + 1) +
                     " of the template has no \"]\" after it: it stays in the reply as it is");
        }
        std::size_t longest = std::string_view("NOTICE ").size() + SHORT_TARGET + 1 + text.size();
        for (const ListToken& token : found.tokens) {
            longest = longest - token.length + CheckList(token.listName, code.line);
        }
        if (longest > REPLY_CAPACITY - 1) {
            Warn(code.line, "reply-too-long",
                 "the longest reply to this code, even to a one-letter target, is " +
                     std::to_string(longest) + " bytes: it is cut to " +
                     std::to_string(REPLY_CAPACITY - 1));
        }
    }

    // Checks the list a token names, once per list, and returns its longest pick.
    std::size_t CheckList(std::string_view listName, int templateLine) {
        const std::string name = "[" + std::string(listName) + "]";
        const Section* list = FindSection(model_, listName);
        if (list == nullptr) {
            for (const std::string& reported : missingLists_) {
                if (ProfileNameAnswers(ProfileTextOf(reported), TrimBlanks(listName))) {
                    return 0;
                }
            }
            missingLists_.emplace_back(listName);
            Fail(templateLine, "missing-list",
                 "list " + name + " has no section: its token is replaced by nothing");
            return 0;
        }
        const auto known = longestPick_.find(list);
        if (known != longestPick_.end()) {
            return known->second;
        }
        std::size_t& longest = longestPick_[list];
        const Key* max = FindKey(*list, LIST_SIZE_KEY);
        const std::string_view maxText =
            max ? ProfileValueInBuffer(max->value, PROFILE_INTEGER_CAPACITY) : "";
        const std::int32_t count = max ? ProfileIntOfValue(max->value).value_or(0) : 0;
        if (count == 0) {
            const bool digits = maxText.find_first_of("0123456789") != std::string_view::npos;
            const std::string why = max == nullptr    ? "has no \"Max\""
                                    : maxText.empty() ? "has an empty \"Max\""
                                    : digits          ? "has a \"Max\" that reads as 0"
                                                      : "has a \"Max\" that is not a number";
            Fail(max ? max->line : templateLine, "unusable-max",
                 "list " + name + " " + why + ": its token is replaced by nothing");
            return longest;
        }
        const std::int64_t size = count < 0 ? -static_cast<std::int64_t>(count) : count;
        const std::int64_t reach = HighestDraw(count);
        std::set<std::int64_t> stored;
        for (const Key& entry : list->keys) {
            if (FindKey(*list, entry.name.kept) != &entry || &entry == max) {
                continue;
            }
            const std::optional<std::int64_t> number = EntryNumber(entry.name.kept);
            if (!number) {
                if (LooksLikeEntryNumber(entry.name.kept)) {
                    Warn(entry.line, "unreachable-entry",
                         "entry " + Quoted(entry.name.kept) + " of " + name +
                             " is never drawn: draws ask for entries in plain decimal");
                }
                continue;
            }
            if (*number > size) {
                Warn(entry.line, "unreachable-entry",
                     "entry " + std::to_string(*number) + " of " + name +
                         " is never drawn: it is above \"Max\" (" + std::to_string(count) + ")");
                continue;
            }
            if (*number > reach) {
                Warn(entry.line, "unreachable-entry",
                     "entry " + std::to_string(*number) + " of " + name +
                         " is never drawn: draws reach entries up to " + std::to_string(reach) +
                         " only");
                continue;
            }
            stored.insert(*number);
            const std::string_view pick =
                ProfileValueAnswer(entry.value, REPLY_CAPACITY, model_.encoding);
            longest = std::max(longest, pick.size());
            if (!FindListTokens(pick).tokens.empty()) {
                Warn(entry.line, "token-in-entry",
                     "entry " + std::to_string(*number) + " of " + name +
                         " holds a list token, which is printed as it stands: picks are never "
                         "expanded again");
            }
        }
        std::vector<std::int64_t> missing;
        for (std::int64_t number = 1; number <= reach; ++number) {
            if (stored.count(number) == 0) {
                missing.push_back(number);
            }
        }
        if (!missing.empty()) {
            Warn(max->line, "missing-entries",
                 "list " + name + " has \"Max\" " + std::to_string(count) + " but no entry " +
                     Ranges(missing) + ": " +
                     (missing.size() == 1 ? "it gives an empty pick" : "they give empty picks"));
        }
        return longest;
    }

    PickupModel model_;
    std::vector<Finding> findings_;
    std::map<const Section*, std::size_t> longestPick_;
    std::vector<std::string> missingLists_;
};

}  // namespace

std::vector<Finding> CheckPickupFile(std::string_view contents) {
    return Checker(contents).Run();
}

}  // namespace tombolix
