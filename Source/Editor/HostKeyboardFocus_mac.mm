#include "Editor/HostKeyboardFocus.h"

#import <AppKit/AppKit.h>

namespace ostra
{
void releaseKeyboardFocusToHost (juce::Component& component)
{
    component.giveAwayKeyboardFocus();

    auto* peer = component.getPeer();
    if (peer == nullptr)
        return;

    auto* view = (NSView*) peer->getNativeHandle();
    if (view == nil)
        return;

    NSView* hostView = [view superview];
    if (hostView == nil)
        return;

    NSWindow* window = [hostView window];
    if (window == nil)
        return;

    [window makeFirstResponder: hostView];
}
} // namespace ostra
