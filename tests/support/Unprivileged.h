#pragma once
// Runs a test's body as a user file permissions apply to. As any other user the body runs as it
// is; as root (CI runs as root, and root reads and writes whatever the permissions say) it runs
// in a child process that has dropped to the unprivileged user "nobody", and the test fails when
// the body failed there (its failures are printed by the child).
#include <gtest/gtest.h>
#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>

inline void AsUnprivilegedUser(const std::function<void()>& body) {
    if (::geteuid() != 0) {
        body();
        return;
    }
    const passwd* nobody = ::getpwnam("nobody");
    const uid_t uid = nobody ? nobody->pw_uid : 65534;
    const gid_t gid = nobody ? nobody->pw_gid : 65534;
    std::fflush(nullptr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0) << "fork failed";
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) {
            std::fprintf(stderr, "cannot drop to the user nobody (uid %d)\n", static_cast<int>(uid));
            std::_Exit(2);
        }
        body();
        std::fflush(nullptr);
        std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the unprivileged child did not exit (status " << status << ")";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the test's body failed as the user nobody (uid " << uid << "), see above";
}
