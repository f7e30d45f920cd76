#pragma once

// Small value types shared by the audio path and its stages. Each lives with
// the code that designs and runs it; this header gathers them.
#include "Biquad.h"
#include "DcBlocker.h"
#include "GainMatch.h"
#include "Meters.h"
#include "OnePoleSmoother.h"
#include "OutputClipper.h"
