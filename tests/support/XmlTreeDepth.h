#pragma once

#include <juce_core/juce_core.h>

// How deep the elements of a parsed document nest: 1 for an element without element
// children. Text does not nest.
inline int xmlTreeDepth (const juce::XmlElement& element)
{
    int deepestChild = 0;

    for (auto* child : element.getChildIterator())
        if (! child->isTextElement())
            deepestChild = juce::jmax (deepestChild, xmlTreeDepth (*child));

    return 1 + deepestChild;
}
