#pragma once
// Reads an area of the X root window back into a JUCE image, so real-window
// checks can probe what the server actually shows. Include after the JUCE
// headers and <X11/Xlib.h> / <X11/Xutil.h>.

namespace qrvx11
{
inline juce::Image grabScreen (Display* display, juce::Rectangle<int> area)
{
    juce::Image image (juce::Image::RGB, area.getWidth(), area.getHeight(), false);
    auto* x = XGetImage (display, DefaultRootWindow (display), area.getX(), area.getY(),
                         (unsigned) area.getWidth(), (unsigned) area.getHeight(), AllPlanes, ZPixmap);
    if (x == nullptr)
        return {};

    auto channel = [] (unsigned long pixel, unsigned long mask)
    {
        int shift = 0;
        while (mask != 0 && (mask & 1) == 0) { mask >>= 1; ++shift; }
        return (juce::uint8) ((pixel >> shift) & mask);
    };

    for (int py = 0; py < area.getHeight(); ++py)
        for (int px = 0; px < area.getWidth(); ++px)
        {
            const auto p = XGetPixel (x, px, py);
            image.setPixelAt (px, py, juce::Colour (channel (p, x->red_mask), channel (p, x->green_mask),
                                                    channel (p, x->blue_mask)));
        }

    XDestroyImage (x);
    return image;
}
}
