/*
 * Turns a process-wide flag on for the lifetime of a Preview object and reports the deletions its
 * two overlays counted. The flag is a plain bool, not a count, so the end of one Preview switches
 * it off for all.
 */
#include "Preview.h"

#include "KitNames.h"
#include "LogFile.h"
#include "String.h"

namespace qor {

namespace {

const wchar_t kLoggerName[] = L"TaviLog";
const wchar_t kStartLine[] = L"Preview: nothing is changed on this machine";
const wchar_t kSummaryLine[] =
    L"Preview: a real run would delete %d registry keys, %d registry values, %d files and %d folders";

bool g_previewOn = false;

} // namespace

Preview::Preview() {
    g_previewOn = true;
    CLOGFile::Get(kLoggerName)->LogW(kStartLine);
}

Preview::~Preview() { g_previewOn = false; }

bool Preview::IsOn() { return g_previewOn; }

void Preview::LogSummary() const {
    CLOGFile::Get(kLoggerName)
        ->LogW(kSummaryLine, registry_.DeletedKeys(), registry_.DeletedValues(), files_.RemovedFiles(),
               files_.RemovedFolders());
}

bool AsksForPreview(const wchar_t* arguments) {
    // Null counts as empty text and so asks for no preview.
    String text(arguments ? arguments : L"");
    return text.FindNoCase(kPreviewArgument, 0) >= 0;
}

} // namespace qor
