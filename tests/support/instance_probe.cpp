#include "support/instance_probe.h"

#include "platform/single_instance_posix.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace skysail::test {

ScopedRuntimeFolder::ScopedRuntimeFolder()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "skysail-mark-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        return;
    m_root = pattern;
    m_path = m_root + "/run";
    if (mkdir(m_path.c_str(), S_IRWXU) != 0 || chmod(m_path.c_str(), S_IRWXU) != 0)
        return;
    if (const char* previous = std::getenv(kRuntimeFolderVariable))
        m_previous = previous;
    setenv(kRuntimeFolderVariable, m_path.c_str(), 1);
}

ScopedRuntimeFolder::~ScopedRuntimeFolder()
{
    if (m_previous)
        setenv(kRuntimeFolderVariable, m_previous->c_str(), 1);
    else
        unsetenv(kRuntimeFolderVariable);
    if (!m_root.empty()) {
        std::error_code error;
        std::filesystem::remove_all(m_root, error);
    }
}

std::string UniqueMarkName(const std::string& tag)
{
    static std::atomic<int> counter = 0;
    return "skysail-test-" + tag + "-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
}

ProbeProcess::ProbeProcess(const std::vector<std::string>& args, int startFd)
{
    // A probe that died must fail the test through its answers, not end the test binary.
    std::signal(SIGPIPE, SIG_IGN);
    int toChild[2];
    int fromChild[2];
    if (pipe2(toChild, O_CLOEXEC) != 0)
        return;
    if (pipe2(fromChild, O_CLOEXEC) != 0) {
        close(toChild[0]);
        close(toChild[1]);
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toChild[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], STDOUT_FILENO);
    if (startFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, startFd, 3);
    std::vector<std::string> argStrings;
    argStrings.push_back(SKYSAIL_SINGLE_INSTANCE_PROBE);
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : argStrings)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0)
        m_pid = pid;
    posix_spawn_file_actions_destroy(&actions);
    close(toChild[0]);
    close(fromChild[1]);
    m_input = toChild[1];
    m_output = fromChild[0];
}

ProbeProcess::~ProbeProcess()
{
    CloseInput();
    if (m_pid > 0 && !m_status) {
        kill(m_pid, SIGKILL);
        Wait();
    }
    if (m_output >= 0)
        close(m_output);
}

char ProbeProcess::Read()
{
    pollfd ready { m_output, POLLIN, 0 };
    int events = 0;
    do {
        events = poll(&ready, 1, 10'000);
    } while (events < 0 && errno == EINTR);
    char byte = '\0';
    if (events != 1 || read(m_output, &byte, 1) != 1)
        return '\0';
    return byte;
}

bool ProbeProcess::Send(char byte)
{
    return m_input >= 0 && write(m_input, &byte, 1) == 1;
}

void ProbeProcess::CloseInput()
{
    if (m_input >= 0) {
        close(m_input);
        m_input = -1;
    }
}

int ProbeProcess::Wait()
{
    if (m_status)
        return *m_status;
    if (m_pid <= 0)
        return -1;
    int status = 0;
    pid_t done = 0;
    do {
        done = waitpid(m_pid, &status, 0);
    } while (done < 0 && errno == EINTR);
    if (done != m_pid)
        return -1;
    m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return *m_status;
}

int ProbeOnce(const std::string& name)
{
    ProbeProcess probe({ "once", name });
    return probe.Wait();
}

} // namespace skysail::test
