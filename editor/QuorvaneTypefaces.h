#pragma once

#include "ui/LookAndFeel.h"

/** The Inter faces compiled into the plug-in (drawn where none of the
    preferred system families is installed), loaded once per process. */
const tlwk::ui::EmbeddedTypefaces& quorvaneTypefaces();
