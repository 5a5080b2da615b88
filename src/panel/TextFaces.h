#pragma once

#include <juce_graphics/juce_graphics.h>

/** Loads the faces the panel writes with, and the glyphs of what it writes as it starts (the
    menus' names, the readouts, the meters' figures), so that its first paints find them ready.

    The framework reads a glyph's outline, and walks its face's whole kerning table, the first
    time the glyph is measured or drawn: some milliseconds for the panel's first paint. The start
    does this beside the desktop's start instead.

    Call while no other thread measures or draws text and before any look-and-feel is made: the
    faces go into the framework's shared cache of faces, which then gives every later text these
    same faces, and making a look-and-feel changes, unguarded, how that cache finds a face.
    Returns the faces loaded. */
juce::Array<juce::Typeface::Ptr> loadTextFaces();
