#pragma once

#include <set>
#include <string>

namespace qor {

// The file system as a run that changes nothing sees it. While an overlay is active, DeletePath
// deletes nothing: it notes here what it would have removed, and every search of the file
// helpers (FileExists, FindAppExe, DeletePath itself) passes over it. Paths are compared
// without regard to letter case, as the file system compares them.
class FileOverlay {
public:
    FileOverlay();   // becomes the active overlay
    ~FileOverlay();  // and stops being it

    // Null while files are deleted for real.
    static FileOverlay* Active();

    // The path itself or a folder above it was removed.
    bool IsRemoved(const wchar_t* path) const;
    void Remove(const wchar_t* path, bool isFolder);

    int RemovedFiles() const { return files_; }
    int RemovedFolders() const { return folders_; }

private:
    FileOverlay(const FileOverlay&);
    FileOverlay& operator=(const FileOverlay&);

    std::set<std::wstring> removed_;
    int files_;
    int folders_;
    FileOverlay* previous_;
};

} // namespace qor
