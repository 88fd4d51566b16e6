/*
 * Computes the per-user home directory from an environment list, finds the two files its links
 * lead to, and makes that directory ready on the host. The path functions and the file search
 * change nothing there; prepareProgramHome does the writing, through makeDirectories and
 * placeLink. It needs settings.programHome filled in first, and stores the directory's resolved
 * path in the settings before it places links there.
 */
#include "shell/platform/program_home.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "shell/platform/machine_settings.h"

namespace snt {

namespace {

bool absolute(const std::string& path) {
    return !path.empty() && path[0] == '/';
}

// Stops at one character, so the root keeps its slash: "/a//" gives "/a", and "//" gives "/".
std::string withoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

bool isRegularFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// "/a/b" gives "/a", "/a" gives "/" and "a" gives ".". Both "/" and "." give themselves, which is
// where the recursion of makeDirectories ends.
std::string directoryOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// mkdir -p, each directory it makes 0700; an errno, or 0.
int makeDirectories(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
    if (errno != ENOENT) return errno;
    std::string parent = directoryOf(path);
    if (parent != path) {
        if (int error = makeDirectories(parent)) return error;
    }
    // Another process may make the directory after the stat above, so EEXIST counts as success.
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return errno;
    return 0;
}

// Points the link `name` in `home` at `target`, replacing a link that points elsewhere (or at
// nothing) in one rename. A file or directory of that name is the user's own and stays. A link
// that cannot be placed (a read-only home) is left as it is: the home still works with what it
// holds.
void placeLink(const std::string& home, const std::string& name, const std::string& target) {
    if (target.empty()) return;
    const std::string path = home + "/" + name;
    struct stat st {};
    // lstat looks at the link itself, so a dangling link is seen here and goes on to be replaced.
    if (::lstat(path.c_str(), &st) == 0) {
        if (!S_ISLNK(st.st_mode)) return;
        char current[PATH_MAX];
        ssize_t length = ::readlink(path.c_str(), current, sizeof current - 1);
        if (length >= 0 && std::string(current, static_cast<std::size_t>(length)) == target) return;
    }
    // The temporary link lies in the same directory because rename cannot cross file systems. A
    // leftover of an interrupted run is removed first, since symlink fails on a name that exists.
    const std::string temporary = home + "/." + name + ".new";
    ::unlink(temporary.c_str());
    if (::symlink(target.c_str(), temporary.c_str()) != 0) return;
    if (::rename(temporary.c_str(), path.c_str()) != 0) ::unlink(temporary.c_str());
}

} // namespace

std::string xdgPathOf(const std::vector<std::string>& environment, const std::string& variable,
                      const std::string& belowHome, const std::string& name) {
    std::string base = environmentValue(environment, variable).value_or("");
    if (!absolute(base)) {
        std::string home = environmentValue(environment, "HOME").value_or("");
        if (!absolute(home)) return "";
        base = withoutTrailingSlashes(home) + "/" + belowHome;
    }
    base = withoutTrailingSlashes(base);
    // A base of "/" is emptied before joining, or the result would start with two slashes.
    return (base == "/" ? "" : base) + "/" + name;
}

std::string programHomeOf(const std::vector<std::string>& environment) {
    return xdgPathOf(environment, "XDG_DATA_HOME", ".local/share", "snt");
}

std::string runningProgramPath() {
    char path[PATH_MAX];
    if (::realpath("/proc/self/exe", path) == nullptr) return "";
    return path;
}

ProgramFiles findProgramFiles(const std::string& programPath, const std::string& filesFromProgram) {
    ProgramFiles files{programPath, ""};
    if (programPath.empty()) return files;
    const std::string directory = directoryOf(programPath);
    // SNTLIST.COM marks the directory to use: a candidate without it is passed over even if it
    // holds SNT.EXE. When neither has it, the program stays programPath and the viewer stays
    // empty.
    for (const std::string& candidate : {directory + "/" + filesFromProgram, directory}) {
        char real[PATH_MAX];
        if (!isRegularFile(candidate + "/SNTLIST.COM") ||
            ::realpath(candidate.c_str(), real) == nullptr)
            continue;
        const std::string found = real;
        files.viewer = found + "/SNTLIST.COM";
        if (isRegularFile(found + "/SNT.EXE")) files.program = found + "/SNT.EXE";
        break;
    }
    return files;
}

std::string prepareProgramHome(MachineSettings& settings, const ProgramFiles& files) {
    if (settings.programHome.empty()) return "";
    const std::string& home = settings.programHome;
    if (int error = makeDirectories(home))
        return "the program's home " + home + " cannot be made: " + std::strerror(error) +
               " (XDG_DATA_HOME or HOME chooses it)";
    char real[PATH_MAX];
    if (::realpath(home.c_str(), real) != nullptr) settings.drives[homeDrive].hostRoot = real;
    placeLink(settings.drives[homeDrive].hostRoot, "SNT.EXE", files.program);
    placeLink(settings.drives[homeDrive].hostRoot, "SNTLIST.COM", files.viewer);
    return "";
}

} // namespace snt
