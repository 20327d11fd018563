/*
 * Answers questions about paths for the project commands, mostly from the text of the path and,
 * where identity or existence matters, from the file system. SameFile and AbsolutePath share one
 * normalisation, and CopyWouldReplaceProject rests on SameFile. No state is kept, so each answer
 * holds for the moment of the call.
 */
#include "shell/ProjectPaths.h"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

#include "projectfile/ProjectFile.h"

namespace fs = std::filesystem;

namespace {

// Purely textual after the current folder is put in front: links are not resolved. If that folder
// cannot be found out, the path is normalised as given and may stay relative.
fs::path Normalised(const std::string& path) {
    std::error_code error;
    fs::path absolute = fs::absolute(fs::path(path), error);
    if (error) absolute = fs::path(path);
    return absolute.lexically_normal();
}

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::string AbsolutePath(const std::string& path) { return Normalised(path).string(); }

bool IsExistingFile(const std::string& path) {
    std::error_code error;
    return fs::is_regular_file(fs::path(path), error);
}

std::string FileNameOf(const std::string& path) { return fs::path(path).filename().string(); }

bool IsProjectFilePath(const std::string& path) {
    // The extension includes its dot. A file named just ".tarvolen" has none by the library's
    // rules and is not a project file.
    const std::string extension = fs::path(path).extension().string();
    static const std::string wanted = ".tarvolen";
    if (extension.size() != wanted.size()) return false;
    for (std::size_t i = 0; i < wanted.size(); ++i)
        if (LowerAscii(extension[i]) != wanted[i]) return false;
    return true;
}

std::string WindowTitle(const std::string& projectPath, bool modified) {
    const std::string title = projectPath.empty() ? "Tarvolen" : "Tarvolen - " + FileNameOf(projectPath);
    return modified ? title + " *" : title;
}

bool SameFile(const std::string& a, const std::string& b) {
    if (a.empty() || b.empty()) return false;
    if (Normalised(a) == Normalised(b)) return true;
    struct stat sa {}, sb {};
    // Inode numbers are unique within one device only, so both must agree. stat follows links,
    // which the textual comparison cannot.
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

std::string PathAfterOpen(const std::string& path, const LoadReport& report) {
    return report.MayKeepPath() ? path : std::string();
}

CopyDefaults CopyWithoutResultsDefaults(const std::string& projectPath) {
    if (projectPath.empty()) return {};
    const fs::path path(projectPath);
    // "/p/wing.v2.tarvolen" gives "/p" and "wing.v2_without_results": only the last extension
    // goes.
    return {path.parent_path().string(), path.stem().string() + "_without_results"};
}

bool CopyWouldReplaceProject(const std::string& projectPath, const std::string& chosen) {
    return !projectPath.empty() && SameFile(projectPath, chosen);
}

std::string RefuseCheckSave(const std::string& savePath, bool projectOpenedWhole) {
    if (projectOpenedWhole) return {};
    std::error_code error;
    // The link itself is examined, so a link whose target is missing still counts as a file there.
    const fs::file_status status = fs::symlink_status(fs::path(savePath), error);
    // A path that cannot be looked at counts as taken.
    if (status.type() == fs::file_type::not_found) return {};
    return "Could not save the project to " + savePath +
           ": the project was not opened whole, and the file there is kept as it is";
}
