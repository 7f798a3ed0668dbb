// Entry points shared by the fuzz targets and the regression test that
// replays the inputs they found: each takes arbitrary bytes, drives one part
// of the MFT record parser over them and must return for every input. They
// never touch a volume: the job's volume handle is invalid, so every read an
// input asks for (extension records, a non-resident attribute list) fails
// the way a failed disk read does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Treats data as one FILE record (zero-padded or cut to 1024 bytes, or to
// 4096 when longer than 1024), applies the fixups and parses it into a fresh
// job. Answers what ParseMftRecord answered, or -1 when ApplyFixups refused
// the record.
int FuzzMftRecord(const std::uint8_t* data, std::size_t size);

// FuzzMftRecord that also writes what the parse made to *model, one line for
// the answer, one for the job's totals and one per record in tree order
// (name, size, clusters, first cluster, flags, runs).
int DescribeMftRecord(const std::uint8_t* data, std::size_t size, std::string* model);

// Decodes data as the run list of a new stream, then, when that succeeded,
// again as the piece that continues it, and reads the stream's first bytes
// through ReadAttributeData. Answers the first DecodeRunList result.
int FuzzRunList(const std::uint8_t* data, std::size_t size);

// FuzzRunList that also writes the answers and the stream's runs to *model.
int DescribeRunList(const std::uint8_t* data, std::size_t size, std::string* model);

// Both targets hold what the parser made to rules that every input must
// keep, whatever its bytes: a record's clusters are the sum of its real
// runs, its first cluster is that of its first real run, its runs advance,
// it is marked fragmented exactly when its runs are in pieces, the job's
// totals are the sums over its records, a record the parser refused
// leaves nothing behind and names its reason, and one it kept names no
// fault, at most what the file lost. A broken rule is printed and aborts the process,
// so that the fuzzers stop on it as on a crash.
