#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

/** The faces the panel writes with, and the glyphs of what it writes as it starts (the menus'
    names, the readouts, the meters' figures, the status line), so that its first paints find
    them ready.

    The framework reads a glyph's outline, and walks its face's whole kerning table, the first
    time the glyph is measured or drawn: some milliseconds for the panel's first paint. The start
    loads these glyphs on its font thread while the desktop starts and the window is made. */
struct StartText
{
    juce::Typeface::Ptr face;
    juce::String text;
};

/** Finds the faces through the framework's shared cache of faces, which then gives every later
    text these same faces, and the face the framework falls back on for a glyph a face lacks.
    Call once the font list is built, while no other thread measures or draws text, and before
    any look-and-feel is made: making one changes, unguarded, how the cache finds a face. */
std::vector<StartText> findStartText();

/** Loads each face's glyphs of its text. Runs on any thread while no other thread measures or
    draws text: the faces keep their glyphs without a lock. With every face already in the cache,
    a glyph a face lacks is looked for in the fallback face without asking any look-and-feel. */
void loadStartGlyphs (const std::vector<StartText>& texts);
