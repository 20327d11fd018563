/*
 * Builds the texts that declare the file type to the desktop and puts them on disk under the
 * user's folders. UserFolders supplies the two base folders and Register then drives the rest. It
 * builds each text with a function that touches no file, hands it to ReplaceFile, and runs the
 * database tool between the writes. Errors travel as text through a reference parameter up to the
 * Outcome, and the first failure ends the sequence. Nothing is kept between calls except what lies
 * in the files.
 */
#include "shell/FileAssociation.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

extern char** environ;

namespace file_association {

namespace {

// Null (variable unset), an empty value and a relative path all give an empty string, so callers
// have a single "no folder" case to test.
std::string AbsoluteOrEmpty(const char* value) {
    if (!value || value[0] != '/') return {};
    return value;
}

std::string Reason(const std::string& what, int code) { return what + ": " + std::strerror(code); }

std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs program with its arguments, no shell; its output goes nowhere. False
// with a reason when it cannot start or ends unsuccessfully.
bool RunProgram(const std::vector<std::string>& arguments, std::string& error) {
    // The pointers borrow the strings' own storage, so arguments must outlive the spawn, and it
    // must hold at least the program's name. The closing null marks the end of the vector for the
    // started program.
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // These actions take effect in the child alone; this process keeps its own output streams.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    // The program is looked up in PATH. The spawn call returns its error number instead of setting
    // errno, which is why started, not errno, goes into the reason.
    const int started = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0) {
        error = Reason("Cannot run " + arguments[0], started);
        return false;
    }
    int status = 0;
    // A signal handled here can interrupt the wait; EINTR means wait again, as giving up would
    // leave the child unreaped and its result unknown.
    while (waitpid(child, &status, 0) < 0)
        if (errno != EINTR) {
            error = Reason("Waiting for " + arguments[0] + " failed", errno);
            return false;
        }
    // A child ended by a signal has no exit code and counts as failed, just as a nonzero code
    // does.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        error = arguments[0] + " failed";
        return false;
    }
    return true;
}

}  // namespace

// HOME passes the same test as the XDG variables, so a relative HOME gives no fallback. With
// HOME=/home/u and neither variable set, the result is /home/u/.local/share and /home/u/.config.
Folders UserFolders() {
    const std::string home = AbsoluteOrEmpty(std::getenv("HOME"));
    Folders folders;
    folders.data = AbsoluteOrEmpty(std::getenv("XDG_DATA_HOME"));
    if (folders.data.empty() && !home.empty()) folders.data = home + "/.local/share";
    folders.config = AbsoluteOrEmpty(std::getenv("XDG_CONFIG_HOME"));
    if (folders.config.empty() && !home.empty()) folders.config = home + "/.config";
    return folders;
}

// Two passes, whose order matters: the quoting adds backslashes that the second pass must double
// as well. A path /a$b becomes "/a\$b" and then "/a\\$b"; a single backslash in the path ends up
// as four. A valid result has at least its two quotes, so an empty one can mean nothing but
// refusal.
std::string ExecArgument(const std::string& programPath) {
    std::string quoted = "\"";
    for (const char c : programPath) {
        // Without the cast, the bytes of a non-ASCII UTF-8 name would be negative where char is
        // signed, and the name would be refused as holding control characters.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return {};
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        quoted += c;
    }
    quoted += '"';
    // The file's own string escape applies before the quoting: each backslash
    // of the quoted argument is written twice; a literal '%' is "%%".
    std::string text;
    for (const char c : quoted) {
        if (c == '\\') text += '\\';
        if (c == '%') text += '%';
        text += c;
    }
    return text;
}

// The %f stays outside the quotes and is not doubled, so it remains a field code for the file to
// open, while a percent sign of the path was doubled by ExecArgument. An empty iconName leaves the
// Icon line out.
std::string DesktopEntryText(const std::string& programPath, const std::string& iconName) {
    const std::string exec = ExecArgument(programPath);
    if (exec.empty()) return {};
    std::string text =
        "[Desktop Entry]\n"
        "Type=Application\n"
        "Name=Tarvolen\n"
        "Comment=Structural and aeroelastic analysis of aircraft structures\n"
        "Exec=" + exec + " %f\n";
    if (!iconName.empty()) text += "Icon=" + iconName + "\n";
    text += std::string("MimeType=") + kMimeType + ";\n";
    text += "Terminal=false\nCategories=Science;Engineering;\n";
    return text;
}

// The type and its name go into the XML unescaped, so both constants must stay free of markup
// characters and quotes.
std::string MimePackageText() {
    return std::string(
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
               "  <mime-type type=\"") +
           kMimeType + "\">\n    <comment>" + kTypeName +
           "</comment>\n"
           "    <glob pattern=\"*.tarvolen\"/>\n"
           "  </mime-type>\n"
           "</mime-info>\n";
}

// Works line by line: the first entry for the type in the group is overwritten whole, including a
// list of several applications; failing that, the entry is added to the group, and failing that, a
// new group is appended. Every line of the result ends in a line feed, even if the last one of
// existing did not.
std::string WithDefaultApplication(const std::string& existing, const std::string& mimeType,
                                   const std::string& desktopId) {
    const std::string entry = mimeType + "=" + desktopId;
    std::vector<std::string> lines;
    {
        std::istringstream in(existing);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
    }
    // Trimming serves the comparisons and leaves the stored lines alone, so kept lines retain
    // their blanks and a carriage return at their end.
    auto trimmed = [](std::string s) {
        const auto first = s.find_first_not_of(" \t\r");
        const auto last = s.find_last_not_of(" \t\r");
        return first == std::string::npos ? std::string() : s.substr(first, last - first + 1);
    };
    bool inGroup = false, groupSeen = false, done = false;
    std::size_t groupEnd = lines.size();
    for (std::size_t i = 0; i < lines.size() && !done; ++i) {
        const std::string line = trimmed(lines[i]);
        if (!line.empty() && line.front() == '[') {
            if (inGroup) {
                // The next header closes the group and ends the search; a later group of the same
                // name is not looked at.
                groupEnd = i;
                break;
            }
            inGroup = line == "[Default Applications]";
            if (inGroup) {
                groupSeen = true;
                groupEnd = lines.size();
            }
            continue;
        }
        if (!inGroup) continue;
        const auto equals = line.find('=');
        if (equals != std::string::npos && trimmed(line.substr(0, equals)) == mimeType) {
            lines[i] = entry;
            done = true;
        }
    }
    if (!done) {
        if (groupSeen) {
            // After the group's last line that is not blank.
            std::size_t at = groupEnd;
            while (at > 0 && trimmed(lines[at - 1]).empty()) --at;
            // For the lines "[Default Applications]", "a=b", "", "[Other]" groupEnd is 3 and at
            // steps back to 2, so the entry follows "a=b" and the blank line still separates the
            // groups. The header itself is not blank, which stops the walk inside the group.
            lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), entry);
        } else {
            if (!lines.empty() && !trimmed(lines.back()).empty()) lines.emplace_back();
            lines.emplace_back("[Default Applications]");
            lines.push_back(entry);
        }
    }
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

bool ReplaceFile(const std::string& given, const std::string& bytes, std::string& error) {
    // A symbolic link (a managed configuration file, say) stays a link: the
    // file it points to is replaced.
    std::string path = given;
    // Renaming over a link would replace the link itself, so the target's path is used from here
    // on, also for the temporary file's folder. The buffer from realpath is ours to free.
    if (std::filesystem::is_symlink(given)) {
        if (char* resolved = realpath(given.c_str(), nullptr)) {
            path = resolved;
            std::free(resolved);
        }
    }
    const std::filesystem::path target(path);
    std::error_code code;
    std::filesystem::create_directories(target.parent_path(), code);
    if (code) {
        error = "Cannot make the folder " + target.parent_path().string() + ": " + code.message();
        return false;
    }
    // The temporary file sits next to the target because a rename cannot cross file systems.
    // mkstemp fills in the six X in place, so temp then holds the real name that the failure
    // branches unlink.
    std::string temp = path + ".XXXXXX";
    const int fd = mkstemp(temp.data());
    if (fd < 0) {
        error = Reason("Cannot write " + path, errno);
        return false;
    }
    std::size_t written = 0;
    while (written < bytes.size()) {
        // A write may take fewer bytes than asked, so the loop goes on from what was accepted.
        // Empty bytes skip the loop and give an empty file.
        const ssize_t n = write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = Reason("Writing " + path + " failed", errno);
            close(fd);
            unlink(temp.c_str());
            return false;
        }
        written += static_cast<std::size_t>(n);
    }
    // mkstemp makes the file readable by the user alone; these files are
    // read by the desktop, as files of the user's folders are.
    fchmod(fd, 0644);
    // The data must reach the disk before the rename; otherwise a crash could leave the new name
    // on incomplete contents.
    if (fsync(fd) != 0 || close(fd) != 0) {
        error = Reason("Writing " + path + " failed", errno);
        unlink(temp.c_str());
        return false;
    }
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        error = Reason("Cannot replace " + path, errno);
        unlink(temp.c_str());
        return false;
    }
    return true;
}

// Stops at the first failure with ok still false. Files replaced before that stay in place and are
// listed in written.
Outcome Register(const std::string& programPath, const Folders& folders, const std::string& iconPng) {
    Outcome outcome;
    if (folders.data.empty() || folders.config.empty()) {
        outcome.error = "The user's data and configuration folders are not known (HOME is not set).";
        return outcome;
    }
    // Icon name and icon file go together: without PNG bytes the desktop entry names no icon.
    const std::string iconName = iconPng.empty() ? std::string() : "tarvolen";
    const std::string desktop = DesktopEntryText(programPath, iconName);
    if (desktop.empty()) {
        outcome.error = "The program's path holds a control character and cannot be registered.";
        return outcome;
    }
    // A path enters written after its replacement succeeded; on failure ReplaceFile has already
    // put the reason into the outcome.
    auto write = [&](const std::string& path, const std::string& bytes) {
        if (!ReplaceFile(path, bytes, outcome.error)) return false;
        outcome.written.push_back(path);
        return true;
    };
    const std::string mimeFolder = folders.data + "/mime";
    if (!write(mimeFolder + "/packages/tarvolen.xml", MimePackageText())) return outcome;
    // Must follow the package's write, since the tool builds the database from the files in the
    // packages folder.
    if (!RunProgram({"update-mime-database", mimeFolder}, outcome.error)) return outcome;
    if (!iconPng.empty() && !write(folders.data + "/icons/hicolor/48x48/apps/tarvolen.png", iconPng)) return outcome;
    if (!write(folders.data + "/applications/" + kDesktopId, desktop)) return outcome;
    const std::string list = folders.config + "/mimeapps.list";
    // A list that does not exist yet reads as empty text, which yields a new file holding just the
    // group and its entry.
    if (!write(list, WithDefaultApplication(ReadWhole(list), kMimeType, kDesktopId))) return outcome;
    outcome.ok = true;
    return outcome;
}

}  // namespace file_association
