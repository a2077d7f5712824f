// Helpers shared by every test suite.
#pragma once

#include <string>

typedef struct _XDisplay Display;

namespace kstest {

// Opens the X display the test run provides. Records a fatal test failure and returns null when
// there is none: tests that draw must fail, never skip, without a display.
Display* open_display();

// A fresh directory under the system's temporary directory, removed with everything in it
// when the object goes out of scope.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Whole content of a file; empty when it cannot be read.
std::string read_file(const std::string& path);

bool file_exists(const std::string& path);

// This process's turn at a display-wide state such as the X clipboard (`name`): an exclusive lock on
// a file named after the display, held while the object lives, so test processes sharing a display
// take turns at it instead of reading what another one left there meanwhile.
class DisplayTurn {
public:
    explicit DisplayTurn(const std::string& name);
    ~DisplayTurn();
    DisplayTurn(const DisplayTurn&) = delete;
    DisplayTurn& operator=(const DisplayTurn&) = delete;

private:
    int fd_ = -1;
};

} // namespace kstest
