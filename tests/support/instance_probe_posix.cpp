/*
 * Backs the probe helpers with POSIX calls: mkdtemp and the environment for the runtime folder,
 * close-on-exec pipes for the start signal and the probe's standard input and output, posix_spawn
 * to start it, and poll and waitpid to read and reap it. A probe's status is cached on the first
 * successful Wait, which ends Kill's signals and makes later waits return at once.
 */
#include "support/instance_probe.h"

#include "platform/single_instance_posix.h"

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
    // mkdtemp fills in the XXXXXX in place; on any failure m_path stays empty, so Ready() is false
    // and the environment is left alone.
    if (!mkdtemp(pattern.data()))
        return;
    m_root = pattern;
    const std::string path = m_root + "/run";
    // chmod repeats the mode because the mode given to mkdir is reduced by the umask.
    if (mkdir(path.c_str(), S_IRWXU) != 0 || chmod(path.c_str(), S_IRWXU) != 0)
        return;
    m_path = path;
    // Kept so the destructor restores a value set before the test, or unsets the variable when
    // there was none.
    if (const char* previous = std::getenv(kRuntimeFolderVariable))
        m_previous = previous;
    setenv(kRuntimeFolderVariable, m_path.c_str(), 1);
}

ScopedRuntimeFolder::~ScopedRuntimeFolder()
{
    if (!m_path.empty()) {
        if (m_previous)
            setenv(kRuntimeFolderVariable, m_previous->c_str(), 1);
        else
            unsetenv(kRuntimeFolderVariable);
    }
    if (!m_root.empty()) {
        std::error_code error;
        // The error_code overload keeps a failed removal from throwing out of a destructor.
        std::filesystem::remove_all(m_root, error);
    }
}

bool ScopedRuntimeFolder::Ready() const
{
    return !m_path.empty();
}

StartSignal::StartSignal()
{
    int ends[2];
    // The pipe is close-on-exec, so its read end reaches a probe only through the dup2 to
    // descriptor 3, which clears the flag on the copy.
    if (pipe2(ends, O_CLOEXEC) != 0)
        return;
    m_read = ends[0];
    m_write = ends[1];
}

StartSignal::~StartSignal()
{
    Close();
    CloseReadEnd();
}

bool StartSignal::Fire(int count)
{
    const std::string bytes(static_cast<size_t>(count), 'g');
    return m_write != kClosed && write(static_cast<int>(m_write), bytes.data(), bytes.size()) == count;
}

void StartSignal::Close()
{
    if (m_write != kClosed)
        close(static_cast<int>(m_write));
    m_write = kClosed;
}

void StartSignal::CloseReadEnd()
{
    if (m_read != kClosed)
        close(static_cast<int>(m_read));
    m_read = kClosed;
}

ProbeProcess::ProbeProcess(const std::vector<std::string>& args, const StartSignal* start)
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
    // The probe reads its start bytes from descriptor 3.
    if (start && start->m_read != StartSignal::kClosed)
        posix_spawn_file_actions_adddup2(&actions, static_cast<int>(start->m_read), 3);
    std::vector<std::string> argStrings;
    argStrings.push_back(SKYSAIL_SINGLE_INSTANCE_PROBE);
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : argStrings)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        m_process = pid;
        m_started = true;
    }
    posix_spawn_file_actions_destroy(&actions);
    // Closed in this process after the spawn, so when the probe ends its output pipe has no other
    // writer and Read sees end of file.
    close(toChild[0]);
    close(fromChild[1]);
    m_input = toChild[1];
    m_output = fromChild[0];
}

ProbeProcess::~ProbeProcess()
{
    // Input is closed first, so a probe reading standard input sees its end before any kill.
    CloseInput();
    if (m_started && !m_status) {
        Kill();
        Wait();
    }
    if (m_output >= 0)
        close(static_cast<int>(m_output));
}

char ProbeProcess::Read()
{
    pollfd ready { static_cast<int>(m_output), POLLIN, 0 };
    int events = 0;
    do {
        // Ten seconds at most, restarted when a signal interrupts poll; a time-out, an error or
        // end of file all give '\0'.
        events = poll(&ready, 1, 10'000);
    } while (events < 0 && errno == EINTR);
    char byte = '\0';
    if (events != 1 || read(static_cast<int>(m_output), &byte, 1) != 1)
        return '\0';
    return byte;
}

bool ProbeProcess::Send(char byte)
{
    return m_input >= 0 && write(static_cast<int>(m_input), &byte, 1) == 1;
}

void ProbeProcess::CloseInput()
{
    if (m_input >= 0) {
        close(static_cast<int>(m_input));
        m_input = -1;
    }
}

bool ProbeProcess::Kill()
{
    // Nothing is sent once the status is known, so a reaped pid that the system may have reused is
    // never signalled.
    return m_started && !m_status && kill(static_cast<pid_t>(m_process), SIGKILL) == 0;
}

int ProbeProcess::Wait()
{
    if (m_status)
        return *m_status;
    if (!m_started)
        return -1;
    const auto pid = static_cast<pid_t>(m_process);
    int status = 0;
    pid_t done = 0;
    do {
        done = waitpid(pid, &status, 0);
    } while (done < 0 && errno == EINTR);
    if (done != pid)
        return -1;
    // A SIGKILL gives 128 + 9, the same number as kKilledExitCode.
    m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return *m_status;
}

} // namespace skysail::test
