// PatternList: a singly linked list of wide texts on the job heap, used for
// the paths to process, the exclusion patterns and the deletion patterns.
// A list starts as one node without text; a node without text matches nothing.
#pragma once

#include <windows.h>

struct PatternList {
  WCHAR* text;        // job heap; nullptr until the node receives an entry
  PatternList* next;
};

// A new list: one node without text and without successor (job heap, created
// if needed). nullptr when the job heap cannot give the node.
PatternList* NewPatternList();

// Puts a copy of text into the list whose last node is last: into last itself
// when it has no text yet, else into a new node appended behind it. Answers
// the node that now holds the entry (the new last node), or nullptr when the
// job heap cannot give the node or the copy (the list is unchanged then).
PatternList* AddPatternEntry(PatternList* last, const WCHAR* text);

// Appends a copy of text as a new node behind last, even when last has no
// text (the habit of the console's path list, whose head stays empty).
// Answers the new node, or nullptr when the job heap cannot give it.
PatternList* AppendPatternNode(PatternList* last, const WCHAR* text);

// The last node of the list starting at node; nullptr for nullptr.
PatternList* LastPatternNode(PatternList* node);

// Frees each node from node to the end with its text (job heap); used for
// the console's list of paths.
void FreePathList(PatternList* node);

// The same walk for the exclusion, deletion and special-name lists.
void FreePatternList(PatternList* node);

// 1 when MatchWildcard answers 1 for text against any node of the list, in
// list order; 0 for a null or empty list. A long list is not walked entry by
// entry: its entries are indexed once (pattern_matcher.h), and the index
// serves until any list is changed.
INT32 MatchesAnyPattern(const WCHAR* text, const PatternList* list);
