#include "pattern_list.h"

#include <atomic>
#include <memory>
#include <new>

#include "job_heap.h"
#include "pattern_matcher.h"
#include "wildcard.h"

namespace {

// Counts every change to any list: a matcher made for a list serves only
// while no list was created, filled or freed since (a new list may take a
// freed one's place in memory).
std::atomic<ULONGLONG> g_listChanges{0};

void NoteListChange() { g_listChanges.fetch_add(1, std::memory_order_relaxed); }

// Lists this short are matched entry by entry: making a matcher costs more
// than it saves.
constexpr SIZE_T kShortList = 8;

bool IsShort(const PatternList* list) {
  SIZE_T count = 0;
  for (; list != nullptr; list = list->next) {
    if (++count > kShortList) return false;
  }
  return true;
}

// The matcher of a list, made on its first use and kept while no list
// changes. Each thread keeps its own; the exclusion and the deletion list
// are matched in turn for every file, so two are kept.
struct CachedMatcher {
  const PatternList* list = nullptr;
  ULONGLONG changes = 0;
  std::unique_ptr<PatternMatcher> matcher;
};

// The matcher for list, or nullptr when there is no memory for one.
const PatternMatcher* MatcherFor(const PatternList* list) {
  thread_local CachedMatcher cache[2];
  thread_local SIZE_T nextSlot = 0;
  const ULONGLONG changes = g_listChanges.load(std::memory_order_relaxed);
  for (CachedMatcher& slot : cache) {
    if (slot.matcher != nullptr && slot.list == list && slot.changes == changes) {
      return slot.matcher.get();
    }
  }
  CachedMatcher& slot = cache[nextSlot];
  nextSlot = (nextSlot + 1) % 2;
  slot.matcher.reset();
  try {
    slot.matcher = std::make_unique<PatternMatcher>(list);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  slot.list = list;
  slot.changes = changes;
  return slot.matcher.get();
}

// The plain rule: every entry in list order.
INT32 MatchesEntryByEntry(const WCHAR* text, const PatternList* list) {
  for (; list != nullptr; list = list->next) {
    if (MatchWildcard(text, list->text) == 1) return 1;
  }
  return 0;
}

}  // namespace

PatternList* NewPatternList() {
  PatternList* node = static_cast<PatternList*>(JobHeapAlloc(sizeof(PatternList)));
  if (node == nullptr) return nullptr;
  node->text = nullptr;
  node->next = nullptr;
  NoteListChange();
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
  NoteListChange();
  return node;
}

PatternList* AddPatternEntry(PatternList* last, const WCHAR* text) {
  if (last == nullptr) return nullptr;
  if (last->text != nullptr) return AppendPatternNode(last, text);
  last->text = JobHeapDupString(text);
  NoteListChange();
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
  NoteListChange();
}

void FreePathList(PatternList* node) { FreePatternList(node); }

INT32 MatchesAnyPattern(const WCHAR* text, const PatternList* list) {
  if (text == nullptr || list == nullptr) return 0;
  if (IsShort(list)) return MatchesEntryByEntry(text, list);
  const PatternMatcher* matcher = MatcherFor(list);
  if (matcher == nullptr) return MatchesEntryByEntry(text, list);
  try {
    return matcher->Matches(text);
  } catch (const std::bad_alloc&) {
    return MatchesEntryByEntry(text, list);
  }
}
