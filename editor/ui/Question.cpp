#include "ui/Question.h"

#include "ui/Focus.h"

namespace tlwk::ui
{

void Question::visibilityChanged()
{
    // A top-level window brings itself to the front with the keyboard focus
    // whenever it appears, and on X11 that focus grab goes to the native
    // window holding it: inside a plug-in's window, the framework's version
    // would take the X focus from another application (and the key the user
    // types there next). In front it goes either way.
    if (isShowing())
        toFront (windowHasFocus (*this));
}

} // namespace tlwk::ui
