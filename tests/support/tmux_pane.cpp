#include "support/tmux_pane.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace snt::test {

std::string quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'')
            out += "'\\''";
        else
            out.push_back(c);
    }
    return out + "'";
}

std::string run(const std::string& command, int* status) {
    std::string output;
    FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r");
    if (pipe == nullptr) return output;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, n);
    int result = ::pclose(pipe);
    if (status != nullptr) *status = WIFEXITED(result) ? WEXITSTATUS(result) : -1;
    return output;
}

namespace {

std::string fileText(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The bytes a process has read so far, from /proc/PID/io.
long long bytesRead(const std::string& pid) {
    const std::string io = fileText("/proc/" + pid + "/io");
    const std::size_t at = io.find("rchar: ");
    return at == std::string::npos ? -1 : std::atoll(io.c_str() + at + 7);
}

// Blocked in poll(), as the program is while it waits for a key.
bool waitsInPoll(const std::string& pid) {
    return fileText("/proc/" + pid + "/wchan").find("poll") != std::string::npos;
}

// Bytes typed on the terminal that nobody has read yet.
int unreadInput(const std::string& tty) {
    const int fd = ::open(tty.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return -1;
    int waiting = -1;
    if (::ioctl(fd, FIONREAD, &waiting) != 0) waiting = -1;
    ::close(fd);
    return waiting;
}

// Not yet ended: a process that has ended is gone, or a zombie that nobody reaps.
bool running(const std::string& pid) {
    const std::string stat = fileText("/proc/" + pid + "/stat");
    const std::size_t end = stat.rfind(')');
    return end != std::string::npos && end + 2 < stat.size() && stat[end + 2] != 'Z';
}

} // namespace

bool haveTmux() {
    int status = -1;
    run("tmux -V", &status);
    return status == 0;
}

bool eventually(const std::function<bool()>& done) {
    // Long enough for a machine running several sanitizer suites at once: a wait that is met
    // returns at once, only one that fails takes this long.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
}

TmuxPane::TmuxPane() {
    static int sessions = 0;
    name_ = "snt-test-" + std::to_string(::getpid()) + "-" + std::to_string(++sessions);
}

TmuxPane::~TmuxPane() {
    const std::string shell = socket_.empty() ? "" : format("#{pane_pid}");
    tmux("kill-server");
    // The pane's shell may still write a last file, and the server remove its socket.
    if (!shell.empty()) eventually([&] { return !running(shell); });
    if (!socket_.empty()) ::unlink(socket_.c_str());
}

bool TmuxPane::start(const TempTree& tree, const std::string& script, int columns, int rows) {
    tree.writeFile("pane.sh", "ulimit -c 0\nexport XDG_DATA_HOME=" + quoted(home_.root()) +
                                  "\nexport XDG_CONFIG_HOME=" + quoted(home_.path("config")) +
                                  "\n" + script);
    int status = -1;
    tmux("new-session -d -x " + std::to_string(columns) + " -y " + std::to_string(rows) + " -c " +
             quoted(tree.root()) + " " + quoted("sh " + quoted(tree.path("pane.sh"))),
         &status);
    if (status != 0) return false;
    socket_ = format("#{socket_path}");
    tmux("set -g escape-time 0");
    tmux("set -g extended-keys on");
    return true;
}

std::string TmuxPane::tmux(const std::string& arguments, int* status) const {
    // Not the tmux this test may itself run in; the socket in a directory of its own.
    return run("env -u TMUX TMUX_TMPDIR=" + quoted(server_.root()) + " tmux -L " + name_ +
                   " -f /dev/null " + arguments,
               status);
}

std::string TmuxPane::screen(bool colours) const {
    return tmux(std::string("capture-pane -p") + (colours ? " -e" : ""));
}

std::string TmuxPane::row(int n) const {
    std::istringstream lines(screen());
    std::string line;
    for (int i = 0; i <= n && std::getline(lines, line); ++i) {
    }
    return line;
}

std::string TmuxPane::format(const std::string& f) const {
    std::string out = tmux("display -p " + quoted(f));
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

bool TmuxPane::alternateScreen() const {
    return format("#{alternate_on}") == "1";
}

bool TmuxPane::terminalNormal() const {
    std::string modes = run("stty -a -F " + format("#{pane_tty}"));
    return modes.find(" -echo ") == std::string::npos &&
           modes.find(" echo ") != std::string::npos && modes.find("-icanon") == std::string::npos;
}

bool TmuxPane::shows(const std::string& text) const {
    return eventually([&] { return screen().find(text) != std::string::npos; });
}

void TmuxPane::sendKey(const std::string& key) const {
    tmux("send-keys " + key);
}

std::string TmuxPane::programPid() const {
    // The program is the pane shell's one child.
    const std::string shell = format("#{pane_pid}");
    std::istringstream children(fileText("/proc/" + shell + "/task/" + shell + "/children"));
    std::string program;
    children >> program;
    return program;
}

bool TmuxPane::waitsForKey() const {
    const std::string program = programPid();
    const std::string tty = format("#{pane_tty}");
    if (program.empty()) return false;
    return eventually([&] { return unreadInput(tty) == 0 && waitsInPoll(program); });
}

bool TmuxPane::typeKey(const std::string& key) const {
    const std::string program = programPid();
    const std::string tty = format("#{pane_tty}");
    if (program.empty()) return false;
    const long long before = bytesRead(program);
    sendKey(key);
    return eventually([&] {
        return bytesRead(program) > before && unreadInput(tty) == 0 && waitsInPoll(program);
    });
}

} // namespace snt::test
