#pragma once

namespace Kiln
{
enum LogLevel : int
{
    Info = 0,
    Warning = 1,
    Error = 2
};

class LoggerInterface
{
public:
    virtual ~LoggerInterface() = default;
    virtual void log (int level, const char* text) const = 0;
};

using LogOutput = void (*) (int level, const char* text);

/** Passes every line to one output function. */
class Logger : public LoggerInterface
{
public:
    explicit Logger (LogOutput outputFunction) noexcept : output (outputFunction) {}
    void log (int level, const char* text) const override;

private:
    LogOutput output;
};

/** Prints "[INFO]", "[WARNING]" or "[ERROR]", a tab, the text and a line end
    through the platform's message printing. */
void printToConsole (int level, const char* text);

/** The runtime's one logger, writing through printToConsole. */
const Logger& getConsoleLogger() noexcept;
}
