#include "DesktopOpener.h"

#if JUCE_LINUX || JUCE_BSD
 #include <cerrno>
 #include <sys/types.h>
 #include <sys/wait.h>
 #include <unistd.h>
#endif

namespace tlwk::platform
{

juce::File findDesktopOpener()
{
    const auto path = juce::SystemStats::getEnvironmentVariable ("PATH", "/usr/local/bin:/usr/bin:/bin");
    for (const auto& dir : juce::StringArray::fromTokens (path, ":", {}))
    {
        if (! juce::File::isAbsolutePath (dir))
            continue;
        const auto candidate = juce::File (dir).getChildFile ("xdg-open");
        if (candidate.existsAsFile() && candidate.hasReadAccess())
            return candidate;
    }
    return {};
}

bool openWithDesktop (const juce::String& target)
{
   #if JUCE_LINUX || JUCE_BSD
    if (target.isEmpty())
        return false;

    const auto opener = findDesktopOpener();
    if (opener == juce::File())
        return false;

    // Everything the child needs is prepared before fork: after it, only
    // async-signal-safe calls.
    const std::string program = opener.getFullPathName().toStdString();
    const std::string argument = target.toStdString();
    char* const argv[] = { const_cast<char*> (program.c_str()), const_cast<char*> (argument.c_str()), nullptr };

    const pid_t child = fork();
    if (child < 0)
        return false;

    if (child == 0)
    {
        // The intermediate child starts the opener and leaves at once, so the
        // opener is re-parented and the host never has to reap it.
        setsid();
        const pid_t grandchild = fork();
        if (grandchild == 0)
        {
            execv (argv[0], argv);
            _exit (127);
        }
        _exit (grandchild < 0 ? 1 : 0);
    }

    int status = 0;
    while (waitpid (child, &status, 0) < 0 && errno == EINTR) {}
    return WIFEXITED (status) && WEXITSTATUS (status) == 0;
   #else
    juce::ignoreUnused (target);
    return false;
   #endif
}

} // namespace tlwk::platform
