#include "pattern_list.h"

#include "job_heap.h"
#include "wildcard.h"

PatternList* NewPatternList() {
  PatternList* node = static_cast<PatternList*>(JobHeapAlloc(sizeof(PatternList)));
  if (node == nullptr) return nullptr;
  node->text = nullptr;
  node->next = nullptr;
  return node;
}

PatternList* AppendPatternNode(PatternList* last, const WCHAR* text) {
  if (last == nullptr) return nullptr;
  PatternList* node = NewPatternList();
  if (node == nullptr) return nullptr;
  node->text = JobHeapDupString(text);
  if (node->text == nullptr) {
    JobHeapFree(node);
    return nullptr;
  }
  last->next = node;
  return node;
}

PatternList* AddPatternEntry(PatternList* last, const WCHAR* text) {
  if (last == nullptr) return nullptr;
  if (last->text != nullptr) return AppendPatternNode(last, text);
  last->text = JobHeapDupString(text);
  return last->text != nullptr ? last : nullptr;
}

PatternList* LastPatternNode(PatternList* node) {
  if (node == nullptr) return nullptr;
  while (node->next != nullptr) node = node->next;
  return node;
}

void FreePatternList(PatternList* node) {
  while (node != nullptr) {
    PatternList* next = node->next;
    JobHeapFree(node->text);
    JobHeapFree(node);
    node = next;
  }
}

void FreePathList(PatternList* node) { FreePatternList(node); }

INT32 MatchesAnyPattern(const WCHAR* text, const PatternList* list) {
  for (; list != nullptr; list = list->next) {
    if (MatchWildcard(text, list->text) == 1) return 1;
  }
  return 0;
}
