#pragma once
#include <juce_core/juce_core.h>
#include <cstddef>

// Whole-file text I/O for preset files and the settings file, which a host,
// a second instance, a backup tool or a virus scanner may hold for a moment.
// Text is UTF-8 on disk. Every function reports success and never throws.

// Upper bound on what the reader accepts unless the caller names a smaller
// one: a guard against reading something absurd into memory, far above any
// file this product writes.
constexpr std::size_t maxTextFileBytes = std::size_t (64) << 20;

// Turns a file's bytes into text the way the framework reads text files
// (UTF-16 and UTF-8 byte-order marks honoured, bytes that are not UTF-8 read
// as Windows-1252), refusing only what the framework would turn into wrong
// text:
// - malformed UTF-8 forms that pass the framework's own UTF-8 check (it then
//   sizes the string from the decoded characters and copies the raw bytes);
// - a lone surrogate in UTF-16. UTF-16 is decoded here, because the
//   framework keeps each half of a surrogate pair as a character of its
//   own; a pair becomes its one character;
// - a zero byte (a zero unit in UTF-16) followed by anything but zeros: the
//   framework's text ends at the zero, so what follows would be dropped
//   without a word.
// Zeros that only pad the end (a C terminator, padding a file system left
// behind) are ignored, and so is an odd last byte of UTF-16, as the
// framework ignores both; the text is what comes before them. Nothing past
// size is read.
bool decodeTextBytes (const void* data, std::size_t size, juce::String& text);

// Reads the whole file into text. A missing path or a folder fails at once;
// a file that cannot be opened, is longer than maxBytes or holds only white
// space is tried four times, with a 15 ms pause after each failed try. text is
// only changed when an open succeeded, so callers pass an empty string and
// look only at the result.
bool readTextFileWithRetry (const juce::File& file, juce::String& text,
                            std::size_t maxBytes = maxTextFileBytes);

// Replaces the file's content with text (created when missing) and forces it
// to disk. True when opening, truncating, writing and flushing all worked.
bool writeTextFileDirect (const juce::File& file, const juce::String& text);

// Writes text to a fresh sibling "<name>.<random hex>.tmp", forces it to disk,
// reads it back, moves it over target and verifies target by reading it back.
// Only when the temporary file was complete and the move alone failed is the
// target written directly instead. Up to six tries, 25 ms apart.
bool writeTextFileAtomically (const juce::File& target, const juce::String& text);

// Makes the temporary names this thread draws from now on a fixed sequence.
// Names are random so that two writers never pick the same one; a caller
// that must run the same code on every run (a fuzz harness: the length of
// the hex number alone changes how often its loops turn) seeds them instead.
void seedTemporaryNames (juce::int64 seed);
