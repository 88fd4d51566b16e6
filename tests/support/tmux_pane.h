#pragma once
// A tmux server of its own with one 80 x 25 pane, for end-to-end tests of a program on a real
// terminal: keys go in with send-keys, the screen comes back with capture-pane. The server's
// socket and the programs' home (XDG_DATA_HOME) are in temporary directories of the pane's own,
// so a test leaves nothing behind, neither in /tmp nor in the user's home.

#include <functional>
#include <string>

#include "support/temp_tree.h"

namespace snt::test {

std::string quoted(const std::string& text);
// Runs a shell command line; its standard output, and its exit status in `status`.
std::string run(const std::string& command, int* status = nullptr);
bool haveTmux();

// Polls `done` every 10 ms for at most thirty seconds.
bool eventually(const std::function<bool()>& done);

class TmuxPane {
public:
    TmuxPane();
    ~TmuxPane();
    TmuxPane(const TmuxPane&) = delete;
    TmuxPane& operator=(const TmuxPane&) = delete;

    // Starts `script` (a shell script's text) in the pane, in the tree's directory, in a
    // terminal of `columns` x `rows`.
    bool start(const TempTree& tree, const std::string& script, int columns = 80, int rows = 25);
    // XDG_DATA_HOME in the pane: the program's home is home() + "/snt". The settings file is
    // home() + "/config/snt/snt.conf" (XDG_CONFIG_HOME), so that none of the user's is read.
    std::string home() const { return home_.root(); }
    std::string tmux(const std::string& arguments, int* status = nullptr) const;
    std::string screen(bool colours = false) const;
    std::string row(int n) const;
    std::string format(const std::string& f) const;
    bool alternateScreen() const;
    // Echo and canonical input on, as a shell leaves a terminal.
    bool terminalNormal() const;
    bool shows(const std::string& text) const;
    void sendKey(const std::string& key) const;
    // Sends a key and returns once the program in the pane has read it and waits, blocked, for
    // the next one. The program drops keys typed ahead of its key wait, so on a loaded machine
    // keys sent one after another without this would be lost. False if it never settles.
    bool typeKey(const std::string& key) const;
    // Returns once the program in the pane waits, blocked, for a key, with nothing typed left
    // unread: keys sent then arrive while it waits. False if it never does.
    bool waitsForKey() const;

private:
    std::string programPid() const;

    std::string name_;
    std::string socket_;
    TempTree server_;
    TempTree home_;
};

} // namespace snt::test
