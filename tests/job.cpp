// A shell's job control in miniature, for the suspend tests: runs the program named by the
// environment's JOB as the foreground job of this terminal, as a shell does. When the job
// stops, the terminal comes back here and "Stopped" is printed; a line typed then (Enter)
// continues the job in the foreground, as fg does. Exits as the job ended.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <sys/wait.h>
#include <unistd.h>

int main() {
    const char *job = std::getenv("JOB");
    if (!job)
        return 2;
    std::signal(SIGTTOU, SIG_IGN);
    std::signal(SIGTTIN, SIG_IGN);
    std::signal(SIGTSTP, SIG_IGN);
    std::signal(SIGINT, SIG_IGN);
    std::signal(SIGQUIT, SIG_IGN);
    pid_t pid = ::fork();
    if (pid == 0) {
        ::setpgid(0, 0);
        ::tcsetpgrp(0, ::getpid());
        for (int sig : {SIGTTOU, SIGTTIN, SIGTSTP, SIGINT, SIGQUIT})
            std::signal(sig, SIG_DFL);
        char *argv[] = {const_cast<char *>(job), nullptr};
        ::execv(job, argv);
        ::_exit(127);
    }
    ::setpgid(pid, pid);
    for (;;) {
        int ws;
        if (::waitpid(pid, &ws, WUNTRACED) < 0)
            return 2;
        if (WIFSTOPPED(ws)) {
            ::tcsetpgrp(0, ::getpgrp());
            std::printf("Stopped\n");
            std::fflush(stdout);
            char line[64];
            if (!std::fgets(line, sizeof line, stdin))
                return 2;
            ::tcsetpgrp(0, pid);
            ::kill(-pid, SIGCONT);
            continue;
        }
        if (WIFEXITED(ws))
            return WEXITSTATUS(ws);
        std::signal(WTERMSIG(ws), SIG_DFL);
        ::raise(WTERMSIG(ws));
        return 2;
    }
}
