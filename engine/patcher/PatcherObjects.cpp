#include "patcher/PatcherObjects.h"

#include "patcher/PatcherDsp.h"
#include "runtime/NumericRoutines.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Kiln
{

const PatcherTags& patcherTags() noexcept
{
    static const PatcherTags tags {
        tagHash ("valin"), tagHash ("format"), tagHash ("listin"), tagHash ("bangin"), tagHash ("startupbang"),
        tagHash ("valout"), tagHash ("setup"), tagHash ("listout"), tagHash ("bangout")
    };
    return tags;
}

std::int64_t clampFormat (double value) noexcept
{
    const double v = std::min (6.0, std::max (0.0, value));
    return v == v ? static_cast<std::int64_t> (v) : 0;
}

namespace
{
// Truncation toward zero through a 64-bit integer, as the number boxes do it.
// Values beyond the integer range (and NaN) have no integer to pass through;
// they keep their whole part rather than hitting an undefined conversion.
double truncateToInteger (double v) noexcept
{
    if (v > -9.2e18 && v < 9.2e18)
        return static_cast<double> (static_cast<std::int64_t> (v));
    return std::trunc (v);
}

double scaleValue (double x, double lo, double hi, double outLo, double outHi, double exponent) noexcept
{
    const double q = hi == lo ? 0.0 : 1.0 / (hi - lo);
    double r = (x - lo) * q;
    if (exponent != 1.0)
    {
        const bool positive = r > 0.0;
        double power = positive ? std::pow (r, exponent) : std::pow (-r, exponent);
        std::uint64_t bits;
        std::memcpy (&bits, &power, sizeof bits);
        if (((bits >> 53) & 0x3FFu) == 0x3FFu)
            power = 0.0;
        r = positive ? power : -power;
    }
    return (outHi - outLo) * r + outLo;
}
} // namespace

// --- number box -------------------------------------------------------------

double NumberBox::set (GeneratedPatcher& owner, double v)
{
    const bool clamps = hasMinimum || hasMaximum;
    if (hasMinimum) v = std::max (minimum, v);
    if (hasMaximum) v = std::min (maximum, v);
    if (format != 6)
        v = truncateToInteger (v);
    if (clamps)
    {
        if (hasMinimum) v = std::max (minimum, v);
        if (hasMaximum) v = std::min (maximum, v);
    }
    value = v;
    if (auto* e = owner.getEngine())
        e->sendNumMessage (patcherTags().valout, id, v, owner.getCurrentTimeMs());
    return v;
}

void NumberBox::announce (GeneratedPatcher& owner)
{
    format = 6;
    if (auto* e = owner.getEngine())
        e->sendNumMessage (patcherTags().setup, id, 1.0, owner.getCurrentTimeMs());
}

// --- scale --------------------------------------------------------------------

double Scale::map (double x) const noexcept
{
    return scaleValue (x, inputLow, inputHigh, outputLow, outputHigh, exponent);
}

const list& Scale::receive (const list& input)
{
    // Mapped in place in the kept output list: once it has grown to the
    // size of the inputs, a change allocates nothing on the audio thread.
    lastInput.assign (input);
    lastOutput.assign (lastInput);
    for (Index i = 0; i < lastOutput.size(); ++i)
        lastOutput[i] = map (lastOutput[i]);
    return lastOutput;
}

const list& Scale::receiveOne (double x)
{
    lastInput.assign (list());
    lastInput.push (x);
    lastOutput.assign (lastInput);
    lastOutput[0] = map (x);
    return lastOutput;
}

double Scale::receiveNumber (double x)
{
    // The number goes straight on and nothing reads the kept lists after a
    // number: the mapping alone, the same value receiveOne's list holds.
    return map (x);
}

void Scale::reserveLists()
{
    lastInput.reserve (8);
    lastOutput.reserve (8);
}

// --- line object --------------------------------------------------------------

void LineObject::reserveLists()
{
    // A change keeps the segments not yet played, cuts the running one and
    // adds its own: at most one more segment (three values) per change,
    // plus a hold segment and the one running at the block's start.
    const auto values = static_cast<std::size_t> (3 * (reservedChanges + 2));
    segments.reserve (values);
    scratch.reserve (values);
    lastInput.reserve (8);
    numberInput.reserve (8);
}

void LineObject::receiveNumber (GeneratedPatcher& owner, double x)
{
    numberInput.assign (list());
    numberInput.push (x);
    receive (owner, numberInput);
}

void LineObject::receive (GeneratedPatcher& owner, const list& input)
{
    lastInput.assign (input);
    const Index size = input.size();
    if (size == 0)
        return;

    if (size == 1 && rampTime == 0.0)
    {
        segments.assign (list());
        segmentHead = 0;
        currentValue = input[0];
        return;
    }

    double now = static_cast<double> (owner.getSampleCounter() + static_cast<std::uint64_t> (owner.getSampleOffset()));
    double d = currentValue;
    double lastEnd = static_cast<double> (owner.getSampleCounter());

    // Keep the segments that already ran out (they hand over their end
    // value) and cut a running one at `now`, at the value it reached.
    // Built in kept scratch storage, then copied into the kept segment list:
    // after the first few changes neither grows, so no allocation.
    list& next = scratch;
    next.assign (list());
    for (Index s = segmentHead; s + 2 < segments.size(); s += 3)
    {
        const double t = segments[s], step = segments[s + 1], e = segments[s + 2];
        if (now < e)
        {
            const double reached = t - (e - now) * step;
            next.push (reached);
            next.push (step);
            next.push (now);
            d = reached;
            lastEnd = now;
            break;
        }
        next.push (t);
        next.push (step);
        next.push (e);
        d = t;
        lastEnd = e;
    }

    if (now > lastEnd)
    {
        next.push (d);
        next.push (0.0);
        next.push (now);
    }

    const double rate = owner.getSampleRate();
    for (Index k = 0; 2 * k < size; ++k)
    {
        const double f = input[2 * k];
        double g;
        if (2 * k + 1 < size)
        {
            g = input[2 * k + 1] * rate;
            if (keepRamp != 0.0)
                rampTime = input[2 * k + 1];
        }
        else
        {
            g = rampTime * rate;
        }
        g = g * 0.001;
        if (g <= 0.0)
            g = 1.0;
        next.push (f);
        next.push ((f - d) / g);
        next.push (now + g);
        now = now + g;
        d = f;
    }

    segments.assign (next);
    segmentHead = 0;
}

void LineObject::process (GeneratedPatcher& owner, SampleValue* output, Index n) noexcept
{
    Index i = 0;
    const double counter = static_cast<double> (owner.getSampleCounter());
    const Index total = segments.size();

    while (segmentHead + 2 < total && i < n)
    {
        const double t = segments[segmentHead], s = segments[segmentHead + 1], e = segments[segmentHead + 2];
        double remaining = e - counter - static_cast<double> (i);
        double v = currentValue;
        while (remaining > 0.0 && i < n)
        {
            output[i] = v;
            v += s;
            ++i;
            remaining -= 1.0;
        }
        currentValue = v;
        if (remaining > 0.0)
            break;

        // The segment ran out: its target exactly, not the accumulated sum.
        currentValue = t;
        segmentHead += 3;
        if (segmentHead + 2 >= total)
        {
            // Emptying keeps the storage (assign never shrinks it), so this
            // allocates nothing on the audio thread.
            segments.assign (list());
            segmentHead = 0;
            if (keepRamp == 0.0)
                rampTime = 0.0;
            break;
        }
    }

    const double v = currentValue;
    for (; i < n; ++i)
        output[i] = v;
}

// --- message box, dial --------------------------------------------------------

void MessageBox::set (GeneratedPatcher& owner, const list& newContent)
{
    content.assign (newContent);
    if (auto* e = owner.getEngine())
        e->sendListMessage (patcherTags().listout, id, content, owner.getCurrentTimeMs());
}

void MessageBox::setNumber (GeneratedPatcher& owner, double v)
{
    content.assign (list());
    content.push (v);
    if (auto* e = owner.getEngine())
        e->sendListMessage (patcherTags().listout, id, content, owner.getCurrentTimeMs());
}

double Dial::set (GeneratedPatcher& owner, double v)
{
    value = v;
    const double o = roundHalfAway (scaleValue (v, 0.0, 128.0, 0.0, 156.0, 1.0));
    if (auto* e = owner.getEngine())
        e->sendNumMessage (patcherTags().valout, id, v, owner.getCurrentTimeMs());
    return o;
}

double Dial::input (GeneratedPatcher& owner, double x)
{
    x = std::min (157.0, std::max (0.0, x));
    return set (owner, scaleValue (x, 0.0, 157.0, 0.0, 128.0, 1.0));
}

// --- table writer and reader ---------------------------------------------------

void TableWriter::setValue (double v) noexcept
{
    valueInput = v;
    Float64Buffer* buffer = view.get();
    if (buffer == nullptr)
        return;

    const Index frames = buffer->getFrames();
    if (! (frames > 0 && index >= 0.0 && index < static_cast<double> (frames)))
        return;

    const Index channels = buffer->getChannels();
    if (! (channel > -1.0 && channel < static_cast<double> (channels)))
        return;
    const auto ch = static_cast<std::int32_t> (channel);

    const Index p = static_cast<Index> (index) * channels + static_cast<Index> (ch);
    double* data = buffer->getData();
    if (data != nullptr)
    {
        if (! (mix == 0.0))
            v = v * (1.0 - mix) + data[p] * mix;
        data[p] = v;
    }
    if (auto* ref = buffer->getDataRef())
        ref->touched = true;
}

void TableReader::updateFrames() noexcept
{
    const Index frames = view ? view->getFrames() : 0;
    lastFrameIndex = static_cast<std::int32_t> (frames) - 1;
    setUp = true;
}

const double* TableReader::tableData() const noexcept
{
    return view ? view->getData() : nullptr;
}

Index TableReader::tableChannels() const noexcept
{
    return view ? view->getChannels() : 0;
}

double TableReader::read (double position) const noexcept
{
    return readTable (tableData(), lastFrameIndex, tableChannels(), position);
}

} // namespace Kiln
