#pragma once
// Sends a signal to the whole process, as kill and a logout do, and waits
// until the program has taken it: the thread that takes it is not the test's.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "platform/termination.h"

namespace kit {

// True once no termination signal waits to be taken and one was noted.
inline bool termination_signals_taken() {
    sigset_t pending;
    if (sigpending(&pending) != 0) return false;
    for (int sig : {SIGHUP, SIGTERM, SIGINT, SIGQUIT})
        if (sigismember(&pending, sig)) return false;
    return plat::termination_signal() != 0;
}

inline bool wait_for_termination_signals() {
    for (int i = 0; i < 5000; ++i) {
        if (termination_signals_taken()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

inline bool send_termination_signal(int sig) {
    return ::kill(::getpid(), sig) == 0 && wait_for_termination_signals();
}

}  // namespace kit
