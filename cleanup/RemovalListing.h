#pragma once

#include "FileHelpers.h"
#include "UndoFile.h"

namespace qor {

// For as long as it lives, every file and folder that DeletePath removes is listed as a comment
// line in the run's undo file: the file cannot bring them back, but it shows what went. A line
// that cannot be written is logged instead.
class RemovalListing : public IRemovalObserver {
public:
    RemovalListing();
    ~RemovalListing() override;

    void Removed(const wchar_t* path, bool isFolder) override;

private:
    RemovalListing(const RemovalListing&);
    RemovalListing& operator=(const RemovalListing&);

    std::wstring SectionLine() const;

    UndoFile& file_;
    bool sectionWritten_;
    int unlisted_;
    IRemovalObserver* previous_;
};

} // namespace qor
