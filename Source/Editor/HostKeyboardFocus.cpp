#include "Editor/HostKeyboardFocus.h"

#if ! JUCE_MAC
namespace ostra
{
// Outside macOS there is no host view to hand the keyboard to: giving away
// the framework's focus is all that can be done.
void releaseKeyboardFocusToHost (juce::Component& component)
{
    component.giveAwayKeyboardFocus();
}
} // namespace ostra
#endif
