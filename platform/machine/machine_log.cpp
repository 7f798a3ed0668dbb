// Writing and reading the machine's log files (format in machine_log.h).

#include "quarn/machine_log.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "quarn/machine_paths.h"
#include "quarn/process_ids.h"
#include "win/errors.h"

namespace quarn {
namespace {

// Only the characters that would split a record are escaped: spaces separate words and line breaks
// separate records. '%' is escaped as well, so a literal "%20" in a value cannot be read back as a
// space. For example "a b" becomes "a%20b".
std::string Encode(const std::string& value) {
  std::string out;
  for (char c : value) {
    switch (c) {
      case '%': out += "%25"; break;
      case ' ': out += "%20"; break;
      case '\n': out += "%0A"; break;
      case '\r': out += "%0D"; break;
      default: out += c;
    }
  }
  return out;
}

// This reverses Encode. A '%' followed by any other code is kept as it is, so "%41" stays "%41".
std::string Decode(const std::string& value) {
  std::string out;
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '%' && i + 2 < value.size()) {
      std::string code = value.substr(i + 1, 2);
      char c = code == "25" ? '%' : code == "20" ? ' ' : code == "0A" ? '\n' : code == "0D" ? '\r' : 0;
      if (c != 0) {
        out += c;
        i += 2;
        continue;
      }
    }
    out += value[i];
  }
  return out;
}

// Milliseconds are the nanoseconds divided by 1,000,000, so 123456789 ns is written as ".123".
std::string UtcNow() {
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  struct tm fields;
  gmtime_r(&now.tv_sec, &fields);
  char text[80];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", fields.tm_year + 1900,
                fields.tm_mon + 1, fields.tm_mday, fields.tm_hour, fields.tm_min, fields.tm_sec,
                static_cast<int>(now.tv_nsec / 1000000));
  return text;
}

// readlink does not add a terminator, so the string is built from the returned length; one byte of
// the buffer is left spare. When there is no '/', rfind returns npos, npos + 1 wraps to 0, and the
// whole name is kept.
std::string ProgramName() {
  char path[4096];
  ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return "unknown";
  std::string name(path, static_cast<size_t>(length));
  return name.substr(name.rfind('/') + 1);
}

}  // namespace

// The first field with the key wins. A missing key gives "", which cannot be told apart from an
// empty value.
std::string MachineLogRecord::Field(const std::string& key) const {
  for (const auto& [name, value] : fields)
    if (name == key) return value;
  return "";
}

bool WriteMachineLog(const std::string& log, const std::string& call, const LogFields& fields) {
  std::filesystem::path dir = MachineLogDir();
  struct stat st;
  // The machine folder is checked first, so a missing machine is reported with the folder's own
  // problem and as ERROR_PATH_NOT_FOUND, before anything is created inside it.
  if (stat(MachineDir().c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    std::fprintf(stderr, "quarn: cannot record %s: %s\n", call.c_str(),
                 MachineFolderProblem(MachineDir()).c_str());
    SetLastError(ERROR_PATH_NOT_FOUND);
    return false;
  }
  // Only the log folder itself is created. EEXIST is accepted because an earlier call may already
  // have made it.
  if (mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST) {
    std::fprintf(stderr, "quarn: cannot record %s: cannot create %s: %s\n", call.c_str(), dir.c_str(),
                 strerror(errno));
    SetLastError(ERROR_WRITE_FAULT);
    return false;
  }
  // A record is the UTC time, the encoded call, the caller's key=value pairs, and then pid, tid
  // and program, in that order.
  std::string line = UtcNow() + " " + Encode(call);
  for (const auto& [key, value] : fields) line += " " + Encode(key) + "=" + Encode(value);
  line += " pid=" + std::to_string(WindowsProcessId(getpid())) + " tid=" + std::to_string(syscall(SYS_gettid)) +
          " program=" + Encode(ProgramName()) + "\n";
  std::filesystem::path file = dir / (log + ".log");
  // Each record goes to the end of the file with a single write call, and a missing log file is
  // created.
  int fd = open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) {
    std::fprintf(stderr, "quarn: cannot record %s in %s: %s\n", call.c_str(), file.c_str(),
                 strerror(errno));
    SetLastError(ERROR_WRITE_FAULT);
    return false;
  }
  ssize_t written = write(fd, line.data(), line.size());
  // errno is saved before close, because close can change it.
  int error = errno;
  close(fd);
  if (written != static_cast<ssize_t>(line.size())) {
    std::fprintf(stderr, "quarn: cannot record %s in %s: %s\n", call.c_str(), file.c_str(),
                 written < 0 ? strerror(error) : "short write");
    SetLastError(ERROR_WRITE_FAULT);
    return false;
  }
  return true;
}

// A missing log file yields an empty vector, because the stream fails and the loop never runs.
std::vector<MachineLogRecord> ReadMachineLog(const std::string& log) {
  std::vector<MachineLogRecord> records;
  std::ifstream in(MachineLogDir() / (log + ".log"), std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    MachineLogRecord record;
    size_t pos = 0;
    std::vector<std::string> words;
    // Words are split on single spaces, and the empty words left by repeated spaces are dropped.
    while (pos < line.size()) {
      size_t end = line.find(' ', pos);
      if (end == std::string::npos) end = line.size();
      if (end > pos) words.push_back(line.substr(pos, end - pos));
      pos = end + 1;
    }
    // Lines with fewer than two words are skipped. The time is kept as written and is not decoded.
    if (words.size() < 2) continue;
    record.time = words[0];
    record.call = Decode(words[1]);
    bool well_formed = true;
    for (size_t i = 2; i < words.size(); ++i) {
      size_t equals = words[i].find('=');
      // A word without '=' makes the whole line be discarded rather than kept in part. Otherwise
      // the word is split at its first '='.
      if (equals == std::string::npos) {
        well_formed = false;
        break;
      }
      record.fields.emplace_back(Decode(words[i].substr(0, equals)), Decode(words[i].substr(equals + 1)));
    }
    if (well_formed) records.push_back(std::move(record));
  }
  return records;
}

}  // namespace quarn
