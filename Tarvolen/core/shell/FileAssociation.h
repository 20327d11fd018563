// Registration of the .tarvolen file type for the user, the freedesktop way:
// a MIME type (application/x-tarvolen, glob *.tarvolen) in the user's MIME
// database, a desktop entry that opens such files with this program, and the
// entry made the type's default application. No shell is involved: the files
// are written directly and the one outside tool, update-mime-database, is
// started with an argument vector.
#pragma once

#include <string>
#include <vector>

namespace file_association {

inline constexpr const char* kMimeType = "application/x-tarvolen";
inline constexpr const char* kDesktopId = "tarvolen.desktop";
inline constexpr const char* kTypeName = "Tarvolen Project";

// The folders the registration writes into, from the environment:
// XDG_DATA_HOME (else $HOME/.local/share) and XDG_CONFIG_HOME (else
// $HOME/.config); relative values are ignored, as the XDG base directory rules
// ask. Empty when neither the variable nor HOME gives a folder.
struct Folders {
    std::string data;
    std::string config;
};
Folders UserFolders();

// The program's path as one argument of a desktop entry's Exec key: in double
// quotes, with '"', '`', '$' and '\' escaped by a backslash, then every
// backslash doubled (the string escape of the file), and '%' doubled. Empty
// when the path cannot stand in an Exec key (a control character).
std::string ExecArgument(const std::string& programPath);

// The desktop entry's text: Exec opens one file (%f) with the program.
// Empty when the path cannot stand in it (see ExecArgument).
std::string DesktopEntryText(const std::string& programPath, const std::string& iconName);

// The MIME package that declares the type and its glob.
std::string MimePackageText();

// The text of a mimeapps.list with the type's default application set to
// desktopId in the [Default Applications] group; every other line of the
// existing text is kept as it stands (a missing group is added at the end).
std::string WithDefaultApplication(const std::string& existing, const std::string& mimeType,
                                   const std::string& desktopId);

// Writes bytes to path through a temporary file in the same folder renamed
// over it: the file is either the old one or the new one, never half of
// either. Makes the folders above it. False with a reason in error.
bool ReplaceFile(const std::string& path, const std::string& bytes, std::string& error);

// What Register did, for its message.
struct Outcome {
    bool ok = false;
    std::string error;               // why not, when not ok
    std::vector<std::string> written;  // the files written, in order
};

// Registers the type for programPath under folders: the MIME package,
// update-mime-database on the user's MIME folder, the desktop entry, the
// icon's PNG bytes (when given) under the hicolor theme, and the default in
// mimeapps.list. Registering again rewrites the same files with the same text.
Outcome Register(const std::string& programPath, const Folders& folders, const std::string& iconPng = {});

}  // namespace file_association
