// Entry points shared by the fuzz targets and the regression test that
// replays the inputs they found: each takes arbitrary bytes, drives one part
// of the MFT record parser over them and must return for every input. They
// never touch a volume: the job's volume handle is invalid, so every read an
// input asks for (extension records, a non-resident attribute list) fails
// the way a failed disk read does.
#pragma once

#include <cstddef>
#include <cstdint>

// Treats data as one FILE record (zero-padded or cut to 1024 bytes, or to
// 4096 when longer than 1024), applies the fixups and parses it into a fresh
// job. Answers what ParseMftRecord answered, or -1 when ApplyFixups refused
// the record.
int FuzzMftRecord(const std::uint8_t* data, std::size_t size);

// Decodes data as the run list of a new stream, then, when that succeeded,
// again as the piece that continues it, and reads the stream's first bytes
// through ReadAttributeData. Answers the first DecodeRunList result.
int FuzzRunList(const std::uint8_t* data, std::size_t size);
