/*
 * Runs the cleanup tool as a child process on a row of seeded machines, first with "/preview" and
 * then for real, and compares the two runs. Snapshots of registry and files taken after seeding
 * must still match once the preview has ended. Measured against the state after the real run, the
 * same snapshots give the counts that the preview's last line had to announce. Logs are compared
 * line by line, and the preview file with the undo file section by section. The preview has to go
 * first, because the real run deletes what both must find.
 */
#include <windows.h>

#include <algorithm>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "CleanupTestSupport.h"
#include "FileSnapshot.h"
#include "InstallerKeys.h"
#include "PackedGuid.h"
#include "ProductPlaces.h"
#include "Registry.h"
#include "RegistrySnapshot.h"
#include "TestEnvironment.h"

// The cleanup tool's preview: on a machine, "/preview" changes nothing, and what it logs and lists
// in its preview file is what the real run on the same machine then logs and writes to its undo file.

using cleanuptest::N;
using cleanuptest::Registration;

namespace {

const char kStartLine[] = "Preview: nothing is changed on this machine";
const char kSummaryStart[] = "Preview: a real run would delete ";
const char kPreviewFileLine[] = "Preview file: ";
const char kUndoFileLine[] = "Undo file: ";
const wchar_t kFileHeader[] = L"Windows Registry Editor Version 5.00\r\n\r\n";

std::wstring Sweeper64() { return testenv::BinPath(L"Sweeper64.exe"); }
std::wstring Sweeper32() { return testenv::BinPath(L"Sweeper32.exe"); }

// Both numbers are written in hexadecimal: Guid(0xB0000000, 1) gives
// {B0000000-1111-4222-8333-000000000001}. The text has 38 characters, so the buffer of 40 also
// holds the final null.
std::wstring Guid(unsigned int kind, unsigned int number) {
    wchar_t text[40];
    swprintf_s(text, L"{%08X-1111-4222-8333-%012X}", kind, number);
    return text;
}
// The product code and the component code share the number and differ in their first group, so
// registrations with different numbers have no code in common.
Registration Product(unsigned int number, const wchar_t* name, const wchar_t* version, bool underUpgradeCode) {
    return Registration{Guid(0xB0000000u, number), name, version, Guid(0xC0000000u, number), underUpgradeCode};
}

const Registration kInUse = Product(1, L"Orvane(R) Tavi", L"2.1.39", true);
const Registration kOlder = Product(2, L"Orvane(R) Velloran", L"2.0.11", true);
const Registration kOldest = Product(3, L"Orvane\u00AE Velloran", nullptr, true);
const Registration kForeign = Product(4, L"Halden Viewer", L"5.2.0", false);
const Registration* const kRegistrations[] = {&kInUse, &kOlder, &kOldest, &kForeign};

const wchar_t kKeptUninstallKey[] = L"{5D1A6C03-4E72-49B8-A3F5-60C8E2B91D47}";
// Has the form of the product codes above, but ends in 32, a number that no registration here
// uses.
const wchar_t kOlder32BitEntry[] = L"{B0000000-1111-4222-8333-000000000032}";
const int kManyComponents = 600;  // more than one batch of deletions in the component pass

// The registry a run may touch, with the keys above the pass keys that a run creates when missing.
std::vector<std::wstring> RegistryTrees() {
    // SummaryOf counts a deleted key only if its parent is still in the later snapshot. A root of
    // this list that went itself would therefore not be counted, which is why the roots lie above
    // the keys that are expected to go.
    return {
        L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Installer",
        L"SOFTWARE\\Classes\\Installer",
        testenv::kUninstallKey,
        L"SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion",
        L"SOFTWARE\\Orvane Corporation",
    };
}

// The first group C1000000 keeps these keys apart from the components of the registrations, which
// begin with C0000000.
std::wstring ComponentKey(int number) {
    return std::wstring(testenv::kComponentsKey) + L"\\" + testenv::Packed(Guid(0xC1000000u, number));
}

// Every folder and shortcut of the product list, each with something in it.
void PlantProductFolders() {
    for (const wchar_t* entry : testenv::kProductFolders) {
        std::wstring path = entry;
        // The length is tested first because size() - 4 would wrap around for a shorter path.
        if (path.size() > 4 && path.compare(path.size() - 4, 4, L".lnk") == 0) {
            testenv::WriteFile(path, "shortcut");
        } else {
            testenv::WriteFile(path + L"\\file.dat", "file");
            testenv::WriteFile(path + L"\\sub\\inner.dat", "inner");
        }
    }
}

void RegisterAll(std::initializer_list<const Registration*> registrations) {
    for (const Registration* r : registrations)
        cleanuptest::Register(*r);
}

void AddUninstallEntry(const std::wstring& key, const std::wstring& name, const wchar_t* displayName,
                       const wchar_t* version) {
    testenv::SetString(key + L"\\" + name, L"DisplayName", displayName);
    testenv::SetString(key + L"\\" + name, L"DisplayVersion", version);
}

// One starting state for the pair of runs. The seed is called on a cleared machine, before the
// snapshots are taken, so what it plants counts as the state to be preserved by the preview.
struct Machine {
    const char* what;
    const wchar_t* arguments;  // of the real run; the preview adds "/preview"
    std::function<void()> seed;
};

// What every seeded machine may have; removed before and after each one.
void ClearMachine() {
    // Removes everything whether or not the last seed made it, so one function serves all
    // machines. A new seed that plants something else needs its removal added here, or it stays
    // for the next machine.
    for (const Registration* r : kRegistrations)
        cleanuptest::Unregister(*r);
    testenv::DeleteKey(std::wstring(testenv::kUninstallKey) + L"\\" + kKeptUninstallKey);
    testenv::DeleteKey(std::wstring(testenv::kWow64UninstallKey) + L"\\" + kOlder32BitEntry);
    for (int i = 0; i < kManyComponents; ++i)
        testenv::DeleteKey(ComponentKey(i));
    testenv::RemoveProductFolders();
    cleanuptest::RemoveUndoFiles();
    cleanuptest::RemovePreviewFiles();
    cleanuptest::RemoveRunLogs(Sweeper64());
    cleanuptest::RemoveRunLogs(Sweeper32());
}

// The arguments leave out the preview word because the test builds both command lines from them:
// "all" becomes "/preview all" for the first run and stays "all" for the second.
const Machine kMachines[] = {
    {"no program installed: every pass deletes, all folders go", L"",
     [] {
         RegisterAll({&kOlder, &kOldest, &kForeign});
         AddUninstallEntry(testenv::kWow64UninstallKey, kOlder32BitEntry, L"Orvane(R) Tavi", L"2.0.11");
         PlantProductFolders();
     }},
    {"program at location 1: its registration, its folders and the kept Add/Remove entry stay", L"",
     [] {
         RegisterAll({&kInUse, &kOlder, &kForeign});
         AddUninstallEntry(testenv::kUninstallKey, kKeptUninstallKey, L"Orvane(R) Tavi", L"1.9");
         PlantProductFolders();
         cleanuptest::PlaceApp(1, L"2.1.39.0");
     }},
    {"program at location 2, a read-only file in a folder that goes", L"",
     [] {
         RegisterAll({&kInUse, &kOldest});
         PlantProductFolders();
         cleanuptest::PlaceApp(2, L"2.1.39.0");
         // Index 1 is entry 2 of the list, which goes when the program is at location 2. The
         // attribute is set after writing, as a read-only file could not be opened for writing.
         std::wstring kept = std::wstring(testenv::kProductFolders[1]) + L"\\sub\\kept.dat";
         testenv::WriteFile(kept, "read-only");
         SetFileAttributesW(kept.c_str(), FILE_ATTRIBUTE_READONLY);
     }},
    {"program of the discarded version at location 3: as if none were installed", L"",
     [] {
         RegisterAll({&kInUse, &kOlder});
         PlantProductFolders();
         cleanuptest::PlaceApp(3, L"1.0.57.0");
     }},
    {"program at location 4, an older product named by many components", L"",
     [] {
         RegisterAll({&kInUse, &kOlder});
         PlantProductFolders();
         cleanuptest::PlaceApp(4, L"2.1.39.0");
         // The older product's packed code is the value name under each of the 600 component keys.
         // A second value beside it means that the keys hold more than this product's entry.
         std::wstring older = testenv::Packed(kOlder.productCode);
         for (int i = 0; i < kManyComponents; ++i) {
             testenv::SetString(ComponentKey(i), older, L"C:\\Program Files\\Orvane Corporation\\file.dll");
             testenv::SetString(ComponentKey(i), L"00000000000000000000000000000000", L"C:\\shared.dll");
         }
     }},
    {"full removal first: the program it removes is not found afterwards", L"all",
     [] {
         RegisterAll({&kInUse, &kOlder});
         PlantProductFolders();
         cleanuptest::PlaceApp(1, L"2.1.39.0");
     }},
    {"nothing of the product, pass keys missing: a real run creates them", L"",
     [] {
         // The preview must leave these keys missing, which the registry comparison checks. Keys
         // that the real run creates do not disturb the summary, since SummaryOf only looks at
         // what existed before.
         testenv::DeleteKey(testenv::kFeaturesKey);
         testenv::DeleteKey(testenv::kClassesUpgradeKey);
         testenv::DeleteKey(testenv::kWow64UninstallKey);
     }},
};

struct ToolRun {
    std::vector<std::string> lines;
    std::vector<std::wstring> previewFiles;
    std::vector<std::wstring> undoFiles;
};

// Runs the tool to its end and gathers what it left behind. The checks are EXPECT, not ASSERT,
// because a function that returns a value cannot use ASSERT; after a failure the caller still gets
// whatever was found.
ToolRun RunTool(const std::wstring& program, const std::wstring& arguments) {
    cleanuptest::RemoveRunLogs(program);  // a run in the same second would write the same file
    testenv::ChildOptions options;
    options.timeoutMs = 120000;
    testenv::ChildResult result = testenv::RunChild(program, arguments, options);
    EXPECT_TRUE(result.started && !result.timedOut) << N(program) << " " << N(arguments);
    EXPECT_EQ(result.exitCode, 0u);
    // The two file lists are asked for without naming a run, so files from an earlier run are
    // listed too until ClearMachine removes them.
    return ToolRun{cleanuptest::LastRunMessages(program), cleanuptest::PreviewFiles(), cleanuptest::UndoFiles()};
}

// The log without the lines that name the run's own file; the preview's two lines of its own
// are checked apart.
std::vector<std::string> Without(const std::vector<std::string>& lines, const std::string& fileLine) {
    // Drops each line equal to fileLine as a whole and keeps the order of the rest.
    std::vector<std::string> kept;
    for (const std::string& line : lines)
        if (line != fileLine)
            kept.push_back(line);
    return kept;
}

// A run's file cut into its sections: each begins with a comment line "; <date> <time> ..." and
// holds the lines up to the next one.
std::vector<std::wstring> Sections(const std::wstring& text, std::vector<std::wstring>& headings) {
    // The text between two headings is the prefix of the later match, so a body is completed only
    // when the next heading is found, and the last one after the loop. For the header, heading A,
    // heading B and the line x, the result is headings {A, B} and bodies {"", x}.
    static const std::wregex kSectionLine(L"; \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d [^\\r\\n]*\\r\\n");
    std::vector<std::wstring> bodies;
    EXPECT_EQ(text.compare(0, wcslen(kFileHeader), kFileHeader), 0) << "the file begins with its header";
    // The smaller length keeps substr from throwing when the text is shorter than the header; the
    // check above has then already failed the test.
    std::wstring rest = text.substr(std::min(text.size(), wcslen(kFileHeader)));
    std::wsmatch match;
    while (std::regex_search(rest, match, kSectionLine)) {
        if (!bodies.empty())
            bodies.back() += match.prefix().str();
        else
            EXPECT_EQ(match.position(0), 0) << "text before the first section";
        headings.push_back(match.str(0));
        bodies.push_back(std::wstring());
        // The match points into rest, so its prefix and heading must be taken before rest is
        // replaced.
        rest = match.suffix().str();
    }
    if (!bodies.empty())
        bodies.back() += rest;
    return bodies;
}

// What the real run deleted, counted as the preview's last line counts it: keys as whole trees.
std::string SummaryOf(const cleanuptest::RegistrySnapshot& before, const cleanuptest::RegistrySnapshot& after,
                      const cleanuptest::FileSnapshot& filesBefore, const cleanuptest::FileSnapshot& filesAfter) {
    // Goes through the earlier snapshots only, so what a run adds or changes is not counted.
    int keys = 0, values = 0, files = 0, folders = 0;
    for (const auto& key : before) {
        auto now = after.find(key.first);
        if (now == after.end()) {
            // Only the top key of a deleted tree counts. If A stays while A\B and A\B\C are gone,
            // A\B adds 1 because its parent A is still there, and A\B\C adds 0 because A\B is not.
            keys += after.count(key.first.substr(0, key.first.rfind(L'\\'))) ? 1 : 0;
            continue;
        }
        // Values are counted only in keys that survive; those of a deleted key went with it.
        for (const auto& value : key.second)
            values += now->second.count(value.first) ? 0 : 1;
    }
    // Unlike keys, files and folders count one by one: a deleted folder with two files in it adds
    // 1 folder and 2 files.
    for (const auto& item : filesBefore)
        if (!filesAfter.count(item.first))
            ++((item.second.attributes & FILE_ATTRIBUTE_DIRECTORY) ? folders : files);
    return kSummaryStart + std::to_string(keys) + " registry keys, " + std::to_string(values) + " registry values, " +
           std::to_string(files) + " files and " + std::to_string(folders) + " folders";
}

class Preview : public ::testing::Test {
protected:
    // Clearing on both sides also covers a test that an ASSERT ended early, since TearDown still
    // runs then.
    void SetUp() override { ClearMachine(); }
    void TearDown() override { ClearMachine(); }
};

} // namespace

TEST_F(Preview, ChangesNothingAndForetellsTheRealRunLineForLineAndEntryForEntry) {
    for (const Machine& machine : kMachines) {
        SCOPED_TRACE(machine.what);
        ClearMachine();
        machine.seed();
        // Used twice: the preview must leave this state unchanged, and SummaryOf later measures
        // the real run against it.
        const cleanuptest::RegistrySnapshot registry = cleanuptest::Snapshot(RegistryTrees());
        const cleanuptest::FileSnapshot files = cleanuptest::SnapshotFiles(cleanuptest::ProductTrees());
        const std::vector<std::wstring> programData = testenv::ListFiles(testenv::ProgramData(), L"*");

        ToolRun preview = RunTool(Sweeper64(), std::wstring(L"/preview ") + machine.arguments);

        EXPECT_EQ(cleanuptest::Differences(registry, cleanuptest::Snapshot(RegistryTrees())),
                  std::vector<std::string>());
        EXPECT_EQ(cleanuptest::FileDifferences(files, cleanuptest::SnapshotFiles(cleanuptest::ProductTrees())),
                  std::vector<std::string>());
        EXPECT_EQ(preview.undoFiles, std::vector<std::wstring>());
        ASSERT_LE(preview.previewFiles.size(), 1u);
        // The folder may gain the preview file and nothing else. Its bare name, the part after the
        // last backslash, is added to the earlier listing, which is then sorted again because the
        // name was put at the end.
        std::vector<std::wstring> programDataAfter = programData;
        for (const std::wstring& file : preview.previewFiles)
            programDataAfter.push_back(file.substr(file.rfind(L'\\') + 1));
        std::sort(programDataAfter.begin(), programDataAfter.end());
        EXPECT_EQ(testenv::ListFiles(testenv::ProgramData(), L"*"), programDataAfter);

        // The machine is neither cleared nor seeded again here, so the real run meets exactly what
        // the preview saw.
        ToolRun real = RunTool(Sweeper64(), machine.arguments);
        // The equal counts make it valid to take the first preview file below whenever there is an
        // undo file.
        ASSERT_EQ(real.undoFiles.size(), preview.previewFiles.size()) << "a preview file exactly when an undo file";

        // The log: the preview's own first and last lines, then the real run's lines.
        ASSERT_GE(preview.lines.size(), 2u);
        EXPECT_EQ(preview.lines.front(), kStartLine);
        // The later snapshots are taken at this point, after the real run, so the announced counts
        // are held against what really went.
        EXPECT_EQ(preview.lines.back(),
                  SummaryOf(registry, cleanuptest::Snapshot(RegistryTrees()), files,
                            cleanuptest::SnapshotFiles(cleanuptest::ProductTrees())));
        // Cuts off the first and the last line. The size check above keeps this range valid; with
        // just two lines it is empty.
        std::vector<std::string> previewLines(preview.lines.begin() + 1, preview.lines.end() - 1);
        std::vector<std::string> realLines = real.lines;
        // Each run names its own file in its log, so those lines differ by design and are taken
        // out before comparing. Without any file there is nothing to take out.
        if (!real.undoFiles.empty()) {
            EXPECT_THAT(previewLines, ::testing::Contains(kPreviewFileLine + N(preview.previewFiles[0])));
            previewLines = Without(previewLines, kPreviewFileLine + N(preview.previewFiles[0]));
            realLines = Without(realLines, kUndoFileLine + N(real.undoFiles[0]));
        }
        EXPECT_EQ(previewLines, realLines);

        // The files: section for section, their comment lines aside; the preview's first says
        // what it is and holds nothing.
        if (real.undoFiles.empty())
            continue;
        std::vector<std::wstring> previewHeadings, undoHeadings;
        std::vector<std::wstring> previewSections =
            Sections(cleanuptest::ReadUndoText(preview.previewFiles[0]), previewHeadings);
        std::vector<std::wstring> undoSections = Sections(cleanuptest::ReadUndoText(real.undoFiles[0]), undoHeadings);
        // The preview's own opening section and at least one section of deletions.
        ASSERT_GE(previewSections.size(), 2u);
        EXPECT_THAT(N(previewHeadings[0]), ::testing::HasSubstr("PREVIEW - nothing was deleted"));
        EXPECT_THAT(N(previewHeadings[0]), ::testing::HasSubstr("do not import it"));
        EXPECT_EQ(previewSections[0], L"");
        // Skips the opening section: preview sections P, S1, S2 have to match undo sections S1,
        // S2.
        EXPECT_EQ(std::vector<std::wstring>(previewSections.begin() + 1, previewSections.end()), undoSections);
    }
}

TEST_F(Preview, The32BitBuildOnA64BitSystemOnlySaysSo) {
    RegisterAll({&kOlder});
    PlantProductFolders();
    const cleanuptest::RegistrySnapshot registry = cleanuptest::Snapshot(RegistryTrees());
    const cleanuptest::FileSnapshot files = cleanuptest::SnapshotFiles(cleanuptest::ProductTrees());

    ToolRun run = RunTool(Sweeper32(), L"/PREVIEW all");

    // The whole log has to be this one line, so not even the start line of a preview may appear,
    // although the argument asks for one.
    EXPECT_EQ(run.lines, std::vector<std::string>({"OSx64 detected - RUN Sweeper64.exe"}));
    EXPECT_EQ(run.previewFiles, std::vector<std::wstring>());
    EXPECT_EQ(cleanuptest::Differences(registry, cleanuptest::Snapshot(RegistryTrees())), std::vector<std::string>());
    EXPECT_EQ(cleanuptest::FileDifferences(files, cleanuptest::SnapshotFiles(cleanuptest::ProductTrees())),
              std::vector<std::string>());
}

// The word may stand anywhere in the argument text, in any letter case.
TEST_F(Preview, AnyArgumentTextHoldingTheWordPreviews) {
    for (const wchar_t* arguments : {L"/Preview", L"x /PREVIEW", L"all/preview"}) {
        SCOPED_TRACE(N(arguments));
        RegisterAll({&kOlder});

        ToolRun run = RunTool(Sweeper64(), arguments);

        ASSERT_FALSE(run.lines.empty());
        EXPECT_EQ(run.lines.front(), kStartLine);
        // A registration still found in every place shows that nothing was deleted. This matters
        // most for "all/preview", which also holds the word for a full removal.
        EXPECT_EQ(cleanuptest::PlacesOf(kOlder), cleanuptest::AllPlacesOf(kOlder));
        EXPECT_EQ(run.previewFiles.size(), 1u);
        // Also removes this round's preview file, so the next round can again expect exactly one.
        ClearMachine();
    }
}
