// The report's inputs: collector stores, read row by row, and the decoder's
// own JSON lines, read line by line. Nothing is loaded whole. What cannot be
// read is counted and named, never fatal: a store that does not open or
// breaks off, records that do not decode, lines that are not records.
#pragma once

#include <cstdint>
#include <istream>
#include <map>
#include <string>
#include <vector>

#include "runs.h"
#include "telemetry/record_decoder.h"

namespace report {

struct InputStatus {
  std::string name;
  std::string kind;  // "store" or "JSON lines"
  uint64_t records = 0;
  std::string problem;  // empty when it was read to its end
};

// Records that could not be used, by kind of trouble.
struct Trouble {
  uint64_t count = 0;
  std::vector<std::string> examples;  // where (input and row or line), the first few
};

struct InputSummary {
  std::vector<InputStatus> inputs;
  uint64_t records = 0;  // every record or line read
  uint64_t used = 0;     // records that joined a run
  // By the decoder's error with its numbers taken out ("length field N, but
  // the record has N bytes"), lines that are not JSON, records without the
  // public block.
  std::map<std::string, Trouble> troubles;
};

class InputReader {
 public:
  InputReader(RunJoiner& joiner, telemetry::DecodeOptions options)
      : joiner_(joiner), options_(options) {}

  void ReadStore(const std::string& path);
  void ReadJsonLines(std::istream& in, const std::string& name);

  const InputSummary& summary() const { return summary_; }

 private:
  // A decoded record, from either input; `where` names it for the report.
  void Take(const telemetry::DecodedRecord& record, int64_t receivedAt, const std::string& where);
  void Count(const std::string& trouble, const std::string& where);

  RunJoiner& joiner_;
  telemetry::DecodeOptions options_;
  InputSummary summary_;
};

}  // namespace report
