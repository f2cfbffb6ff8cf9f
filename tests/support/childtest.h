#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>

extern char **environ;

namespace childtest {

// Starts a copy of this test program that runs only the disabled test `test` (for example
// "Suite.DISABLED_Child"), with this process's environment except that each "NAME=value" of
// env replaces any variable of that name. Its output and errors go to logFile. Returns the
// child's pid, or -1 when it could not be started.
inline pid_t start(const std::string &test, const std::vector<std::string> &env, const QString &logFile)
{
    std::vector<std::string> entries;
    for (char **entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        bool replaced = false;
        for (const std::string &setting : env)
            replaced = replaced || text.rfind(setting.substr(0, setting.find('=') + 1), 0) == 0;
        if (!replaced)
            entries.push_back(text);
    }
    entries.insert(entries.end(), env.begin(), env.end());
    std::vector<char *> envp;
    for (std::string &entry : entries)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    std::string program = "/proc/self/exe";
    std::string filter = "--gtest_filter=" + test;
    std::string disabled = "--gtest_also_run_disabled_tests";
    char *argv[] = {program.data(), filter.data(), disabled.data(), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const QByteArray log = QFile::encodeName(logFile);
    posix_spawn_file_actions_addopen(&actions, 1, log.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    const int status = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return status == 0 ? pid : -1;
}

} // namespace childtest
