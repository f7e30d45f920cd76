/*
 * Supplies the default logger, which formats each line with a level prefix and hands it to the
 * platform's message printer.
 */
#include "Logger.h"
#include "PlatformInterface.h"
#include <string>

namespace Kiln
{
namespace
{
const char* levelPrefix (int level) noexcept
{
    switch (level)
    {
        case Info:    return "[INFO]";
        case Warning: return "[WARNING]";
        case Error:   return "[ERROR]";
        // Unknown levels get no prefix, so the line starts with the tab.
        default:      return "";
    }
}

const Logger consoleLogger { printToConsole };
}

void Logger::log (int level, const char* text) const
{
    if (output != nullptr)
        output (level, text);
}

void printToConsole (int level, const char* text)
{
    std::string line = levelPrefix (level);
    line += '\t';
    line += text != nullptr ? text : "";
    line += '\n';
    getPlatform()->printMessage (line.c_str());
}

const Logger& getConsoleLogger() noexcept
{
    return consoleLogger;
}
}
