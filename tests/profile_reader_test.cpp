// The profile reader against the corpus of reader cases in reader_corpus/. Every case runs
// through the library's own reader and the tool's whole-file reading on every target; built for
// Windows, each also runs through the system's reader, which must give the same answers but where
// the corpus records that Wine is known to differ from Windows.

#include "profile/profile_reader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "pickup/pickup_model.h"
#include "platform/profile_file.h"
#include "support/platform.h"
#include "support/reader_corpus.h"
#include "support/scratch_directory.h"
#include "tombolix.h"

namespace tombolix {
namespace {

using testing::CorpusCase;
using testing::CorpusLookup;
using testing::InReaderCodePage;
using testing::ReadCorpus;
using testing::ScratchDirectory;

constexpr std::int32_t kFallback = -99;

std::string Show(const std::optional<std::string>& answer) {
    return answer ? "\"" + answer->substr(0, 60) + (answer->size() > 60 ? "...\"" : "\"")
                  : "absent";
}

std::string Show(const std::optional<std::int32_t>& number) {
    return number ? std::to_string(*number) : "absent";
}

class ProfileReaderTest : public ScratchDirectory {
protected:
    // Read before any test changes the current directory, which on Windows also moves the
    // drive that a path such as /work/... is found on.
    static void SetUpTestSuite() {
        cases_ = new std::vector<CorpusCase>();
        const auto directory = std::filesystem::absolute(TOMBOLIX_READER_CORPUS_DIR);
        for (const auto& entry : std::filesystem::directory_iterator(directory)) {
            if (entry.path().extension() == ".case") {
                for (CorpusCase& c : ReadCorpus(entry.path().string())) {
                    c.name = entry.path().filename().string() + ": " + c.name;
                    cases_->push_back(std::move(c));
                }
            }
        }
    }

    static void TearDownTestSuite() {
        delete cases_;
        cases_ = nullptr;
    }

    static std::vector<CorpusCase>* cases_;
};

std::vector<CorpusCase>* ProfileReaderTest::cases_ = nullptr;

void CheckOwnReader(const std::string& path, const CorpusCase& c, const CorpusLookup& lookup) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr) << path;
    if (lookup.integer) {
        const std::optional<std::int32_t> number = FindProfileInt(file, lookup.section, lookup.key);
        EXPECT_EQ(number, lookup.number)
            << c.name << " (line " << lookup.line << "): " << Show(number);
    } else {
        const std::optional<std::string> answer =
            FindProfileValue(file, lookup.section, lookup.key, REPLY_CAPACITY);
        EXPECT_EQ(answer, lookup.answer)
            << c.name << " (line " << lookup.line << "): " << Show(answer);
    }
    std::fclose(file);
}

// The tool's checks read a whole file at once; they must read it as the reader does.
void CheckWholeFileModel(const CorpusCase& c, const CorpusLookup& lookup) {
    const PickupModel model = ReadPickupModel(c.file);
    if (lookup.integer) {
        EXPECT_EQ(LookUpInt(model, lookup.section, lookup.key), lookup.number)
            << c.name << " (line " << lookup.line << "), read whole";
    } else {
        EXPECT_EQ(LookUpValue(model, lookup.section, lookup.key, REPLY_CAPACITY), lookup.answer)
            << c.name << " (line " << lookup.line << "), read whole";
    }
}

bool HasByteOrderMark(const std::string& file) {
    return file.rfind("\xEF\xBB\xBF", 0) == 0 || file.rfind("\xFF\xFE", 0) == 0 ||
           file.rfind("\xFE\xFF", 0) == 0;
}

// The platform's lookups cannot tell an absent value from an empty one, nor an absent integer
// from the fallback. The Windows reader answers a file with a byte-order mark in the ANSI code
// page, and the corpus in UTF-8; a recorded Wine answer stands as Wine gives it.
void CheckPlatformReader(const std::string& path, const CorpusCase& c, const CorpusLookup& lookup) {
    const ProfileFileHandle file = OpenProfileFile(path);
    ASSERT_NE(file, nullptr) << path;
    const bool wine = TOMBOLIX_SYSTEM_PROFILE_READER && lookup.wineDiffers;
    if (wine) {
        std::cout << "[ NOTE     ] " << c.name << ": Wine differs:" << lookup.wineReason << "\n";
    }
    if (lookup.integer) {
        const std::optional<std::int32_t> expected = wine ? lookup.wineNumber : lookup.number;
        EXPECT_EQ(ProfileInt(*file, lookup.section, lookup.key, kFallback),
                  expected.value_or(kFallback))
            << c.name << " (line " << lookup.line << ")";
    } else {
        std::string expected = (wine ? lookup.wineAnswer : lookup.answer).value_or("");
        if (!wine && HasByteOrderMark(c.file)) {
            expected = InReaderCodePage(expected);
        }
        EXPECT_EQ(ProfileString(*file, lookup.section, lookup.key, REPLY_CAPACITY), expected)
            << c.name << " (line " << lookup.line << ")";
    }
}

TEST_F(ProfileReaderTest, AnswersEveryCaseOfTheCorpus) {
    ASSERT_FALSE(cases_->empty()) << "no reader cases in " << TOMBOLIX_READER_CORPUS_DIR;
    int number = 0;
    for (const CorpusCase& c : *cases_) {
        // A file of its own for each case: the Windows reader caches what it read.
        const std::string name = "case-" + std::to_string(number++) + ".ini";
        WriteFile(name, c.file);
        const std::string path = (Path() / name).string();
        for (const CorpusLookup& lookup : c.lookups) {
            CheckOwnReader(path, c, lookup);
            CheckWholeFileModel(c, lookup);
            CheckPlatformReader(path, c, lookup);
        }
    }
}

}  // namespace
}  // namespace tombolix
