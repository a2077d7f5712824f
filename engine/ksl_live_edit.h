// The answer an outside live edit (the command server's) waits for: a window's rendering thread
// takes the edit, applies it by the rules every live edit follows, and answers whether it was taken.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

namespace ksl {

class LiveEditTicket {
public:
    // How long an asker waits for a frame to take its edit.
    static constexpr double WAIT_SECONDS = 20.0;

    // The applying thread: true when the edit may be applied; false when its asker gave up waiting,
    // and the edit must then be dropped, so that no edit runs after its asker was told no. An edit
    // taken is always answered.
    bool take();
    // The outcome; only the first answer counts, and none after the asker gave up.
    void answer(bool accepted, const std::string& why);
    // The asker: waits for the answer; an edit no thread took within `seconds` is withdrawn and
    // answered no. Once taken, its answer is waited for however long the run takes.
    bool wait(double seconds, std::string* why);

private:
    enum class State { WAITING, TAKEN, ANSWERED, WITHDRAWN };
    std::mutex _mutex;
    std::condition_variable _answered;
    State _state = State::WAITING;
    bool _accepted = false;
    std::string _why;
};

using LiveEditTicketPtr = std::shared_ptr<LiveEditTicket>;

// The whole text of a watched file (a script's or a shader stage's, read every poll), zero-terminated
// and of at most Utils::MAX_TEXT_FILE_SIZE bytes; released with ksc::utils::file_content_free. Null as
// file_content_read_capped answers it. A refusal (a folder or a FIFO put in the file's place, a file
// too large) is told once, then counted, until the file is read again.
unsigned char* read_watched_file(const char* path, unsigned* size);

} // namespace ksl
