// Decisions of the project commands that need no window: which paths are
// project files, what the window title says, which path the open project
// keeps after an open, and when a save must not replace an existing file.
// Paths are UTF-8 (the file-name encoding of the system).
#pragma once

#include <string>

struct LoadReport;

// The path made absolute (against the current folder) and normalised
// ("a/../b" is "b"); a path that is absolute already is only normalised.
std::string AbsolutePath(const std::string& path);

// Whether a regular file (or a link to one) exists at path.
bool IsExistingFile(const std::string& path);

// The file name of a path with its extension, without its folder.
std::string FileNameOf(const std::string& path);

// True when the path's last extension is "tarvolen", letter case ignored
// ("a.TARVOLEN" yes, "a.tarvolen.bak" no).
bool IsProjectFilePath(const std::string& path);

// "Tarvolen" for a project without a file, "Tarvolen - <file name>" otherwise;
// a project changed since it was opened or saved adds " *".
std::string WindowTitle(const std::string& projectPath, bool modified = false);

// Whether two paths name one file: equal once made absolute and normalised,
// or, when both exist, the same device and inode (a symbolic link, a hard
// link or another spelling of the same file).
bool SameFile(const std::string& a, const std::string& b);

// The path the open project keeps after opening path: the path itself only
// when the file was read whole. After a failed open the project is empty and
// after a damaged or incomplete load it is partial; either way it keeps no
// path, so that a later Save asks for a file instead of writing over the
// original.
std::string PathAfterOpen(const std::string& path, const LoadReport& report);

// The default file of "Save Copy Without Results" for the open project's
// path: its folder and its name without extension followed by
// "_without_results"; empty for a project without a file.
struct CopyDefaults {
    std::string folder;
    std::string name;
};
CopyDefaults CopyWithoutResultsDefaults(const std::string& projectPath);

// Whether a copy saved to chosen would replace the open project's file.
bool CopyWouldReplaceProject(const std::string& projectPath, const std::string& chosen);

// Check mode saves with --save at the end of the check. When the project was
// not opened whole (not found, refused, damaged or incomplete), an existing
// file at the save path (often the project itself) is not replaced by the
// empty or partial project: returns the error that says so, or an empty text
// when the save may go ahead.
std::string RefuseCheckSave(const std::string& savePath, bool projectOpenedWhole);
