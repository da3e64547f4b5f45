// A post from another thread (the signal watcher's) while the main thread
// replaces the backend: the post never reaches one that is gone.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "platform/backend.h"
#include "platform/headless.h"
#include "platform/window.h"
#include "support/hang_bound.h"

namespace {

using namespace plat;
using clock_type = std::chrono::steady_clock;

std::atomic<bool> g_in_wake{false}, g_go_on{false}, g_gone_while_waking{false};

bool wait_until(const std::atomic<bool>& flag, std::chrono::milliseconds at_most) {
    const auto until = clock_type::now() + at_most;
    while (!flag && clock_type::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return flag;
}

// Its wake stops until let go, and its end tells whether a wake was still
// running on it. Only globals are touched past the stop: the test must see
// the fault, not crash on it.
class stalling_backend : public headless_backend {
public:
    ~stalling_backend() override {
        if (g_in_wake) g_gone_while_waking = true;
    }
    void wake() override {
        g_in_wake = true;
        wait_until(g_go_on, std::chrono::milliseconds(kit::kHangMs));
        g_in_wake = false;
    }
};

TEST(PlatBackendSwap, ABackendBeingPostedThroughGoesOnlyOnceThePostIsDone) {
    use_backend(std::make_unique<stalling_backend>());
    std::thread poster([] { post_message(0, msg_null, 0, 0); });
    ASSERT_TRUE(wait_until(g_in_wake, std::chrono::milliseconds(kit::kHangMs)));

    std::atomic<bool> replaced{false};
    std::thread replacer([&] {
        use_backend(std::make_unique<headless_backend>());
        replaced = true;
    });
    // Time enough for a replacement that does not wait to be done. One that
    // waits (as it should) is not done, whatever the time.
    wait_until(replaced, std::chrono::milliseconds(200));
    g_go_on = true;
    poster.join();
    replacer.join();
    EXPECT_FALSE(g_gone_while_waking) << "the backend went while a post was waking it";
    EXPECT_TRUE(replaced);
    use_headless();
}

// As at start-up: the watcher posts while the main thread installs backends,
// an empty slot (a headless backend made on demand) among them.
TEST(PlatBackendSwap, PostsFromAnotherThreadWhileBackendsComeAndGo) {
    std::atomic<bool> done{false};
    std::atomic<int> posts{0};
    std::thread poster([&] {
        while (!done) {
            post_message(0, msg_null, 0, 0);
            ++posts;
        }
    });
    // Until the poster has posted a while, however late a busy machine starts it.
    for (int i = 0; i < 20000 || posts < 2000; ++i) use_backend(i % 2 ? std::make_unique<headless_backend>() : nullptr);
    done = true;
    poster.join();
    use_headless();
}

}  // namespace
