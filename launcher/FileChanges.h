#pragma once

#include "String.h"

// What the "/FW" steps do to the machine's files: carried out in a real run, only logged in a
// preview. The steps decide what to change once, whichever of the two carries it out.
class FileChanges {
public:
    virtual ~FileChanges() {}
    // Deletes what the path or pattern matches, folders with their contents (as qor::DeletePath
    // does, but never through a link: qor::DeletePathWithoutLinks).
    virtual void Delete(const wchar_t* pattern) = 0;
    // Copies what the source pattern matches into the folder, made when missing (as
    // qor::CopyFolder does, but never through a link: CopyIntoCheckedFolder).
    virtual void Copy(const wchar_t* sourcePattern, const wchar_t* folder) = 0;
};

// Changes the files.
class AppliedFileChanges : public FileChanges {
public:
    void Delete(const wchar_t* pattern) override;
    void Copy(const wchar_t* sourcePattern, const wchar_t* folder) override;
};

// Changes nothing: logs each file and folder that the real run would delete, copy or make, in
// the order the real run goes through them.
class PreviewedFileChanges : public FileChanges {
public:
    void Delete(const wchar_t* pattern) override;
    void Copy(const wchar_t* sourcePattern, const wchar_t* folder) override;
};
