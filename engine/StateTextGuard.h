#pragma once

#include <juce_data_structures/juce_data_structures.h>

/*  Checks on the XML text of a state block that a host hands back, made before and after
    the framework's XML reader sees it. The reader trusts its input in ways that a damaged
    or hostile block can exploit; the plug-in's own blocks never come near any of them.

    Stateless; called by setStateInformation on whichever thread the host restores on.
*/
class StateTextGuard final
{
public:
    /** The deepest nesting of elements that a block may hold. The plug-in writes two
        levels (the root and its children); the reader, and every tree operation after it,
        recurses once per level, so this keeps each of them to a few kilobytes of stack
        while leaving room for whatever other content a block carries. */
    static constexpr int maxNestingDepth = 64;

    /** True when the framework's reader may be given the text: size bytes, or fewer when
        a zero byte ends it earlier, as the reader takes them. */
    static bool isSafeToParse (const char* text, int size);

    /** True when some element of the tree holds a property twice. */
    static bool repeatsAProperty (const juce::ValueTree&);

    /** Strict UTF-8 up to the first zero byte or the end: no overlong forms, surrogates or
        code points beyond U+10FFFF, and no sequence cut short by the end. */
    static bool isStrictUtf8 (const char* text, int size) noexcept;

    /** How many elements the framework's reader will be inside at once, at its deepest,
        when it reads the text: 1 for a root without children, 2 for the plug-in's own
        state. The count stops once it passes limit; a text that declares a document type,
        holds a reference that the reader would parse as markup, or would make the reader
        loop for ever also counts as beyond limit. The text must be strict UTF-8, and every
        '&' in it must have a ';' after it. */
    static int nestingDepth (const char* text, int size, int limit);

private:
    class ReaderWalk;

    StateTextGuard() = delete;
};
