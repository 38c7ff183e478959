#pragma once

// Reader cases kept as data: the bytes of a pickup file and lookups in it with their answers.
//
// A case file holds one case or more, in lines:
//   # text                          a comment
//   case NAME                       starts a case
//   file STRING...                  appends to the case's file
//   string SECTION KEY ANSWER       a string lookup; ANSWER is a STRING or `absent`
//   int SECTION KEY ANSWER          an integer lookup; ANSWER is a number or `absent`
// A lookup may end in `wine ANSWER ; REASON`: what Wine's reader answers where it is known to
// differ from the Windows reader, which the library follows.
// A STRING is a quoted piece, optionally repeated, or several joined by "+":
// "ab\r\n" + "x"*4095. Escapes: \n \r \t \v \f \0 \\ \" and \xHH.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tombolix::testing {

struct CorpusLookup {
    bool integer;
    std::string section;
    std::string key;
    std::optional<std::string> answer;   // strings; nothing for absent
    std::optional<std::int32_t> number;  // integers; nothing for absent
    bool wineDiffers;
    std::optional<std::string> wineAnswer;  // as above, for Wine
    std::optional<std::int32_t> wineNumber;
    std::string wineReason;
    int line;
};

struct CorpusCase {
    std::string name;
    std::string file;
    std::vector<CorpusLookup> lookups;
};

// Reads every case of the case file `path`; fails the current test on a malformed line.
std::vector<CorpusCase> ReadCorpus(const std::string& path);

}  // namespace tombolix::testing
