#include "file_tree.h"

#include "job_heap.h"

namespace {

// Insertions since the last rebalance, across every job of the process.
ULONGLONG g_insertsSinceRebalance = 0;
constexpr ULONGLONG kInsertsPerRebalance = 1000;

// Puts replacement where child hung under parent (or at the root).
void ReplaceChild(DefragJob* job, FileRecord* parent, FileRecord* child, FileRecord* replacement) {
  if (parent == nullptr) {
    job->fileTree = replacement;
  } else if (parent->left == child) {
    parent->left = replacement;
  } else {
    parent->right = replacement;
  }
  if (replacement != nullptr) replacement->parent = parent;
}

// The right child of node takes node's place; node becomes its left child.
void RotateRightChildUp(DefragJob* job, FileRecord* node) {
  FileRecord* child = node->right;
  ReplaceChild(job, node->parent, node, child);
  node->right = child->left;
  if (node->right != nullptr) node->right->parent = node;
  child->left = node;
  node->parent = child;
}

// node (a left child) takes its parent's place; the parent becomes its right child.
void RotateLeftChildUp(DefragJob* job, FileRecord* node) {
  FileRecord* parent = node->parent;
  ReplaceChild(job, parent->parent, parent, node);
  parent->left = node->right;
  if (parent->left != nullptr) parent->left->parent = parent;
  node->right = parent;
  parent->parent = node;
}

// One sweep up the vine from start: rotate the node over its parent, go on
// with its new parent; at most limit rotations.
void CompressVine(DefragJob* job, FileRecord* start, ULONGLONG limit) {
  FileRecord* node = start;
  for (ULONGLONG done = 0; done < limit && node != nullptr; ++done) {
    FileRecord* parent = node->parent;
    if (parent == nullptr || parent->left != node) return;
    RotateLeftChildUp(job, node);
    node = node->parent;
  }
}

// Rebuilds the tree in place to minimal height, keeping the in-order
// sequence: first a vine of left children (highest key at the root), then
// sweeps of rotations up from its bottom.
void RebalanceFileTree(DefragJob* job) {
  ULONGLONG count = 0;
  FileRecord* bottom = nullptr;
  FileRecord* node = job->fileTree;
  while (node != nullptr) {
    if (node->right != nullptr) {
      RotateRightChildUp(job, node);
      node = node->parent;
    } else {
      ++count;
      bottom = node;
      node = node->left;
    }
  }
  if (bottom == nullptr) return;

  ULONGLONG power = 1;
  while (power < count + 2) power <<= 1;
  ULONGLONG lowestLevel = count + 1 - power / 2;

  const ULONGLONG kToTheTop = ~0ULL;
  FileRecord* start = bottom;
  CompressVine(job, start, lowestLevel);
  for (start = start->parent; start != nullptr; start = start->parent) {
    CompressVine(job, start, kToTheTop);
  }
}

}  // namespace

FileRecord* FirstFileRecord(FileRecord* node) {
  if (node == nullptr) return nullptr;
  while (node->left != nullptr) node = node->left;
  return node;
}

FileRecord* LastFileRecord(FileRecord* node) {
  if (node == nullptr) return nullptr;
  while (node->right != nullptr) node = node->right;
  return node;
}

FileRecord* NextFileRecord(FileRecord* record) {
  if (record == nullptr) return nullptr;
  if (record->right != nullptr) return FirstFileRecord(record->right);
  FileRecord* parent = record->parent;
  while (parent != nullptr && parent->right == record) {
    record = parent;
    parent = parent->parent;
  }
  return parent;
}

FileRecord* PreviousFileRecord(FileRecord* record) {
  if (record == nullptr) return nullptr;
  if (record->left != nullptr) return LastFileRecord(record->left);
  FileRecord* parent = record->parent;
  while (parent != nullptr && parent->left == record) {
    record = parent;
    parent = parent->parent;
  }
  return parent;
}

void InsertFileRecord(FileRecord* record, DefragJob* job) {
  if (record == nullptr || job == nullptr) return;
  record->left = nullptr;
  record->right = nullptr;
  record->parent = nullptr;
  FileRecord* under = nullptr;
  FileRecord* node = job->fileTree;
  while (node != nullptr) {
    under = node;
    node = node->firstLcn > record->firstLcn ? node->left : node->right;
  }
  record->parent = under;
  if (under == nullptr) {
    job->fileTree = record;
  } else if (under->firstLcn > record->firstLcn) {
    under->left = record;
  } else {
    under->right = record;
  }

  if (++g_insertsSinceRebalance < kInsertsPerRebalance) return;
  g_insertsSinceRebalance = 0;
  RebalanceFileTree(job);
}

void RemoveFileRecord(FileRecord* record, DefragJob* job) {
  if (record == nullptr || job == nullptr || job->fileTree == nullptr) return;
  if (record->right == nullptr) {
    ReplaceChild(job, record->parent, record, record->left);
    return;
  }
  if (record->right->left == nullptr) {
    FileRecord* right = record->right;
    ReplaceChild(job, record->parent, record, right);
    right->left = record->left;
    if (right->left != nullptr) right->left->parent = right;
    return;
  }
  FileRecord* successor = FirstFileRecord(record->right);
  ReplaceChild(job, successor->parent, successor, successor->right);
  ReplaceChild(job, record->parent, record, successor);
  successor->left = record->left;
  if (successor->left != nullptr) successor->left->parent = successor;
  successor->right = record->right;
  if (successor->right != nullptr) successor->right->parent = successor;
}

// Post-order without recursion: a tree between rebalances can be a chain of
// a thousand records.
namespace {

// The texts a record owns. name and altName share one block, path and
// altPath another (altPath of a walk record and of the $MFT is openPath
// itself), and openPath is path once the MFT read resolved it; a record of a
// read that failed part-way still has its name and perhaps its path.
void FreeRecordTexts(FileRecord* record) {
  JobHeapFree(record->name);
  if (record->path != record->openPath) JobHeapFree(record->path);
  JobHeapFree(record->openPath);
}

}  // namespace

void DestroyFileTree(FileRecord* node) {
  if (node == nullptr) return;
  FileRecord* top = node->parent;
  while (node != nullptr) {
    if (node->left != nullptr) {
      node = node->left;
      continue;
    }
    if (node->right != nullptr) {
      node = node->right;
      continue;
    }
    FileRecord* parent = node->parent;
    if (parent != top && parent != nullptr) {
      if (parent->left == node) {
        parent->left = nullptr;
      } else {
        parent->right = nullptr;
      }
    }
    FreeRecordTexts(node);
    FreeExtentList(node);
    JobHeapFree(node);
    node = parent == top ? nullptr : parent;
  }
}
