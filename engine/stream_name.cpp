/*
 * Turns the streams a record parse gathers into record names, and releases them. BuildStreamName
 * asks HasStreamPart whether to give the plain file name or the form file:stream:type, taking the
 * type text from AttributeTypeName. FreeStreamRuns frees only the extent lists and FreeStreamNodes
 * only the names and nodes. A parse that made no records must therefore call the first before the
 * second, while the nodes still hold their lists.
 */
#include "stream_name.h"

#include <cstring>
#include <string_view>

#include "engine_strings.h"
#include "job_heap.h"
#include "ntfs_layout.h"
#include "ntfs_record.h"
#include "extent_list.h"

namespace {

bool Empty(const WCHAR* text) { return text == nullptr || text[0] == 0; }

// The name is compared as text: a shorter name ends before the bytes of
// "$I30" do, so a byte compare of the whole literal would read past it.
bool IsDirectoryIndex(const StreamNode* stream) {
  return stream != nullptr && stream->attributeType == ntfs_layout::kIndexAllocation &&
         stream->streamName != nullptr && std::u16string_view(stream->streamName) == u"$I30";
}

}  // namespace

const WCHAR* AttributeTypeName(DWORD type) {
  static const WCHAR* const kNames[] = {
      u"$STANDARD_INFORMATION", u"$ATTRIBUTE_LIST", u"$FILE_NAME",    u"$OBJECT_ID",
      u"$SECURITY_DESCRIPTOR",  u"$VOLUME_NAME",    u"$VOLUME_INFORMATION", u"$DATA",
      u"$INDEX_ROOT",           u"$INDEX_ALLOCATION", u"$BITMAP",     u"$REPARSE_POINT",
      u"$EA_INFORMATION",       u"$EA",             u"$PROPERTY_SET", u"$LOGGED_UTILITY_STREAM"};
  // Type 0x80 gives index 7 ($DATA), and 0x100 gives index 15, the last entry. Codes outside that
  // range, or not a multiple of 0x10, read no entry.
  if (type < 0x10 || type > 0x100 || type % 0x10 != 0) return u"";
  return kNames[type / 0x10 - 1];
}

INT32 HasStreamPart(const StreamNode* stream) {
  if (stream == nullptr) return 0;
  const WCHAR* name = Empty(stream->streamName) ? nullptr : stream->streamName;
  const DWORD type = stream->attributeType;
  // The unnamed $DATA stream is the file's main content and is named by the file name alone.
  if (name == nullptr && type == ntfs_layout::kData) return 0;
  if (IsDirectoryIndex(stream)) return 0;
  // An unnamed attribute of an unknown type would leave only the two colons, so it gets no part.
  if (name == nullptr && AttributeTypeName(type)[0] == 0) return 0;
  return 1;
}

WCHAR* BuildStreamName(const WCHAR* longName, SIZE_T longLength, const WCHAR* shortName,
                       SIZE_T shortLength, const StreamNode* stream) {
  const bool useLong = !Empty(longName);
  const WCHAR* fileName = useLong ? longName : !Empty(shortName) ? shortName : u"";
  // The length follows the chosen name, and a name that is null or empty counts 0 whatever length
  // was passed.
  const SIZE_T fileLength = useLong ? longLength : fileName[0] != 0 ? shortLength : 0;
  if (HasStreamPart(stream) == 0) {
    return fileLength == 0 ? nullptr : JobHeapCopyText(fileName, fileLength);
  }
  const WCHAR* streamName = Empty(stream->streamName) ? u"" : stream->streamName;
  const WCHAR* typeName = AttributeTypeName(stream->attributeType);
  const SIZE_T streamLength = TextLength(streamName);
  const SIZE_T typeLength = TextLength(typeName);
  if (fileLength == 0 && streamLength == 0 && typeLength == 0) return nullptr;
  // The 2 is the two colons. For "a", "ads" and "$DATA" the text is 1 + 3 + 5 + 2 = 11 units, and
  // 12 with the terminator.
  const SIZE_T length = fileLength + streamLength + typeLength + 2;
  WCHAR* text = static_cast<WCHAR*>(JobHeapAlloc((length + 1) * sizeof(WCHAR)));
  if (text == nullptr) return nullptr;
  WCHAR* out = text;
  auto put = [&](const WCHAR* part, SIZE_T n) {
    std::memcpy(out, part, n * sizeof(WCHAR));
    out += n;
  };
  put(fileName, fileLength);
  put(u":", 1);
  put(streamName, streamLength);
  put(u":", 1);
  put(typeName, typeLength);
  *out = 0;
  return text;
}

void FreeStreamNodes(StreamNode* streams) {
  while (streams != nullptr) {
    StreamNode* next = streams->next;
    JobHeapFree(streams->streamName);
    JobHeapFree(streams);
    streams = next;
  }
}

void FreeStreamRuns(StreamNode* streams) {
  for (StreamNode* node = streams; node != nullptr; node = node->next) {
    // FreeExtentList takes a record, so a zeroed holder carries the stream's list to it. The
    // stream's pointer is then cleared so it no longer names freed memory.
    FileRecord holder{};
    holder.extents = node->extents;
    FreeExtentList(&holder);
    node->extents = nullptr;
  }
}
